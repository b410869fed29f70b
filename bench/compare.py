#!/usr/bin/python3
"""Builds in Release, runs every benchmark and its peers in one go, and prints one table: each
figure of ours, the floor or peer it is measured against, the ratio, the goal, and whether the
goal is met. Ratios come from one run, so the machine's drift cancels out of them.

Run through bench/compare, which installs the tools first. What it runs:

  preferences_bench  pane read (XML, binary) against the raw read floor and libplist; the root
                     pane fill; pane write against the bare durable write and a flock'd
                     libplist read-modify-write
  plistlib           Python's plistlib (Debian's python3) reading the same 37-key file
  signal_bench       one signal to one and to eight observer processes against datagram floors;
                     inotify and D-Bus (a private dbus-daemon) as peers
  hyperfine          whole processes: `zephlo cc state` and `zephlo switch state` against
                     min_reader (C, libplist), with a plistlib one-shot as a peer; and every
                     command of the README's list that ends by itself, on one warm root, against
                     `zephlo cc tap` in the same rounds, with each one's system calls (strace -c)
  history_compare.py the history log at 1k..1M lines, XML and binary, load and delete: ours,
                     libplist and plistlib, with peak memory and growth

Writes the raw figures to build-release/bench-results/ (results.json, summary.csv,
history.csv, each program's own output) and the history plot to docs/performance-history.png
(a --quick run puts its plot in the results directory instead).
"""

import argparse
import csv
import datetime
import json
import math
import os
import platform
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
PYTHON = "/usr/bin/python3"
DOMAIN = "var/mobile/Library/Preferences/com.tavrin.zephlox.plist"
FULL_SIZES = [1000, 10000, 100000, 1000000]
QUICK_SIZES = [1000, 10000, 100000]
GOAL_LINES = 1000000

# Python's plistlib reading the 37-key file: load and one lookup, looped in-process.
PLISTLIB_READ = r"""
import json, plistlib, statistics, sys, time
path, key, loops, repeats = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
def once():
    with open(path, "rb") as f:
        d = plistlib.load(f)
    return d.get(key)
assert once() is not None
for _ in range(min(loops, 200)):
    once()
samples = []
for _ in range(repeats):
    start = time.perf_counter()
    for _ in range(loops):
        once()
    samples.append((time.perf_counter() - start) / loops)
print(json.dumps({"seconds": statistics.median(samples), "samples": samples}))
"""

# The Python counterpart of min_reader, as a whole process.
PLISTLIB_ONE_SHOT = r"""import plistlib, sys
try:
    with open(sys.argv[1] + "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist", "rb") as f:
        d = plistlib.load(f)
except (OSError, ValueError):
    d = {}
print("on" if d.get("enabled", True) else "off")
"""


def log(*parts):
    print("compare:", *parts, file=sys.stderr, flush=True)


def run(argv, env=None, out_file=None, check=True, progress=False):
    """Runs argv with its output kept in out_file (and returned); raises on failure. With
    progress, the program's standard error goes to ours as it comes."""
    log(" ".join(argv))
    proc = subprocess.run(argv, env=env, stdout=subprocess.PIPE,
                          stderr=None if progress else subprocess.STDOUT, text=True)
    if out_file:
        with open(out_file, "w") as f:
            f.write(proc.stdout)
    if check and proc.returncode != 0:
        sys.stderr.write(proc.stdout[-4000:])
        raise SystemExit("compare: %s failed with %d" % (argv[0], proc.returncode))
    return proc.stdout


def capture(argv):
    try:
        return subprocess.run(argv, capture_output=True, text=True).stdout.strip()
    except OSError:
        return ""


# --- machine ------------------------------------------------------------------------------------

def machine():
    lscpu = capture(["lscpu"])
    model = next((line.split(":", 1)[1].strip() for line in lscpu.splitlines()
                  if line.startswith("Model name")), platform.processor() or "unknown")
    mount = capture(["findmnt", "-n", "-o", "SOURCE,FSTYPE", "-T", "/tmp"]).split()
    source, fstype = (mount + ["?", "?"])[:2]
    disk = os.path.basename(re.sub(r"\[.*\]$", "", source))
    parent = capture(["lsblk", "-n", "-d", "-o", "PKNAME", source]) or disk
    rota = capture(["lsblk", "-n", "-d", "-o", "ROTA", "/dev/" + parent]) if parent else ""
    kind = {"0": "non-rotational", "1": "reported rotational"}.get(rota.strip(), "unknown")
    if disk.startswith("vd"):
        kind += ", virtio"
    return {
        "date": datetime.date.today().isoformat(),
        "cpu": model,
        "nproc": os.cpu_count(),
        "kernel": platform.release(),
        "tmp": "%s on %s (%s)" % (fstype, source, kind),
        "load_average": os.getloadavg(),
        "libplist": capture(["pkg-config", "--modversion", "libplist-2.0"]) or "unknown",
        "python": capture([PYTHON, "-c", "import platform; print(platform.python_version())"]),
        "hyperfine": capture(["hyperfine", "--version"]),
        "dbus": (capture(["dbus-daemon", "--version"]).splitlines() or [""])[0],
        # What was measured: taken before the run writes its report and plot.
        "git": dict(zip(("commit", "changed"), git_state([]))),
    }


# --- Google Benchmark output ---------------------------------------------------------------------

def gb_medians(path):
    """{'BM_PaneRead/Xml': seconds}: the median of the repetitions, else the single run. A
    benchmark that ran in turns with its floor also gives 'NAME#floor' (the floor's seconds) and
    'NAME#x' (the ratio over the same moments)."""
    with open(path) as f:
        data = json.load(f)
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    single, median, errors = {}, {}, {}
    for b in data["benchmarks"]:
        name = "/".join(p for p in b["run_name"].split("/")
                        if not re.match(r"(min_time:|repeats:|iterations:|threads:|real_time$"
                                        r"|manual_time$)", p))
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "error")
            continue
        got = {name: b["real_time"] * unit[b["time_unit"]]}
        if "x_floor" in b:
            got[name + "#floor"] = b["floor_us"] * 1e-6
            got[name + "#x"] = b["x_floor"]
        if b["run_type"] == "aggregate":
            if b.get("aggregate_name") == "median":
                median.update(got)
        else:
            for k, v in got.items():
                single.setdefault(k, v)
    single.update(median)
    return single, errors


# --- the parts -----------------------------------------------------------------------------------

def build(args):
    build_dir = args.build
    if args.skip_build:
        return
    run(["cmake", "-S", REPO, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
         "-DZEPHLO_BUILD_TESTS=OFF", "-DZEPHLO_BUILD_BENCH=ON"],
        out_file=os.path.join(args.out, "build.log"))
    run(["cmake", "--build", build_dir, "-j%d" % args.jobs],
        out_file=os.path.join(args.out, "build.log"))


