#!/usr/bin/env python3
# The layering the build relies on, checked on the sources: no include runs from a lower layer to
# a higher one, every quoted include is a path from the source root that exists, and the hosts
# link no deliverable. Prints each offending include (file:line: include: why) and fails on any.
#
#   scripts/check-layers.sh
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

DELIVERABLES = {"settings", "controlcenter", "flipswitch", "activator"}
HIGHER_THAN_PLATFORM = DELIVERABLES | {"preferences", "deeplink", "servicestandin", "hosts", "tests"}

# What each folder may not include, by the include's first path component. No product code
# includes the tests; the hosts load the deliverables at run time and include none of them.
FORBIDDEN = {
    "platform": HIGHER_THAN_PLATFORM,
    "preferences": DELIVERABLES | {"hosts", "tests"},
    "deeplink": DELIVERABLES | {"hosts", "tests"},
    "servicestandin": DELIVERABLES | {"hosts", "tests"},
    "hosts": DELIVERABLES | {"tests"},
    **{d: (DELIVERABLES - {d}) | {"hosts", "tests"} for d in DELIVERABLES},
}

# Made by the build, not in the tree.
GENERATED = {"zephlo/BuildInfo.h"}

SOURCE_SUFFIXES = {".h", ".hpp", ".c", ".cc", ".cpp", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def tracked_files():
    command = ["git", "-C", str(ROOT), "ls-files", "-z", "--cached", "--others", "--exclude-standard"]
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return [p for p in out.split("\0") if p]


def check_includes(files):
    problems = []
    for name in files:
        path = Path(name)
        if path.suffix not in SOURCE_SUFFIXES or not (ROOT / path).is_file():
            continue
        folder = path.parts[0] if len(path.parts) > 1 else ""
        forbidden = FORBIDDEN.get(folder, set())
        text = (ROOT / path).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            where = f"{name}:{number}: \"{target}\""
            if target in GENERATED:
                continue
            if target.startswith(("./", "../")) or "/" not in target or not (ROOT / target).is_file():
                problems.append(f"{where}: not a path from the source root to a file that exists")
                continue
            layer = Path(target).parts[0]
            if layer in forbidden:
                problems.append(f"{where}: {folder}/ may not include {layer}/")
    return problems


def cmake_targets(folder):
    """Targets a folder's CMake files define (add_library, add_executable, zephlo_bundle/dylib)."""
    names = set()
    for cm in (ROOT / folder).rglob("CMakeLists.txt"):
        pattern = r"\b(?:add_library|add_executable|zephlo_bundle|zephlo_dylib)\s*\(\s*([\w.-]+)"
        for m in re.finditer(pattern, cm.read_text()):
            names.add(m.group(1))
    return names


def check_host_links():
    deliverable_targets = set()
    for d in DELIVERABLES:
        deliverable_targets |= cmake_targets(d)
    problems = []
    for cm in sorted((ROOT / "hosts").rglob("CMakeLists.txt")):
        text = cm.read_text()
        for m in re.finditer(r"\btarget_link_libraries\s*\(([^)]*)\)", text):
            line = text.count("\n", 0, m.start()) + 1
            for word in re.findall(r"[\w.:-]+", m.group(1)):
                if word in deliverable_targets:
                    rel = cm.relative_to(ROOT)
                    problems.append(f"{rel}:{line}: links {word}: the hosts link no deliverable")
    return problems


def main():
    problems = check_includes(tracked_files()) + check_host_links()
    for p in problems:
        print(p)
    if problems:
        print(f"check-layers: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print("check-layers: includes follow the layers, hosts link no deliverable")
    return 0


if __name__ == "__main__":
    sys.exit(main())
