"""Holds our property-list engine to two corpora written elsewhere.

    run.py --probe PROBE --fetch FETCH --work DIR --known FILE

The corpora: the files of libplist's test/data, and every input that CPython's test_plistlib
hands to plistlib (record_cpython.py records them), both from Debian's source packages, which
FETCH (scripts/fetch-source.sh) unpacks into DIR/sources once and then reuses.

Each file is read by our engine (PROBE read), by plistlib (the witness whose verdict and values
count) and by libplist (PROBE libplist, shown beside them for a look). A file plistlib reads is
valid: our value must be plistlib's, type and value, reals bit for bit, dates to the second (what
the XML form keeps), UIDs as plistlib's UID. A file plistlib refuses is invalid: we must refuse it
too. Every file our engine reads as a dictionary is then copied into a scratch device root, given
one more key by updateDictionary (PROBE write), and read back by our engine and by plistlib:
every entry must still hold what our engine read from the original.

Each difference is one of: disagree (a valid file read with another value), refused (a valid
file we refuse), invalid-read (an invalid file we read), write (a round trip that lost or changed
an entry). FILE lists the known ones; any other difference fails the run, and so does a listed
one that no longer happens. Exit status 0 when all is as listed, 1 when not, 77 when the corpora
could not be fetched (and CI is not set: under CI=true that is a failure).
"""

import argparse
import datetime
import fnmatch
import glob
import json
import math
import os
import plistlib
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77
KINDS = ("disagree", "refused", "invalid-read", "write")
ADDED_KEY = "zephlo.conformance.added"
ADDED_VALUE = ("string", b"added")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--fetch", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--known", required=True)
    args = parser.parse_args()
    # Values nest as deep as our reader takes (512), and each level is a few frames here.
    sys.setrecursionlimit(20000)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)

    libplist_src = fetch(args.fetch, "libplist", work)
    python_src = fetch(args.fetch, "python3.11", work)

    corpora = [
        ("libplist", f"libplist {version(libplist_src)} test/data", libplist_files(libplist_src)),
        (
            "cpython",
            f"python3.11 {version(python_src)} Lib/test/test_plistlib.py, run by "
            f"{sys.executable} (Python {sys.version.split()[0]})",
            cpython_files(python_src, work),
        ),
    ]

    scratch = os.path.join(work, "scratch")
    results = []
    for corpus, _, files in corpora:
        for path, accepted in files:
            results.append(check(args.probe, corpus, path, scratch))
            # Inside the tests plistlib may have been called with a format or a dict type.
            if accepted is not None and accepted != results[-1]["valid"]:
                results[-1]["note"] = (f"plistlib {'read' if accepted else 'refused'} it "
                                       "inside the tests")
    shutil.rmtree(scratch, ignore_errors=True)

    with open(os.path.join(work, "report.txt"), "w") as report:
        for r in results:
            note = f"; {r['note']}" if "note" in r else ""
            print(f"{r['name']}: {r['verdict']}; libplist {r['libplist']}{note}", file=report)
            for kind, detail in r["differences"]:
                print(f"    {kind}: {detail}", file=report)

    for corpus, description, files in corpora:
        print(f"{corpus}: {len(files)} files, from {description}")
    print()
    print_counts([c for c, _, _ in corpora], results)
    print(f"\nevery file's verdict: {os.path.join(work, 'report.txt')}")
    sys.exit(judge(results, read_known(args.known), args.known))


# --- the corpora -------------------------------------------------------------------------------


def under_ci():
    return os.environ.get("CI", "").lower() in ("true", "1", "yes")


def fetch(script, package, work):
    into = os.path.join(work, "sources", package)
    run = subprocess.run([script, "--cached", package, into], capture_output=True, text=True)
    if run.returncode == 0 and run.stdout.strip():
        return run.stdout.strip().splitlines()[-1]
    lines = [line for line in run.stderr.splitlines() if line.strip()]
    print(f"conformance: cannot fetch Debian's source package {package} here", file=sys.stderr)
    for line in lines[-4:]:
        print(f"    {line}", file=sys.stderr)
    print(
        "conformance: the corpora come from Debian's archive at test time (network, and root or "
        "sudo where dpkg-dev is missing)",
        file=sys.stderr,
    )
    if under_ci():
        print("conformance: FAILED: CI is set, so a missing corpus fails the run", file=sys.stderr)
        sys.exit(1)
    print("conformance: SKIPPED", file=sys.stderr)
    sys.exit(SKIP)