def gb_flags(args, name):
    out = os.path.join(args.out, name + ".json")
    flags = ["--benchmark_out=" + out, "--benchmark_out_format=json"]
    if args.quick:
        flags += ["--benchmark_min_time=0.1"]
    else:
        # Repetitions in random order, so that a drift of the machine (a busy disk, a neighbour's
        # build) spreads over the subject and its floor alike instead of landing on one of them.
        flags += ["--benchmark_repetitions=%d" % args.repetitions,
                  "--benchmark_enable_random_interleaving=true",
                  "--benchmark_report_aggregates_only=true"]
    return out, flags


def preferences(args, fixtures):
    exe = os.path.join(args.build, "bench", "preferences_bench")
    run([exe, "--write-fixtures=" + fixtures])
    out, flags = gb_flags(args, "preferences_bench")
    run([exe] + flags, out_file=os.path.join(args.out, "preferences_bench.txt"))
    figures, errors = gb_medians(out)
    loops, repeats = (300, 3) if args.quick else (2000, args.repetitions)
    for form, name in (("xml", "domain.xml.plist"), ("binary", "domain.bin.plist")):
        got = json.loads(run([PYTHON, "-c", PLISTLIB_READ, os.path.join(fixtures, name),
                              "whiteList3", str(loops), str(repeats)]))
        figures["plistlib_read/" + form] = got["seconds"]
    return figures, errors


def start_dbus():
    """A private session bus: (address, pid), or (None, None) when there is no dbus-daemon."""
    if not shutil.which("dbus-daemon"):
        return None, None
    try:
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--nopidfile",
                              "--print-address=1", "--print-pid=1"],
                             capture_output=True, text=True, timeout=20, check=True).stdout.split()
        return out[0], int(out[1])
    except (subprocess.SubprocessError, IndexError, ValueError) as e:
        log("no private D-Bus session bus:", e)
        return None, None


def signals(args):
    exe = os.path.join(args.build, "bench", "signal_bench")
    address, pid = start_dbus()
    env = dict(os.environ)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    if address:
        env["DBUS_SESSION_BUS_ADDRESS"] = address
    try:
        out, flags = gb_flags(args, "signal_bench")
        run([exe] + flags, env=env, out_file=os.path.join(args.out, "signal_bench.txt"))
    finally:
        if pid:
            try:
                os.kill(pid, 15)
            except ProcessLookupError:
                pass
    figures, errors = gb_medians(out)
    if not address:
        errors["BM_DbusOneWay"] = "no dbus-daemon"
    return figures, errors


def hyperfine_rounds(args, name, commands, rounds, runs, warmup, prepare=None):
    """Times `commands` ({name: argv}) under hyperfine in `rounds` rounds of `runs` runs each:
    hyperfine runs one command to its end before the next, so the runs come in rounds, and the
    median is taken over every run of every round. Gives {name: median seconds} and, under
    "rounds", each command's median per round; hyperfine's text goes to NAME.txt."""
    times = {c: [] for c in commands}
    per_round = {c: [] for c in commands}
    text = []
    for r in range(rounds):
        out = os.path.join(args.out, "%s-%d.json" % (name, r + 1))
        hf = ["hyperfine", "-N", "--style", "basic", "--warmup", str(warmup), "--runs", str(runs),
              "--export-json", out]
        if prepare:
            hf += ["--prepare", shlex.join(prepare)]
        for command, argv in commands.items():
            hf += ["--command-name=" + command, shlex.join(argv)]
        text.append(run(hf))
        with open(out) as f:
            for result in json.load(f)["results"]:
                times[result["command"]] += result["times"]
                per_round[result["command"]].append(statistics.median(result["times"]))
    with open(os.path.join(args.out, name + ".txt"), "w") as f:
        f.write("\n".join(text))
    result = {c: statistics.median(t) for c, t in times.items()}
    result["rounds"] = per_round
    return result


def whole_process(args, fixtures, scratch):
    root = os.path.join(scratch, "device")
    os.makedirs(os.path.dirname(os.path.join(root, DOMAIN)))
    shutil.copyfile(os.path.join(fixtures, "domain.xml.plist"), os.path.join(root, DOMAIN))
    zephlo = os.path.join(args.build, "bin", "zephlo")
    reader = os.path.join(args.build, "bench", "min_reader")
    one_shot = os.path.join(scratch, "min_reader.py")
    with open(one_shot, "w") as f:
        f.write(PLISTLIB_ONE_SHOT)
    # The first run installs the deliverables into the fresh root, as a package manager would.
    commands = {
        "min_reader": [reader, root],
        # The floors of a start: an empty program as C, and linked as the host is.
        "startup_floor_c": [os.path.join(args.build, "bench", "startup_floor_c")],
        "startup_floor": [os.path.join(args.build, "bench", "startup_floor")],
        "cc_state": [zephlo, "--root", root, "cc", "state"],
        "switch_state": [zephlo, "--root", root, "switch", "state"],
        "plistlib_one_shot": [PYTHON, one_shot, root],
    }
    commands = {name: argv for name, argv in commands.items() if os.access(argv[0], os.X_OK)}
    for argv in commands.values():
        run(argv)
    rounds, runs = (1, 50) if args.quick else (5, 60)
    return hyperfine_rounds(args, "whole_process", commands, rounds, runs, warmup=10)


# Every command of the README's list (README.md, "Commands", and its `zephlo service` part) that
# runs and ends by itself: not watch, switch follow, service run or sim. Each alternative of a
# line ("cc state | tap | ...") is a command of its own. "{scratch}" is the run's scratch folder.
README_COMMANDS = [
    "prefs show",
    "settings rows",
    "settings set root enabled false",
    "settings tap root 'Reset Settings' --choose OK",
    "settings tap root 'Follow on Twitter' --choose 'Open in Browser'",
    "settings wifi root",
    "settings rows white",
    "settings rows black",
    "settings rows wifi",
    "settings rows bluetooth",
    "settings edit white whiteList1 'Home Wi-Fi'",
    "history list",
    "history copy 1",
    "history delete 1",
    "history clear --choose OK",
    "cc state", "cc tap", "cc press", "cc container-press", "cc glyph",
    "switch state", "switch on", "switch off", "switch apply 0", "switch apply 1",
    "switch apply -1", "switch alt",
    "activator fire", "activator title", "activator description",
    "activator icon --scale 2 -o {scratch}/icon.png",
    "link",
    "device show",
    "device bluetooth add 'Kitchen Speaker'", "device bluetooth add-unnamed",
    "device bluetooth clear",
    "device set InstalledURLSchemes '[\"twitter\"]'",
    "device reset",
    "--platform-version 1400 --style dark --idiom pad --lang de settings rows",
    "service join 'Home Wi-Fi' --rssi -60 --security WPA3",
    "service lock",
    "service wifi-list",
    "service leave",
    "service bluetooth connect Headphones",
    "service bluetooth disconnect Headphones",
]
# What the warm root holds besides the 37-key domain: a history of two networks and a paired
# device, so that the history and Bluetooth commands have lines and rows to work on.
README_FILL = [
    "service join 'Home Wi-Fi' --rssi -60 --security WPA3",
    "service join Cafe",
    "device bluetooth add 'Kitchen Speaker'",
]
# Put back before every run, so that each command finds the same files whatever ran before it
# (a reset, a delete, a device added): the preference files and the device's state, not the
# installed deliverables, which stay warm.
RESTORE = r"""#!/bin/sh
set -e
rm -rf "$1/var/mobile/Library/Preferences" "$1/device.plist"
cp -a "$2/Preferences" "$1/var/mobile/Library/Preferences"
cp -a "$2/device.plist" "$1/device.plist"
"""


