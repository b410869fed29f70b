#!/usr/bin/env bash
# Writes cmake/startup-order.txt: the functions of the host, the platform library and the
# deliverables that the quick commands run, which the link places together at the front of the
# code (cmake/StartupLayout.cmake). Run it after a change to what a start runs, then rebuild:
#
#   scripts/startup-order.sh [BUILD_DIR]     (default build-release, built in Release)
#
# The commands that read a state come first: they are the ones a script repeats.
# Each command runs once under callgrind, which sees every function that runs, however short,
# on a device root of its own with the preferences written by a first tap. (valgrind does not know
# openat2, so there the platform takes its fallback for paths in the root; the few functions that
# differ are placed with the rest.)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-release}"
zephlo="$build/bin/zephlo"
out="$here/cmake/startup-order.txt"

command -v valgrind >/dev/null || { echo "startup-order: valgrind is needed" >&2; exit 1; }
[ -x "$zephlo" ] || { echo "startup-order: no $zephlo (build $build first)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/device"
"$zephlo" --root "$root" cc tap >/dev/null  # installs the deliverables, writes the preferences

commands=("cc state" "cc tap" "switch state" "switch on" "switch off" "activator fire" "link")
i=0  # the runs' files sort in the commands' order
for c in "${commands[@]}"; do
  i=$((i + 1))
  # shellcheck disable=SC2086  # each command is its words
  valgrind -q --tool=callgrind --demangle=no --callgrind-out-file="$work/run.$(printf %02d "$i")" \
    "$zephlo" --root "$root" $c >/dev/null 2>>"$work/valgrind.log"
done

# The executed functions of our own ELF files: the build's and the root's (the installed
# deliverables), not the system's libraries, which the link does not lay out.
python3 - "$build" "$root" "$work"/run.* >"$out.new" <<'EOF'
import os, re, sys
build, root, runs = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2]), sys.argv[3:]
ours = lambda path: path.startswith((build + "/", root + "/"))
runs_of, first = {}, {}  # symbol -> how many of the commands ran it, the first that did
for index, run in enumerate(runs):
    names = set()
    objects, functions, current = {}, {}, None
    for line in open(run):
        line = line.rstrip("\n")
        # callgrind names an object or function in full once, then by its number alone.
        m = re.match(r"(c?ob|c?fn)=\((\d+)\)(?: (.*))?$", line)
        if not m:
            continue
        kind, number, name = m.groups()
        table = objects if kind.endswith("ob") else functions
        if name:
            table[number] = name
        if kind == "ob":
            current = os.path.realpath(objects[number])
        elif kind == "fn" and current and ours(current):
            symbol = re.sub(r"'\d+$", "", functions[number])  # a recursion's cycle mark
            if not symbol.startswith(("0x", "(")):  # an address, "(below main)"
                names.add(symbol)
    for name in names:
        runs_of[name] = runs_of.get(name, 0) + 1
        first.setdefault(name, index)
print("# The functions a start runs, placed first by the link (cmake/StartupLayout.cmake).")
print("# Written by scripts/startup-order.sh; a stale entry costs speed, never correctness.")
# What every command runs comes first, then what fewer of them run (the earlier commands' first):
# the code of any one command then lies mostly in the front pages, with little of the others'
# code between.
for name in sorted(runs_of, key=lambda n: (-runs_of[n], first[n], n)):
    print(name)
EOF
mv "$out.new" "$out"
echo "startup-order: $(grep -vc '^#' "$out") functions in $out" >&2