def version(src):
    dsc = sorted(glob.glob(os.path.join(os.path.dirname(src), "*.dsc")))
    return os.path.basename(dsc[0])[: -len(".dsc")].split("_", 1)[-1] if dsc else "?"


def libplist_files(src):
    data = os.path.join(src, "test", "data")
    files = sorted(
        (os.path.join(data, name), None)
        for name in os.listdir(data)
        if os.path.isfile(os.path.join(data, name))
    )
    if not files:
        sys.exit(f"conformance: no files in {data}")
    return files


def cpython_files(src, work):
    out = os.path.join(work, "cpython-inputs")
    shutil.rmtree(out, ignore_errors=True)
    run = subprocess.run(
        [sys.executable, os.path.join(HERE, "record_cpython.py"), os.path.join(src, "Lib"), out],
        capture_output=True,
        text=True,
    )
    manifest = os.path.join(out, "manifest.json")
    if run.returncode != 0 or not os.path.exists(manifest):
        sys.stderr.write(run.stderr)
        sys.exit("conformance: recording CPython's plistlib inputs failed")
    print(run.stderr.strip())
    with open(manifest) as f:
        entries = json.load(f)
    if not entries:
        sys.exit("conformance: CPython's plistlib tests passed no input to plistlib")
    return [(os.path.join(out, e["file"]), e["accepted"]) for e in entries]


# --- values, as one comparable form --------------------------------------------------------------
#
# ("bool", b) ("int", n) ("real", bits) ("string", utf-8 bytes) ("data", bytes)
# ("date", whole seconds since 2001-01-01, floored) ("uid", n) ("null",) for the binary form's
# null object, ("nothing",) for our nothing-value (never a file's content)
# ("array", (...)) ("dict", ((key, value), ...) sorted by key; keys in this form too)
# ("other", type name, text) for a type of our engine this harness does not know.


def real_bits(x):
    return struct.pack(">d", x).hex()


def date_seconds(x):
    return math.floor(x) if math.isfinite(x) else repr(x)


class Cycle(Exception):
    pass


REFERENCE_DATE = datetime.datetime(2001, 1, 1)


def from_plistlib(value, path=()):
    if isinstance(value, bool):
        return ("bool", value)
    if isinstance(value, int):
        return ("int", value)
    if isinstance(value, float):
        return ("real", real_bits(value))
    if isinstance(value, str):
        return ("string", value.encode("utf-8", "surrogatepass"))
    if isinstance(value, (bytes, bytearray)):
        return ("data", bytes(value))
    if isinstance(value, datetime.datetime):
        delta = value.replace(tzinfo=None) - REFERENCE_DATE
        return ("date", delta.days * 86400 + delta.seconds)
    if isinstance(value, plistlib.UID):
        return ("uid", value.data)
    if value is None:
        return ("null",)
    if id(value) in path:
        raise Cycle()
    path = path + (id(value),)
    if isinstance(value, list):
        return ("array", tuple(from_plistlib(v, path) for v in value))
    if isinstance(value, dict):
        return ("dict", tuple(sorted((from_plistlib(k, path), from_plistlib(v, path))
                                     for k, v in value.items())))
    return ("other", type(value).__name__, repr(value))


def from_probe(j):
    t, v = j["t"], j.get("v")
    if t == "nothing":
        return ("nothing",)
    if t == "bool":
        return ("bool", v)
    if t == "int":
        return ("int", int(v))
    if t == "real":
        return ("real", v)
    if t == "string":
        return ("string", bytes.fromhex(v))
    if t == "data":
        return ("data", bytes.fromhex(v))
    if t == "date":
        return ("date", date_seconds(struct.unpack(">d", bytes.fromhex(v))[0]))
    if t == "uid":
        return ("uid", int(v))
    if t == "null":
        return ("null",)
    if t == "array":
        return ("array", tuple(from_probe(x) for x in v))
    if t == "dict":
        return ("dict", tuple(sorted((("string", bytes.fromhex(k)), from_probe(x)) for k, x in v)))
    return ("other", t, j.get("describe", ""))


def show(value):
    kind = value[0]
    if kind == "real":
        return f"real {struct.unpack('>d', bytes.fromhex(value[1]))[0]!r} ({value[1]})"
    if kind == "string":
        return f"string {value[1].decode('utf-8', 'backslashreplace')!r}"
    if kind == "data":
        shown = value[1][:24].hex() + ("..." if len(value[1]) > 24 else "")
        return f"data <{len(value[1])} bytes {shown}>"
    if kind == "array":
        return f"array of {len(value[1])}"
    if kind == "dict":
        return f"dict of {len(value[1])}"
    if kind == "cycle":
        return "a container that holds itself"
    return " ".join(str(x) for x in value)


