#!/usr/bin/env python3
"""The layering the build relies on, checked on the sources.

- Every quoted include is a path, from addon/, simulation/ or the source root, to a file that
  exists, and names one file only: no two source folders share a name.
- Each folder includes only the layers it may use (ALLOWED): nothing includes upwards, a
  deliverable includes no other deliverable, and the hosts include the preference contract and
  nothing else of the add-on.
- The hosts link no deliverable and not the preference rules: they load the deliverables at run
  time, as the real hosts do.

Prints each problem (file:line: why) and fails on any.

    scripts/check-layers.py
"""
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# Where quoted includes are looked up, in the build's order (top CMakeLists.txt).
INCLUDE_ROOTS = [ROOT / "addon", ROOT / "simulation", ROOT]

DELIVERABLES = {"ZephloSettings", "ZephloCC", "ZephloSwitch", "ZephloActivator"}
SHARED = {"platform", "prefcontract", "prefrules"}

# What each source folder may include, by the include's first path component.
ALLOWED = {
    "platform": {"platform"},
    "prefcontract": {"platform", "prefcontract"},
    "prefrules": {"platform", "prefcontract", "prefrules"},
    "deeplink": {"platform", "prefcontract", "deeplink"},
    "ZephloSettings": SHARED | {"ZephloSettings"},
    "ZephloCC": SHARED | {"deeplink", "ZephloCC"},
    "ZephloSwitch": SHARED | {"deeplink", "ZephloSwitch"},
    "ZephloActivator": SHARED | {"ZephloActivator"},
    "servicestandin": {"platform", "prefcontract", "servicestandin"},
    "hosts": {"platform", "prefcontract", "servicestandin", "hosts"},
}

# Made by the build, not in the tree.
GENERATED = {"zephlo/BuildInfo.h"}

SOURCE_SUFFIXES = {".h", ".hpp", ".c", ".cc", ".cpp", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def tracked_files():
    command = ["git", "-C", str(ROOT), "ls-files", "-z", "--cached", "--others",
               "--exclude-standard"]
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return [p for p in out.split("\0") if p]


def source_folder(path):
    """The layer a file belongs to: addon/X/... or simulation/X/... is X; anything else none."""
    parts = Path(path).parts
    if len(parts) > 2 and parts[0] in ("addon", "simulation"):
        return parts[1]
    return None


def resolve(target):
    found = [r / target for r in INCLUDE_ROOTS if (r / target).is_file()]
    return found


def check_includes(files):
    problems = []
    for name in files:
        path = Path(name)
        if path.suffix not in SOURCE_SUFFIXES or not (ROOT / path).is_file():
            continue
        folder = source_folder(name)
        allowed = ALLOWED.get(folder) if folder else None
        text = (ROOT / path).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            where = f"{name}:{number}: \"{target}\""
            if target in GENERATED:
                continue
            found = resolve(target)
            if target.startswith(("./", "../")) or "/" not in target or not found:
                problems.append(f"{where}: not a path from addon/, simulation/ or the root "
                                "to a file")
                continue
            if len(found) > 1:
                problems.append(f"{where}: names {len(found)} files")
                continue
            layer = Path(target).parts[0]
            if allowed is not None and layer not in allowed:
                problems.append(f"{where}: {folder}/ may not include {layer}/")
    return problems


def check_unique_folder_names():
    """Includes name a folder by its name alone, so the top folders under addon/ and simulation/
    may not share one."""
    seen = {}
    problems = []
    for top in ("addon", "simulation"):
        for d in sorted((ROOT / top).iterdir()):
            if d.is_dir():
                if d.name in seen:
                    problems.append(f"{top}/{d.name}: shares its name with {seen[d.name]}")
                seen[d.name] = f"{top}/{d.name}"
    if (ROOT / "tests").is_dir() and "tests" in seen:
        problems.append(f"{seen['tests']}: shares its name with tests/")
    return problems


def cmake_targets(folder):
    """Targets a folder's CMake files define (add_library, add_executable, zephlo_bundle/dylib)."""
    names = set()
    for cm in folder.rglob("CMakeLists.txt"):
        pattern = r"\b(?:add_library|add_executable|zephlo_bundle|zephlo_dylib)\s*\(\s*([\w.-]+)"
        for m in re.finditer(pattern, cm.read_text()):
            names.add(m.group(1))
    return names


def check_host_links():
    unlinkable = cmake_targets(ROOT / "addon" / "prefrules")
    for d in DELIVERABLES:
        unlinkable |= cmake_targets(ROOT / "addon" / d)
    problems = []
    for cm in sorted((ROOT / "simulation" / "hosts").rglob("CMakeLists.txt")):
        text = cm.read_text()
        for m in re.finditer(r"\btarget_link_libraries\s*\(([^)]*)\)", text):
            line = text.count("\n", 0, m.start()) + 1
            for word in re.findall(r"[\w.:-]+", m.group(1)):
                if word in unlinkable:
                    rel = cm.relative_to(ROOT)
                    problems.append(f"{rel}:{line}: links {word}: the hosts link only the contract")
    return problems


def main():
    problems = check_unique_folder_names() + check_includes(tracked_files()) + check_host_links()
    for p in problems:
        print(p)
    if problems:
        print(f"check-layers: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print("check-layers: includes follow the layers, hosts include and link only the contract")
    return 0


if __name__ == "__main__":
    sys.exit(main())