def system_calls(argv, scratch):
    """The system calls of one run of argv, its children's included (strace -f -c); None
    without strace."""
    if not shutil.which("strace"):
        return None
    out = os.path.join(scratch, "strace.txt")
    subprocess.run(["strace", "-f", "-c", "-o", out] + argv, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    with open(out) as f:
        for line in f:
            fields = line.split()
            if fields and fields[-1] == "total":
                return int(fields[3])
    return None


def readme_commands(args, fixtures, scratch):
    """{command: seconds}, per round medians under "rounds", system calls under "calls"."""
    root = os.path.join(scratch, "warm")
    zephlo = os.path.join(args.build, "bin", "zephlo")
    # On the defaults, which log what the service joins; the fixture takes the domain's place after.
    for fill in README_FILL:
        run([zephlo, "--root", root] + shlex.split(fill))
    shutil.copyfile(os.path.join(fixtures, "domain.xml.plist"), os.path.join(root, DOMAIN))
    snapshot = os.path.join(scratch, "warm-state")
    os.makedirs(snapshot)
    shutil.copytree(os.path.dirname(os.path.join(root, DOMAIN)),
                    os.path.join(snapshot, "Preferences"), symlinks=True)
    shutil.copy2(os.path.join(root, "device.plist"), os.path.join(snapshot, "device.plist"))
    restore_script = os.path.join(scratch, "restore.sh")
    with open(restore_script, "w") as f:
        f.write(RESTORE)
    restore = ["/bin/sh", restore_script, root, snapshot]
    argvs = {c: [zephlo, "--root", root] + shlex.split(c.replace("{scratch}", scratch))
             for c in README_COMMANDS}
    # Each once, untimed: every one must do its job, and the root is warm after it.
    calls = {}
    for command, argv in argvs.items():
        subprocess.run(restore, check=True)
        run(argv)
        subprocess.run(restore, check=True)
        calls[command] = system_calls(argv, scratch)
    rounds, runs = (1, 10) if args.quick else (5, 30)
    result = hyperfine_rounds(args, "readme_commands", argvs, rounds, runs, warmup=5,
                              prepare=restore)
    result["calls"] = calls
    return result


def history(args):
    out = os.path.join(args.out, "history.json")
    sizes = QUICK_SIZES if args.quick else FULL_SIZES
    run([PYTHON, os.path.join(HERE, "history_compare.py"),
         "--bench", os.path.join(args.build, "bench", "history_bench"),
         "--libplist", os.path.join(args.build, "bench", "history_libplist"),
         "--python", PYTHON, "--sizes", ",".join(map(str, sizes)),
         "--repeat", str(1 if args.quick else 3),
         "--zephlo", os.path.join(args.build, "bin", "zephlo"),
         "--floor", os.path.join(args.build, "bench", "history_floor"),
         "--command-repeat", str(3 if args.quick else 7), "--json", out],
        out_file=os.path.join(args.out, "history.txt"), progress=True)
    with open(out) as f:
        return json.load(f)


# --- the table -----------------------------------------------------------------------------------

def fmt_time(s):
    if s is None:
        return "-"
    if s < 1e-3:
        return "%.1f µs" % (s * 1e6)
    if s < 1:
        return "%.2f ms" % (s * 1e3) if s < 0.01 else "%.1f ms" % (s * 1e3)
    return "%.2f s" % s


class Table:
    def __init__(self):
        self.rows = []

    def add(self, row, ours, peer, ratio, goal="", met=None, note="", lone=None):
        """ours/peer: display texts; ratio: the paired ratio (a number or None); lone: ours over
        the floor measured on its own, away from ours; met: True/False/None (no goal)."""
        self.rows.append({"row": row, "ours": ours, "peer": peer,
                          "ratio": None if ratio is None else round(ratio, 3),
                          "lone": None if lone is None else round(lone, 3),
                          "goal": goal, "met": met, "note": note})

    def paired_row(self, row, figures, name, floor_name, bound=None, lone_floor=None):
        """A benchmark that ran in turns with its floor: its time, the floor's, their ratio; and
        against `lone_floor`, the floor's own benchmark, when given."""
        ours, floor, ratio = (figures.get(name + k) for k in ("", "#floor", "#x"))
        if ours is None or floor is None or ratio is None:
            self.add(row, fmt_time(ours), floor_name, None, "≤ %gx" % bound if bound else "", None,
                     "not measured")
            return
        alone = figures.get(lone_floor) if lone_floor else None
        self.add(row, fmt_time(ours), "%s %s" % (floor_name, fmt_time(floor)), ratio,
                 "≤ %gx" % bound if bound else "", None if bound is None else ratio <= bound,
                 lone=ours / alone if alone else None)

    def ratio_row(self, row, ours_s, peer_name, peer_s, bound=None, scale=1.0, note="", lone=None):
        """ours against peer (times peer scaled by `scale`); goal: ratio <= bound."""
        if ours_s is None or peer_s is None:
            self.add(row, fmt_time(ours_s), peer_name + " " + fmt_time(peer_s), None,
                     "≤ %gx" % bound if bound else "", None, note or "not measured")
            return
        ratio = ours_s / (peer_s * scale)
        peer_text = "%s %s" % (peer_name, fmt_time(peer_s * scale))
        self.add(row, fmt_time(ours_s), peer_text, ratio, "≤ %gx" % bound if bound else "",
                 None if bound is None else ratio <= bound, note, lone=lone)

    def markdown(self):
        head = ["row", "ours", "peer / floor", "ratio", "alone", "goal", "met/missed"]
        lines = []
        body = []
        for r in self.rows:
            verdict = "—" if r["met"] is None else ("met" if r["met"] else "**missed**")
            ratio = "—" if r["ratio"] is None else "%.2f" % r["ratio"]
            lone = "—" if r.get("lone") is None else "%.2f" % r["lone"]
            row = r["row"] + (" (%s)" % r["note"] if r["note"] else "")
            body.append([row, r["ours"], r["peer"], ratio, lone, r["goal"] or "—", verdict])
        widths = [max(len(head[i]), *(len(b[i]) for b in body)) for i in range(len(head))]
        right = (1, 2, 3, 4)
        lines.append("| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |")
        lines.append("|" + "|".join(("-" * (w + 1) + ":") if i in right else "-" * (w + 2)
                                    for i, w in enumerate(widths)) + "|")
        for b in body:
            lines.append("| " + " | ".join(v.rjust(w) if i in right else v.ljust(w)
                                           for i, (v, w) in enumerate(zip(b, widths))) + " |")
        return "\n".join(lines)


def med(values):
    return statistics.median(values) if values else None


# Commands held to `zephlo cc tap`, the one-shot command that writes, signals and exits: (time,
# system calls), each at most that many times the tap's.
COMMAND_GOALS = {"settings set root enabled false": (1.5, 2.0)}


def readme_rows(t, cmds):
    """A row for every README command against `zephlo cc tap` in the same rounds: the paired
    ratio is the median of the rounds' ratios, `alone` that of all runs; the system calls of one
    run each beside it."""
    if not cmds:
        t.add("README commands, whole process", "-", "zephlo cc tap", None, "", None, "not run")
        return
    rounds, calls = cmds.get("rounds", {}), cmds.get("calls", {})
    tap, tap_calls = cmds.get("cc tap"), calls.get("cc tap")
    for command in README_COMMANDS:
        ours = cmds.get(command)
        pairs = list(zip(rounds.get(command, []), rounds.get("cc tap", [])))
        paired = med([a / b for a, b in pairs if b])
        time_goal, calls_goal = COMMAND_GOALS.get(command, (None, None))
        n = calls.get(command)
        note = "" if n is None else "%d calls" % n
        if n is not None and tap_calls:
            note += ", %.2fx" % (n / tap_calls)
        row = "zephlo %s" % command.replace("{scratch}/", "")
        if ours is None or tap is None or paired is None:
            t.add(row, fmt_time(ours), "cc tap " + fmt_time(tap), None,
                  "≤ %gx" % time_goal if time_goal else "", None, "not measured")
            continue
        t.add(row, fmt_time(ours), "cc tap " + fmt_time(tap), paired,
              "≤ %gx" % time_goal if time_goal else "", None if time_goal is None else
              paired <= time_goal, note, lone=ours / tap)
        if calls_goal and n is not None and tap_calls:
            t.add("  its system calls", "%d" % n, "cc tap %d" % tap_calls, n / tap_calls,
                  "≤ %gx" % calls_goal, n / tap_calls <= calls_goal)


def build_table(prefs, prefs_errors, sig, sig_errors, proc, hist, quick, sim, cmds=None):
    t = Table()
    for f in ("Xml", "Binary"):
        form = "XML" if f == "Xml" else "binary"
        t.paired_row("pane read, 37 keys, " + form, prefs, "BM_PaneRead/" + f, "floor", 2,
                     lone_floor="BM_ReadFloor/" + f)
        t.paired_row("  peer: libplist read + parse + lookup, " + form.lower(), prefs,
                     "BM_LibplistRead/" + f, "floor")
        t.ratio_row("  peer: plistlib load + lookup, " + form.lower(),
                    prefs.get("plistlib_read/" + f.lower()), "floor",
                    prefs.get("BM_PaneRead/%s#floor" % f))
    t.paired_row("root pane fill, 9 getters, in floors", prefs, "BM_RootPaneFill/9", "1 floor", 25)
    t.paired_row("pane write", prefs, "BM_PaneWrite", "durable write", 1.15,
                 lone_floor="BM_DurableWriteFloor")
    t.paired_row("  peer: flock'd read-modify-write, libplist", prefs, "BM_LockedRmwPeer",
                 "durable write")

    t.paired_row("signal, 1 observer, post to delivery", sig, "BM_SignalFanOut/1", "datagram", 1.5,
                 lone_floor="BM_DatagramFanOutFloor/1")
    t.paired_row("  peer: inotify touch", sig, "BM_InotifyOneWay", "datagram")
    if "BM_DbusOneWay" in sig:
        t.paired_row("  peer: D-Bus signal", sig, "BM_DbusOneWay", "datagram")
    else:
        t.add("  peer: D-Bus signal", "-", "-", None, "", None,
              "skipped: " + sig_errors.get("BM_DbusOneWay", "not run"))
    t.paired_row("signal, 8 observers, slowest delivery", sig, "BM_SignalFanOut/8",
                 "8 datagram sends", 2, lone_floor="BM_DatagramFanOutFloor/8")

    history_rows(t, hist)

    reader = proc.get("min_reader")
    rounds = proc.get("rounds", {})

    def per_round(name):
        pairs = list(zip(rounds.get(name, []), rounds.get("min_reader", [])))
        return med([a / b for a, b in pairs if b]) if pairs else None
    for name, row in (("cc_state", "zephlo cc state, whole process"),
                      ("switch_state", "zephlo switch state, whole process")):
        ours = proc.get(name)
        paired = per_round(name)
        if ours is None or reader is None or paired is None:
            t.ratio_row(row, ours, "min_reader", reader, 2)
            continue
        # hyperfine runs each command's runs in a block: the paired ratio is the median of the
        # rounds' ratios (each round runs every command once more), the lone one that of all runs.
        t.add(row, fmt_time(ours), "min_reader " + fmt_time(reader), paired, "≤ 2x",
              paired <= 2, lone=ours / reader)
    t.ratio_row("  peer: plistlib one-shot", proc.get("plistlib_one_shot"), "min_reader", reader)
    # Loading the host's libraries alone (the empty program linked as the host) takes most of the
    # 2x; then each command is judged against that floor plus the read (min_reader less an empty
    # C program).
    floor, c_floor = proc.get("startup_floor"), proc.get("startup_floor_c")
    t.ratio_row("  floor: empty program linked as the host", floor, "min_reader", reader)
    base = None
    if None not in (floor, c_floor, reader):
        base = floor + max(reader - c_floor, 0.0)
    for name, row in (("cc_state", "zephlo cc state, against the floor + the read"),
                      ("switch_state", "zephlo switch state, against the floor + the read")):
        t.ratio_row(row, proc.get(name), "floor + read", base, 1.25)
    readme_rows(t, cmds)
    sim_row(t, sim)
    return t


def fit_exponent(points):
    """k of the least-squares fit of log(time) = c + k log(lines) over every size: 1 for a cost
    linear in lines, less where fixed costs weigh at the small sizes, more when the cost grows
    faster than the lines. One noisy size moves it a little, never flips it."""
    pts = [(math.log(n), math.log(s)) for n, s in points if n > 0 and s and s > 0]
    if len({x for x, _ in pts}) < 2:
        return None
    mx = sum(x for x, _ in pts) / len(pts)
    my = sum(y for _, y in pts) / len(pts)
    return sum((x - mx) * (y - my) for x, y in pts) / sum((x - mx) ** 2 for x, _ in pts)


def command_ratios(c):
    """A whole command's median, its floor's (paired), the paired and the lone ratio."""
    ours = med(c["ours_seconds"])
    floor = med(c["floor_paired_seconds"])
    paired = med([a / b for a, b in zip(c["ours_seconds"], c["floor_paired_seconds"])])
    return ours, floor, paired, ours / med(c["floor_lone_seconds"])


def history_rows(t, hist):
    cases = {(c["lines"], c["form"], c["op"]): c for c in hist["cases"]}
    commands = {(c["lines"], c["form"], c["op"]): c for c in hist.get("commands", [])}
    top = max(c["lines"] for c in hist["cases"])
    label = "1M" if top == GOAL_LINES else "{:,}".format(top)
    note = "" if top == GOAL_LINES else "goal meant for 1M lines"
    for op, floor_name, bound, step in (("list", "count <string>s", 6, "load"),
                                        ("delete", "read + durable write", 3, "delete")):
        for form in ("xml", "binary"):
            c = commands.get((top, form, op))
            goal = form == "xml"
            what = "history list" if op == "list" else "history delete %d" % (top // 2)
            if c:
                ours, floor, paired, lone = command_ratios(c)
                t.add("%s, %s lines, %s, whole command" % (what, label, form), fmt_time(ours),
                      "C %s %s" % (floor_name, fmt_time(floor)), paired,
                      "≤ %gx" % bound if goal else "", (paired <= bound) if goal else None,
                      note if goal else "", lone=lone)
            i = cases.get((top, form, step))
            if i:
                lib = med(i.get("libplist_seconds", []))
                ours_i = med(i["ours_seconds"])
                t.add("  inner step: %s (history_bench %s)" % (step, step), fmt_time(ours_i),
                      "libplist " + fmt_time(lib), ours_i / lib if lib else None)
                t.add("    peer: plistlib", fmt_time(ours_i),
                      "plistlib " + fmt_time(med(i["plistlib_seconds"])),
                      ours_i / med(i["plistlib_seconds"]))
    for op in ("list", "delete"):
        for form in ("xml",):
            c = commands.get((top, form, op))
            if not c:
                continue
            limit = 2 * c["file_mb"] + 30
            t.add("history %s, %s lines, %s: peak memory" % (op, label, form),
                  "%.0f MB" % c["ours_peak_mb"], "file %.0f MB" % c["file_mb"],
                  c["ours_peak_mb"] / c["file_mb"], "≤ 2x file + 30 MB",
                  c["ours_peak_mb"] <= limit)
    # Growth: the exponent of a fit over every size, for each command and each inner step.
    worst = None
    for key in sorted({(c["form"], c["op"]) for c in hist.get("commands", [])}):
        pts = [(c["lines"], med(c["ours_seconds"])) for c in hist["commands"]
               if (c["form"], c["op"]) == key]
        k = fit_exponent(pts)
        if k is not None and (worst is None or k > worst[0]):
            worst = (k, "whole %s, %s" % (key[1], key[0]))
    for key in sorted({(c["form"], c["op"]) for c in hist["cases"]}):
        pts = [(c["lines"], med(c["ours_seconds"])) for c in hist["cases"]
               if (c["form"], c["op"]) == key]
        k = fit_exponent(pts)
        if k is not None and (worst is None or k > worst[0]):
            worst = (k, "inner %s, %s" % (key[1], key[0]))
    if worst:
        sizes = sorted({c["lines"] for c in hist["cases"]})
        lib = [fit_exponent([(c["lines"], med(c["libplist_seconds"])) for c in hist["cases"]
                             if (c["form"], c["op"]) == key])
               for key in {(c["form"], c["op"]) for c in hist["cases"]}
               if "libplist" in hist["contestants"]]
        lib = [k for k in lib if k is not None]
        t.add("history growth, exponent of a fit over %s-%s" % (short(sizes[0]), short(sizes[-1])),
              "%.2f" % worst[0], "libplist %.2f" % max(lib) if lib else "-", None,
              "≤ 1.1 (linear)", worst[0] <= 1.1, "worst: " + worst[1])


def sim_row(t, sim):
    """Click to repaint on the sim's page against a bare page's, from bench/sim_latency.mjs's
    JSON (the two clicked in turn in one run); the server's answer beside them."""
    row = "sim page: click to repaint, median"
    if not sim or not sim.get("repaint"):
        t.add(row, "-", "bare page", None, "≤ 1.1x", None,
              "not run" + (": " + sim["why"] if sim and sim.get("why") else ""))
        return
    floor = (sim.get("floor") or {}).get("repaint", {}).get("median")
    repaint = sim["repaint"]["median"]
    ratio = repaint / floor if floor else None
    server = sim.get("server", {}).get("median")
    answer = ("server's answer %.2f ms" % server if isinstance(server, (int, float))
              and math.isfinite(server) else "no Server-Timing")
    t.add(row, "%.2f ms" % repaint, "bare page %.2f ms" % (floor or float("nan")), ratio,
          "≤ 1.1x", None if ratio is None else ratio <= 1.1,
          "%d clicks each, in turn; %s" % (sim.get("clicks", 0), answer))


def short(n):
    return "%dM" % (n // 1000000) if n >= 1000000 else "%dk" % (n // 1000) if n >= 1000 else str(n)


# --- history plot --------------------------------------------------------------------------------

def write_history_csv(hist, path):
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["lines", "form", "op", "who", "seconds", "peak_mb", "extra_mb", "file_mb",
                    "us_per_line"])
        for c in hist["cases"]:
            for who in hist["contestants"]:
                s = med(c[who + "_seconds"])
                w.writerow([c["lines"], c["form"], c["op"], who, "%.6f" % s,
                            "%.1f" % med(c[who + "_peak_mb"]), "%.1f" % med(c[who + "_extra_mb"]),
                            "%.2f" % c["file_mb"], "%.4f" % (s / c["lines"] * 1e6)])


def plot_history(hist, png, scratch):
    """Two log-log panels, list (load) and delete time against lines: the whole commands and
    their C floors, and the inner steps of ours, libplist and plistlib; XML solid, binary
    dashed; the goals at the largest size as crosses (the bound times the paired floor)."""
    if not shutil.which("gnuplot"):
        log("no gnuplot: no plot")
        return False
    colour = {"ours": "#1f5fa8", "libplist": "#d0731b", "plistlib": "#3a9a3a",
              "command": "#0b2f5c", "floor": "#777777"}
    panels = (("list", "load", 6), ("delete", "delete", 3))
    series = {op: [] for op, _, _ in panels}

    def add(op, name, title, pts, form, colour_key, width=2):
        if not pts:
            return
        data = os.path.join(scratch, "%s-%s-%s.dat" % (op, name, form))
        with open(data, "w") as f:
            f.writelines("%d %.6f\n" % p for p in sorted(pts))
        series[op].append('"%s" using 1:2 with linespoints lw %g pt 7 ps 0.7 dt %d lc rgb "%s" '
                          'title "%s %s"' % (data, width, 1 if form == "xml" else 2,
                                             colour[colour_key], title, form))

    goals = {}
    for op, step, bound in panels:
        for form in ("xml", "binary"):
            cmds = [c for c in hist.get("commands", []) if c["op"] == op and c["form"] == form]
            add(op, "command", "zephlo history %s (whole)" % op,
                [(c["lines"], med(c["ours_seconds"])) for c in cmds], form, "command", 3)
            add(op, "floor", "C floor (whole)",
                [(c["lines"], med(c["floor_paired_seconds"])) for c in cmds], form, "floor")
            if form == "xml" and cmds:
                top = max(cmds, key=lambda c: c["lines"])
                goals[op] = (top["lines"], bound * med(top["floor_paired_seconds"]))
            for who in hist["contestants"]:
                add(op, who, "%s %s step" % (who, step),
                    [(c["lines"], med(c[who + "_seconds"])) for c in hist["cases"]
                     if c["op"] == step and c["form"] == form], form, who, 1.5)
    script = [
        'set terminal pngcairo size 1400,600 font "sans,10"',
        'set output "%s"' % png,
        "set multiplot layout 1,2", "set samples 400",
        "set logscale xy", "set grid", 'set xlabel "lines in the history log"',
        'set ylabel "seconds (median)"', "set key left top font \",8\"", "set xrange [700:1400000]",
        'set format x "%.0s%c"', 'set format y "%g"',
    ]
    for op, step, bound in panels:
        script.append('set title "history %s"' % op)
        plots = list(series[op])
        if op in goals:
            goal_file = os.path.join(scratch, "goal-%s.dat" % op)
            with open(goal_file, "w") as f:
                f.write("%d %g\n" % goals[op])
            plots.append('"%s" using 1:2 with points pt 2 ps 2.5 lw 2 lc rgb "#b00000" '
                         'title "goal: %gx the floor"' % (goal_file, bound))
        script.append("plot " + ", ".join(plots))
    script.append("unset multiplot")
    gp = os.path.join(scratch, "history.gp")
    with open(gp, "w") as f:
        f.write("\n".join(script) + "\n")
    run(["gnuplot", gp])
    return True


# --- main ----------------------------------------------------------------------------------------

# --- the sim's page ------------------------------------------------------------------------------

def sim_latency(args):
    """bench/sim_latency.mjs's figures: read from --sim-json, or measured now when node, Chromium
    and playwright-core (tests/simulation/hosts/zephlo/sim/web) are there; {"why": ...} when
    there are none."""
    if args.sim_json:
        try:
            with open(args.sim_json) as f:
                return json.load(f)
        except (OSError, ValueError) as e:
            return {"why": "cannot read %s: %s" % (args.sim_json, e)}
    if args.no_sim:
        return {"why": "--no-sim"}
    node = shutil.which("node")
    playwright = os.path.join(REPO, "tests", "simulation", "hosts", "zephlo", "sim", "web",
                              "node_modules", "playwright-core")
    chromium = any(os.access(p, os.X_OK)
                   for p in ("/usr/bin/chromium", "/usr/bin/chromium-browser"))
    if not node or not os.path.isdir(playwright) or not chromium:
        return {"why": "no node, Chromium or playwright-core "
                       "(tests/simulation/hosts/zephlo/sim/web)"}
    out = os.path.join(args.out, "sim_latency.json")
    try:
        run([node, os.path.join(HERE, "sim_latency.mjs"), "--zephlo",
             os.path.join(args.build, "bin", "zephlo"), "--clicks", "50" if args.quick else "200",
             "--json", out], out_file=os.path.join(args.out, "sim_latency.txt"))
        with open(out) as f:
            return json.load(f)
    except (SystemExit, OSError, ValueError) as e:
        return {"why": "sim_latency.mjs failed: %s" % e}


# --- docs/PERFORMANCE.md -------------------------------------------------------------------------

def git_state(outputs):
    """The commit, and how many tracked files differ from it, not counting `outputs` (the report
    and the plot, which this run writes itself)."""
    commit = capture(["git", "-C", REPO, "rev-parse", "--short", "HEAD"]) or "unknown"
    skip = {os.path.realpath(p) for p in outputs}
    changed = [line for line in capture(["git", "-C", REPO, "status", "--porcelain",
                                         "--untracked-files=no"]).splitlines()
               if line.strip() and os.path.realpath(os.path.join(REPO, line[3:])) not in skip]
    return commit, len(changed)


def verdict(r):
    return "—" if r["met"] is None else ("met" if r["met"] else "missed")


def history_prose(hist):
    """Sentences on the history commands, every figure from this run's results."""
    commands = {(c["lines"], c["form"], c["op"]): c for c in hist.get("commands", [])}
    cases = {(c["lines"], c["form"], c["op"]): c for c in hist["cases"]}
    top = max(c["lines"] for c in hist["cases"])
    out = []
    lst = commands.get((top, "xml", "list"))
    dele = commands.get((top, "xml", "delete"))
    size = "{:,}".format(top)
    if lst:
        ours, floor, paired, lone = command_ratios(lst)
        out.append("At %s lines (%.0f MB of XML) `zephlo history list` takes %s from start to "
                   "exit, %.2f times a C program that reads the file and counts its `<string>` "
                   "elements (%s in the same pairs; %.2f times that program run on its own). Its "
                   "peak memory is %.0f MB, %.2f times the file." %
                   (size, lst["file_mb"], fmt_time(ours), paired, fmt_time(floor), lone,
                    lst["ours_peak_mb"], lst["ours_peak_mb"] / lst["file_mb"]))
    if dele:
        ours, floor, paired, lone = command_ratios(dele)
        out.append("`zephlo history delete %d` takes %s, %.2f times a C program that reads the "
                   "file and writes it back durably (%s; %.2f times it alone), with a peak of "
                   "%.0f MB; each delete was checked to leave exactly that one line gone." %
                   (top // 2, fmt_time(ours), paired, fmt_time(floor), lone,
                    dele["ours_peak_mb"]))
    load = cases.get((top, "xml", "load"))
    step = cases.get((top, "xml", "delete"))
    if load and step:
        bits = ["the viewer's load alone (`history_bench load`) takes %s" %
                fmt_time(med(load["ours_seconds"]))]
        if load.get("libplist_seconds"):
            bits.append("libplist's read and walk of the same file %s" %
                        fmt_time(med(load["libplist_seconds"])))
        bits.append("plistlib's %s" % fmt_time(med(load["plistlib_seconds"])))
        out.append("Inside the command, " + ", ".join(bits) + "; the delete step after it "
                   "(lock, fresh read, the line found, durable write) %s." %
                   fmt_time(med(step["ours_seconds"])))
    fits = []
    for key in sorted({(c["form"], c["op"]) for c in hist.get("commands", [])}):
        k = fit_exponent([(c["lines"], med(c["ours_seconds"])) for c in hist["commands"]
                          if (c["form"], c["op"]) == key])
        if k is not None:
            fits.append("%s %s %.2f" % (key[1], key[0], k))
    if fits:
        out.append("Fitted over every size, time grows as lines to the power: " +
                   ", ".join(fits) + " (whole commands; 1 is linear, and fixed costs such as "
                   "process start and fsync bring it below 1).")
    return " ".join(out)


def history_md_table(hist):
    who = hist["contestants"]
    head = ["lines", "form", "operation"] + ["%s" % w for w in who] + \
        ["ours peak MB", "file MB"]
    rows = []
    for c in hist["cases"]:
        rows.append(["{:,}".format(c["lines"]), c["form"], c["op"] + " (inner step)"] +
                    [fmt_time(med(c[w + "_seconds"])) for w in who] +
                    ["%.1f" % med(c["ours_peak_mb"]), "%.2f" % c["file_mb"]])
    for c in hist.get("commands", []):
        ours, floor, paired, lone = command_ratios(c)
        rows.append(["{:,}".format(c["lines"]), c["form"],
                     "%s (whole; C floor %s, %.2fx paired, %.2fx alone)" %
                     (c["op"], fmt_time(floor), paired, lone), fmt_time(ours)] +
                    ["" for _ in who[1:]] + ["%.1f" % c["ours_peak_mb"], "%.2f" % c["file_mb"]])
    rows.sort(key=lambda r: (int(r[0].replace(",", "")), r[1]))
    lines = ["| " + " | ".join(head) + " |",
             "|" + "|".join("---:" if i == 0 or i >= 3 else "---" for i in range(len(head))) + "|"]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    return "\n".join(lines)


def sim_md(sim):
    if not sim or not sim.get("repaint"):
        return ("Not run in this run%s. `node bench/sim_latency.mjs --json FILE` measures it; "
                "`bench/compare --sim-json FILE` takes its figures into the table." %
                (" (" + sim["why"] + ")" if sim and sim.get("why") else ""))

    def f(v):
        return "%.2f" % v if isinstance(v, (int, float)) and math.isfinite(v) else "—"
    rows = [("click to repaint, the page", ("repaint",)),
            ("click to repaint, a bare page on the same origin (the floor)", ("floor", "repaint")),
            ("the server's own answer (`Server-Timing`)", ("server",)),
            ("click to the tile's new state in the page", ("dom",)),
            ("click to its attribute set, the bare page", ("floor", "dom")),
            ("request start to response end, in the page", ("fetch",)),
            ("POST from node, one kept-alive connection", ("node",)),
            ("POST from node, a new connection each", ("fresh",))]
    out = ["%d clicks on the Control Center tile (a `ccTap`) and as many on a bare page doing "
           "the same, in turn, in Chromium driven by `bench/sim_latency.mjs`." %
           sim.get("clicks", 0), "",
           "| figure (ms) | median | p95 |", "|---|---:|---:|"]
    for name, path in rows:
        v = sim
        for key in path:
            v = (v or {}).get(key) or {}
        out.append("| %s | %s | %s |" % (name, f(v.get("median")), f(v.get("p95"))))
    ratio = sim.get("ratio")
    if isinstance(ratio, (int, float)) and sim.get("against") == "floor":
        out += ["", "The page's median click to repaint is %.2f times the bare page's (goal at "
                "most 1.1): %s." % (ratio, "met" if ratio <= 1.1 else "missed")]
        server_ratio = sim.get("serverRatio")
        if isinstance(server_ratio, (int, float)):
            out[-1] += (" It is %.2f times the server's median answer, most of it the browser's "
                        "frames, which the bare page waits for as well." % server_ratio)
    return "\n".join(out)


def write_performance_md(path, results, table, png, args, plotted):
    info = results["machine"]
    hist = results["history"]
    # A report written again (--report-only) names the commit that was measured.
    measured = info.get("git")
    commit, changed = ((measured["commit"], measured["changed"]) if measured
                       else git_state([path, png]))
    rows = table.rows
    goals = [r for r in rows if r["met"] is not None]
    missed = [r for r in goals if not r["met"]]
    rel_png = os.path.relpath(png, os.path.dirname(path))
    proc_rounds = len(next(iter(results["whole_process"].get("rounds", {}).values()), []))
    cmd_rounds = len(next(iter((results.get("readme_commands") or {}).get("rounds", {}).values()),
                          []))
    text = ["# Performance", "",
            "How fast the system is against the least the operating system needs for the same "
            "job (the **floor**) and against other ways of doing it (the **peers**: libplist 2.2 "
            "called directly, Python's plistlib, inotify, D-Bus). This file is written by "
            "`bench/compare` from one run's results: the table, the plot and every figure in "
            "the text come from the same run. Do not edit it by hand; run `bench/compare` again.",
            "", "## Machine and run", "",
            "- Measured %s by `bench/compare`%s at commit `%s`%s." %
            (info["date"], " (a quick run)" if results["quick"] else "", commit,
             "" if not changed else ", with %d tracked file%s changed beside it" %
             (changed, "" if changed == 1 else "s")),
            "- %s, %d cores (`nproc`), Linux %s; `/tmp` is %s." %
            (info["cpu"], info["nproc"], info["kernel"], info["tmp"]),
            "- libplist %s, Python %s (plistlib), %s, %s." %
            (info["libplist"], info["python"], info["hyperfine"], info["dbus"] or "no D-Bus"),
            "- Load average %.1f when the run started, %.1f when it ended." %
            (info["load_average"][0], info["load_average_after"][0]),
            "- Google Benchmark subjects run in turns with their floor, one of each per "
            "iteration; `ratio` is taken over those same moments (the median of %d repetitions "
            "in random order), `alone` is ours over the floor's own benchmark, run apart. "
            "Whole processes (`zephlo cc state`, ...) run under hyperfine in %d rounds: `ratio` "
            "is the median of the rounds' ratios, `alone` that of all runs. The history "
            "commands run as whole processes in %s pairs with their C floor, the order "
            "alternating (`ratio`: the median of the pairs' ratios), and their floor %s times "
            "on its own (`alone`)." %
            (args.repetitions, proc_rounds, args.command_repeat, args.command_repeat),
            "- Every command of the README's list that ends by itself runs as a whole process "
            "on one warm root (the 37-key domain, two networks in the history, a paired "
            "device), its files put back before each run, under hyperfine in %d rounds with "
            "`zephlo cc tap`: `ratio` is the median of the rounds' ratios to the tap, `alone` "
            "that of all runs; each row's system calls are those of one run under "
            "`strace -f -c`." % cmd_rounds,
            "", "## The table", "",
            "`ratio` is ours divided by the peer or floor; rows marked \"peer\" have no goal. "
            "Goals met in this run: %d of %d." % (len(goals) - len(missed), len(goals)), "",
            table.markdown(), "",
            "## History log: list and delete against lines", "",
            ("![history list and delete time against lines: the whole commands, their C floors, "
             "and the inner steps of ours, libplist and plistlib](%s)" % rel_png) if plotted else
            "No plot in this run: gnuplot was missing.", "",
            "Both axes are logarithmic; XML is drawn solid, the binary form dashed. The crosses "
            "are the goals at the largest size: the bound times the C floor measured there."
            if plotted else "", "",
            history_prose(hist), "", history_md_table(hist), "",
            "## Goals missed in this run", ""]
    if missed:
        for r in missed:
            text.append("- %s: %s against %s, ratio %s%s (goal %s)." %
                        (r["row"].strip(), r["ours"], r["peer"],
                         "—" if r["ratio"] is None else "%.2f" % r["ratio"],
                         "" if r.get("lone") is None else ", %.2f alone" % r["lone"], r["goal"]))
    else:
        text.append("None.")
    text += ["", "## The sim's page: click to repaint", "", sim_md(results.get("sim")), "",
             "## Reproduce", "", "```sh",
             "bench/compare            # the full run: this file, its table and its plot",
             "bench/compare --quick    # one repetition, history up to 100,000 lines; writes only"
             " into build-release/bench-results/",
             "bench/compare --report-only   # this file again from the last run's results.json",
             "```", "",
             "The raw figures go to `build-release/bench-results/`: `table.md`, `results.json`, "
             "`summary.csv`, `history.csv`, and each program's own output. What each benchmark "
             "does is described in [bench/README.md](../bench/README.md).", ""]
    with open(path, "w") as f:
        f.write("\n".join(text))


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--quick", action="store_true",
                    help="one repetition, fewer runs, history only up to 100,000 lines (a "
                         "minute or two after the build)")
    ap.add_argument("--build", default=os.path.join(REPO, "build-release"),
                    help="the Release build directory (default: build-release)")
    ap.add_argument("--skip-build", action="store_true", help="use the build directory as it is")
    ap.add_argument("--jobs", type=int, default=4, help="parallel build jobs (default: 4)")
    ap.add_argument("--repetitions", type=int, default=5,
                    help="Google Benchmark repetitions in a full run; medians are used "
                         "(default: 5)")
    ap.add_argument("--plot", help="where the history plot goes (default: "
                                   "docs/performance-history.png, or the results directory "
                                   "with --quick)")
    ap.add_argument("--no-install", action="store_true",
                    help="(bench/compare) do not install missing packages")
    ap.add_argument("--sim-json", help="take the sim page's figures from this sim_latency.mjs JSON "
                                       "instead of measuring them")
    ap.add_argument("--no-sim", action="store_true", help="do not measure the sim's page")
    ap.add_argument("--doc", help="where the report goes (default: docs/PERFORMANCE.md on a full "
                                  "run, the results directory with --quick)")
    ap.add_argument("--report-only", action="store_true",
                    help="measure nothing: write the table, plot and report again from the "
                         "results directory's results.json")
    args = ap.parse_args()
    args.command_repeat = 3 if args.quick else 7
    args.build = os.path.abspath(args.build)
    args.out = os.path.join(args.build, "bench-results")
    os.makedirs(args.out, exist_ok=True)
    png = os.path.abspath(args.plot) if args.plot else (
        os.path.join(args.out, "performance-history.png") if args.quick
        else os.path.join(REPO, "docs", "performance-history.png"))

    doc = os.path.abspath(args.doc) if args.doc else (
        os.path.join(args.out, "PERFORMANCE.md") if args.quick
        else os.path.join(REPO, "docs", "PERFORMANCE.md"))
    scratch = tempfile.mkdtemp(prefix="zephlo-compare-")
    try:
        if args.report_only:
            with open(os.path.join(args.out, "results.json")) as f:
                results = json.load(f)
            args.quick = results["quick"]
            args.repetitions = results.get("repetitions", args.repetitions)
            args.command_repeat = results.get("command_repeat", args.command_repeat)
            info = results["machine"]
            prefs, prefs_errors = results["preferences"], results["preferences_errors"]
            sig, sig_errors = results["signals"], results["signal_errors"]
            proc, hist, sim = results["whole_process"], results["history"], results.get("sim")
            cmds = results.get("readme_commands")
        else:
            build(args)
            info = machine()
            fixtures = os.path.join(scratch, "fixtures")
            prefs, prefs_errors = preferences(args, fixtures)
            sig, sig_errors = signals(args)
            proc = whole_process(args, fixtures, scratch)
            cmds = readme_commands(args, fixtures, scratch)
            hist = history(args)
            sim = sim_latency(args)
            info["load_average_after"] = os.getloadavg()
        table = build_table(prefs, prefs_errors, sig, sig_errors, proc, hist, args.quick, sim,
                            cmds)
        write_history_csv(hist, os.path.join(args.out, "history.csv"))
        plotted = plot_history(hist, png, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    results = {"machine": info, "quick": args.quick, "repetitions": args.repetitions,
               "command_repeat": args.command_repeat, "preferences": prefs,
               "preferences_errors": prefs_errors, "signals": sig, "signal_errors": sig_errors,
               "whole_process": proc, "readme_commands": cmds, "history": hist, "sim": sim,
               "table": table.rows}
    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump(results, f, indent=2, ensure_ascii=False)
    with open(os.path.join(args.out, "summary.csv"), "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=["row", "ours", "peer", "ratio", "lone", "goal", "met",
                                          "note"])
        w.writeheader()
        w.writerows(table.rows)

    report = "\n".join([
        "%s, %s, %d cores (nproc), kernel %s; /tmp: %s" %
        (info["date"], info["cpu"], info["nproc"], info["kernel"], info["tmp"]),
        "libplist %s, Python %s (plistlib), %s; load average %.1f before, %.1f after%s" %
        (info["libplist"], info["python"], info["hyperfine"], info["load_average"][0],
         info["load_average_after"][0], "; QUICK run" if args.quick else ""),
        "", table.markdown()])
    with open(os.path.join(args.out, "table.md"), "w") as f:
        f.write(report + "\n")
    print()
    print(report)
    print()
    print("ratio = ours / peer. Raw figures: %s (table.md, results.json, summary.csv, history.csv, "
          "each program's own output)" % args.out)
    if plotted:
        print("history plot: %s" % png)
    write_performance_md(doc, results, table, png, args, plotted)
    print("report: %s" % doc)
    missed = [r["row"] for r in table.rows if r["met"] is False]
    print("goals met: %d of %d" % (sum(1 for r in table.rows if r["met"]),
                                   sum(1 for r in table.rows if r["met"] is not None)))
    if missed:
        print("missed: " + "; ".join(m.strip() for m in missed))


if __name__ == "__main__":
    main()