def show_key(key):
    return repr(key[1].decode("utf-8", "backslashreplace")) if key[0] == "string" else show(key)


def first_difference(ours, theirs, names=("ours", "theirs"), where=""):
    """Where and how two values differ, or None when they are the same."""
    if ours == theirs:
        return None
    at = where or "top level"
    if ours[0] != theirs[0] or ours[0] not in ("array", "dict"):
        return f"{at}: {names[0]} {show(ours)}, {names[1]} {show(theirs)}"
    if ours[0] == "array":
        if len(ours[1]) != len(theirs[1]):
            return f"{at}: {names[0]} has {len(ours[1])} items, {names[1]} {len(theirs[1])}"
        for i, (a, b) in enumerate(zip(ours[1], theirs[1])):
            found = first_difference(a, b, names, f"{where}[{i}]")
            if found:
                return found
    a, b = dict(ours[1]), dict(theirs[1])
    for key in sorted(a.keys() | b.keys()):
        shown = f"{where}[{show_key(key)}]"
        if key not in b:
            return f"{shown}: only {names[0]} has it"
        if key not in a:
            return f"{shown}: only {names[1]} has it"
        found = first_difference(a[key], b[key], names, shown)
        if found:
            return found
    return f"{at}: differs"


# --- one file --------------------------------------------------------------------------------


def probe(probe_path, *args):
    """The probe's answer: ("value", canonical), ("refused",), or ("crashed", why)."""
    run = subprocess.run([probe_path, *args], capture_output=True, text=True)
    if run.returncode != 0:
        why = f"signal {-run.returncode}" if run.returncode < 0 else f"exit {run.returncode}"
        return ("crashed", f"{why}: {run.stderr.strip()[-200:]}")
    out = run.stdout.strip()
    if out == "refused":
        return ("refused",)
    return ("value", json.loads(out))


def read_with_plistlib(data):
    try:
        value = plistlib.loads(data)
    except Exception as e:  # plistlib's refusals come as several kinds of exception
        return ("refused", f"{type(e).__name__}: {str(e)[:120]}")
    try:
        return ("value", from_plistlib(value))
    except Cycle:
        return ("value", ("cycle",))


def check(probe_path, corpus, path, scratch):
    name = f"{corpus}/{os.path.basename(path)}"
    with open(path, "rb") as f:
        data = f.read()
    differences = []

    ours = probe(probe_path, "read", path)
    if ours[0] == "crashed":
        # Never listable: our reader must answer every input.
        differences.append(("crash", f"our reader {ours[1]}"))
    elif ours[0] == "value":
        ours = ("value", from_probe(ours[1]["value"]))
    theirs = read_with_plistlib(data)

    ref = probe(probe_path, "libplist", path)
    if ref[0] == "value":
        ref_value = from_probe(ref[1]["value"])
        if ours[0] != "value":
            libplist = "reads it"
        else:
            libplist = "reads it the same" if ours[1] == ref_value else "reads another value"
    else:
        libplist = "refuses it" if ref[0] == "refused" else f"crashed ({ref[1].split(':')[0]})"

    valid = theirs[0] == "value"
    if ours[0] == "crashed":
        verdict = "valid, crashed" if valid else "invalid, crashed"
    elif not valid:
        verdict = "invalid, refused" if ours[0] == "refused" else "invalid, read"
        if ours[0] == "value":
            differences.append(("invalid-read", f"plistlib refuses it ({theirs[1]}); we read it"))
    elif ours[0] == "refused":
        verdict = "valid, refused"
        differences.append(("refused", f"plistlib reads {show(theirs[1])}; we refuse it"))
    else:
        found = first_difference(ours[1], theirs[1])
        verdict = "valid, disagree" if found else "valid, agree"
        if found:
            differences.append(("disagree", found))

    round_trip = None
    if ours[0] == "value" and ours[1][0] == "dict":
        round_trip, problem = write_round_trip(probe_path, path, ours[1], scratch)
        if problem:
            differences.append(("write", problem))
    return {
        "name": name,
        "valid": valid,
        "verdict": verdict,
        "libplist": libplist,
        "round_trip": round_trip,
        "differences": differences,
    }


def write_round_trip(probe_path, path, original, scratch):
    """(kept every value, what went wrong or None) for one more key written into a copy."""
    entries = dict(original[1])
    key = ADDED_KEY
    while ("string", key.encode()) in entries:
        key += "_"
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    run = subprocess.run([probe_path, "write", path, scratch, key], capture_output=True, text=True)
    if run.returncode != 0:
        return False, f"the write crashed or failed (exit {run.returncode}): {run.stderr.strip()}"
    result = json.loads(run.stdout)
    if not result["written"]:
        return False, f"updateDictionary wrote nothing: {result['error']}"
    expected = ("dict", tuple(sorted({**entries, ("string", key.encode()): ADDED_VALUE}.items())))

    problems = []
    if result["value"] == "refused":
        problems.append("our reader refuses the written file")
    else:
        found = first_difference(from_probe(result["value"]), expected, ("ours", "original"))
        if found:
            problems.append(f"read back by us, {found}")
    with open(result["path"], "rb") as f:
        back = read_with_plistlib(f.read())
    if back[0] != "value":
        problems.append(f"plistlib refuses the written file ({back[1]})")
    else:
        found = first_difference(back[1], expected, ("plistlib", "original"))
        if found:
            problems.append(f"read back by plistlib, {found}")
    return not problems, "; ".join(problems) or None


# --- counts and the known differences ----------------------------------------------------------


def print_counts(corpora, results):
    header = (
        f"{'':10} {'files':>6} | {'valid:':7} {'agree':>6} {'disagree':>9} {'refused':>8} | "
        f"{'invalid:':9} {'refused':>8} {'read':>5} | {'round trips kept':>17}"
    )
    print(header)
    for corpus in corpora + ["all"]:
        rs = [r for r in results if corpus in ("all", r["name"].split("/")[0])]
        n = lambda v: sum(r["verdict"] == v for r in rs)  # noqa: E731
        trips = [r["round_trip"] for r in rs if r["round_trip"] is not None]
        print(
            f"{corpus:10} {len(rs):>6} | {'':7} {n('valid, agree'):>6} "
            f"{n('valid, disagree'):>9} {n('valid, refused'):>8} | {'':9} "
            f"{n('invalid, refused'):>8} {n('invalid, read'):>5} | "
            f"{sum(trips):>7} of {len(trips):<6}"
        )
    crashed = [r["name"] for r in results if r["verdict"].endswith("crashed")]
    if crashed:
        print(f"our reader crashed on: {', '.join(crashed)}")
    said = [r["libplist"] for r in results]
    print(
        f"libplist's reader, for reference: of the files we read, reads "
        f"{said.count('reads it the same')} the same and {said.count('reads another value')} "
        f"otherwise; of those we refuse, reads {said.count('reads it')}; refuses "
        f"{said.count('refuses it')} in all, crashes on "
        f"{sum(s.startswith('crashed') for s in said)}"
    )


def read_known(path):
    """[(pattern, kind, reason, line number)] from the known-differences file."""
    known = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split(None, 2)
            if len(parts) < 3 or parts[1] not in KINDS:
                sys.exit(f"{path}:{number}: want PATTERN KIND REASON, "
                         f"KIND one of {', '.join(KINDS)}")
            known.append((parts[0], parts[1], parts[2], number))
    return known


def judge(results, known, known_path):
    used = set()
    unlisted, listed = [], []
    for r in results:
        for kind, detail in r["differences"]:
            entry = next(
                (k for k in known if k[1] == kind and fnmatch.fnmatchcase(r["name"], k[0])), None
            )
            if entry is None:
                unlisted.append((r["name"], kind, detail))
            else:
                used.add(entry[3])
                listed.append((r["name"], kind, entry[2]))
    stale = [k for k in known if k[3] not in used]

    if listed:
        print(f"\nknown differences that happened ({len(listed)}):")
        for name, kind, reason in listed:
            print(f"  {name} {kind}: {reason}")
    if unlisted:
        print(f"\nFAILED: differences not in {known_path} ({len(unlisted)}):")
        for name, kind, detail in unlisted:
            print(f"  {name} {kind}: {detail}")
    if stale:
        print(f"\nFAILED: listed in {known_path} but no longer happening ({len(stale)}):")
        for pattern, kind, reason, number in stale:
            print(f"  line {number}: {pattern} {kind}: {reason}")
    if unlisted or stale:
        return 1
    print("\nconformance: every difference is a known one")
    return 0


if __name__ == "__main__":
    main()
