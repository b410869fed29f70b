#!/usr/bin/env python3
"""The history viewer's load and delete at scale, against Python's plistlib doing the same job.

For each size N and each form (XML, binary) a history log of N lines is written with plistlib
under a scratch device root. Then, in separate processes, one measurement per process:

  ours load        history_bench ROOT load    (readDictionary + copy of the "History" array)
  ours delete      history_bench ROOT delete  (updateDictionary removing line N/2; XML out)
  plistlib load    plistlib.load of the file and the array taken out of it
  plistlib delete  plistlib.load, remove line N/2, plistlib.dump as XML to a temporary file in
                   the same directory, flush, fsync, os.replace, fsync of the directory

Each process times its own operation (interpreter or program start and exit are outside the
clock); the driver takes each child's peak resident memory from os.wait4. The file is put back
in its original form before every delete run. Medians of --repeat runs are reported.

Builds nothing: point --bench at a Release build of history_bench.
"""

import argparse
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile

LOG_PATH = "var/mobile/Library/Preferences/com.tavrin.zephlologx.plist"
HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

# Runs in a child so that the driver itself stays small: a child's ru_maxrss starts from the
# resident size of the process that spawned it, so a driver holding a million lines would
# inflate every figure.
GENERATE = r"""
import plistlib, sys, time
path, n, form = sys.argv[1], int(sys.argv[2]), sys.argv[3]
end = 1797584400  # 2026-12-18 09:00:00 UTC, the last line's time
channels = (1, 6, 11, 36, 44, 149)
lines = []
for i in range(n):
    stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(end - (n - 1 - i) * 7))
    lines.append("%s joined network-%07d (ch %d, -%d dBm)"
                 % (stamp, i, channels[i % len(channels)], 40 + i % 50))
fmt = plistlib.FMT_XML if form == "xml" else plistlib.FMT_BINARY
with open(path, "wb") as f:
    plistlib.dump({"History": lines, "Version": 1}, f, fmt=fmt)
"""

PEER_LOAD = r"""
import plistlib, sys, time
path = sys.argv[1]
start = time.perf_counter()
with open(path, "rb") as f:
    d = plistlib.load(f)
table = list(d["History"])
seconds = time.perf_counter() - start
print("load lines=%d seconds=%.6f" % (len(table), seconds))
"""

PEER_DELETE = r"""
import os, plistlib, sys, tempfile, time
path = sys.argv[1]
start = time.perf_counter()
with open(path, "rb") as f:
    d = plistlib.load(f)
lines = d["History"]
del lines[len(lines) // 2]
directory = os.path.dirname(path)
fd, tmp = tempfile.mkstemp(dir=directory, prefix="." + os.path.basename(path) + ".tmp-")
try:
    with os.fdopen(fd, "wb") as f:
        plistlib.dump(d, f, fmt=plistlib.FMT_XML)
        f.flush()
        os.fsync(f.fileno())
    os.chmod(tmp, 0o644)
    os.replace(tmp, path)
except BaseException:
    os.unlink(tmp)
    raise
dfd = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
os.fsync(dfd)
os.close(dfd)
seconds = time.perf_counter() - start
print("delete lines=%d seconds=%.6f" % (len(lines), seconds))
"""

# Checks a delete's result: N-1 lines, the middle line gone and its neighbours in place, and
# the other key kept.
VERIFY = r"""
import plistlib, sys
path, n = sys.argv[1], int(sys.argv[2])
with open(path, "rb") as f:
    d = plistlib.load(f)
lines = d["History"]
mid = n // 2
ok = (len(lines) == n - 1 and d.get("Version") == 1 and "network-%07d " % (mid - 1) in
      lines[mid - 1] and "network-%07d " % (mid + 1) in lines[mid])
print("ok" if ok else "bad: %d lines" % len(lines))
"""


# A child's ru_maxrss as wait4 gives it is at least the resident size of the process that
# spawned it (Linux carries the old image's high-water mark across exec, and subprocess spawns
# with vfork, sharing the driver's image), so every figure would read at least the driver's
# ~16 MB. GNU time, which is tiny, forks the child itself and reads its wait4 figure, so when it
# is installed each child runs under it; otherwise the driver's own wait4 is used.
GNU_TIME = "/usr/bin/time"
PEAK_SOURCE = {"via": None}


def run_child(argv, check=True):
    """Runs argv to its end; returns (stdout text, peak RSS in KiB). Raises on failure."""
    use_time = PEAK_SOURCE["via"] == "gnu-time"
    with tempfile.TemporaryFile(mode="w+") as out, tempfile.NamedTemporaryFile(mode="r") as rss:
        full = [GNU_TIME, "-q", "-f", "%M", "-o", rss.name] + argv if use_time else argv
        proc = subprocess.Popen(full, stdout=out)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        text = out.read()
        kib = usage.ru_maxrss
        if use_time:
            words = rss.read().split()
            kib = int(words[-1]) if words and words[-1].isdigit() else None
    if check and (proc.returncode != 0 or kib is None):
        raise RuntimeError("%s exited with %d: %s" % (argv, proc.returncode, text.strip()))
    return text, kib


def choose_peak_source(force_wait4):
    ok = False
    if not force_wait4 and os.access(GNU_TIME, os.X_OK):
        PEAK_SOURCE["via"] = "gnu-time"
        try:
            _, kib = run_child(["true"])
            ok = kib is not None and kib < 8 * 1024
        except (RuntimeError, OSError):
            ok = False
    PEAK_SOURCE["via"] = "gnu-time" if ok else "wait4"


def fields(line):
    """'load lines=3 seconds=0.1' -> {'op': 'load', 'lines': '3', 'seconds': '0.1'}"""
    words = line.split()
    out = {"op": words[0]}
    for w in words[1:]:
        if "=" in w:
            k, v = w.split("=", 1)
            out[k] = v
    return out


def last_line(text):
    lines = [l for l in text.splitlines() if l.strip()]
    return lines[-1] if lines else ""


def restore(master, target):
    """Puts the original file back and makes it durable, so no write-back of it is pending."""
    shutil.copyfile(master, target)
    with open(target, "rb+") as f:
        os.fsync(f.fileno())


def measure(argv, expect_lines):
    text, kib = run_child(argv)
    f = fields(last_line(text))
    if int(f["lines"]) != expect_lines:
        raise RuntimeError("%s: %s lines, expected %d" % (argv, f["lines"], expect_lines))
    return float(f["seconds"]), kib * 1024 / 1e6, f


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bench", default=os.path.join(REPO, "build", "bench", "history_bench"),
                    help="the history_bench binary (default: build/bench/history_bench)")
    ap.add_argument("--sizes", default="1000,100000,1000000", help="line counts, comma-separated")
    ap.add_argument("--repeat", type=int, default=3, help="runs per measurement; the median is reported")
    ap.add_argument("--forms", default="xml,binary", help="file forms, comma-separated")
    ap.add_argument("--steps", action="store_true",
                    help="also run 'history_bench ROOT steps' once per case (a breakdown of delete)")
    ap.add_argument("--tmp", default=None, help="directory for the scratch root (default: /tmp)")
    ap.add_argument("--wait4", action="store_true",
                    help="take peaks from the driver's own wait4 even when GNU time is there")
    ap.add_argument("--json", metavar="FILE", help="save the raw results as JSON")
    args = ap.parse_args()

    bench = os.path.abspath(args.bench)
    if not os.access(bench, os.X_OK):
        sys.exit("history_compare: no history_bench at %s (build it first, in Release)" % bench)
    sizes = [int(s) for s in args.sizes.split(",") if s]
    forms = [s for s in args.forms.split(",") if s]
    py = sys.executable
    choose_peak_source(args.wait4)

    scratch = tempfile.mkdtemp(prefix="zephlo-history-", dir=args.tmp)
    results = {
        "machine": {"nproc": os.cpu_count(), "cpu": cpu_model(), "kernel": platform.release(),
                    "python": platform.python_version()},
        "bench": bench, "repeat": args.repeat, "peak_source": PEAK_SOURCE["via"], "cases": [],
    }
    try:
        root = os.path.join(scratch, "root")
        target = os.path.join(root, LOG_PATH)
        os.makedirs(os.path.dirname(target))
        # What a process costs with nothing to do: the figures' floor.
        base_ours = run_child_floor([bench, os.path.join(scratch, "empty"), "load"])
        base_py = run_child_floor([py, "-c", "import plistlib, os, tempfile, time"])
        results["process_floor_mb"] = {"ours": base_ours, "plistlib": base_py}

        for n in sizes:
            for form in forms:
                master = os.path.join(scratch, "master-%d.%s.plist" % (n, form))
                print("generating %d lines, %s ..." % (n, form), file=sys.stderr, flush=True)
                run_child([py, "-c", GENERATE, master, str(n), form])
                file_mb = os.path.getsize(master) / 1e6
                runs = {k: [] for k in ("ours load", "plistlib load", "ours delete", "plistlib delete")}
                extra = {"ours delete load_seconds": []}
                for r in range(args.repeat):
                    restore(master, target)
                    runs["ours load"].append(measure([bench, root, "load"], n))
                    runs["plistlib load"].append(measure([py, "-c", PEER_LOAD, target], n))
                    restore(master, target)
                    s, mb, f = measure([bench, root, "delete"], n - 1)
                    runs["ours delete"].append((s, mb, f))
                    extra["ours delete load_seconds"].append(float(f["load_seconds"]))
                    if r == 0:
                        check, _ = run_child([py, "-c", VERIFY, target, str(n)])
                        if check.strip() != "ok":
                            raise RuntimeError("ours delete, %d %s: %s" % (n, form, check.strip()))
                    restore(master, target)
                    runs["plistlib delete"].append(measure([py, "-c", PEER_DELETE, target], n - 1))
                    if r == 0:
                        check, _ = run_child([py, "-c", VERIFY, target, str(n)])
                        if check.strip() != "ok":
                            raise RuntimeError("plistlib delete, %d %s: %s" % (n, form, check.strip()))
                    print("  run %d/%d done" % (r + 1, args.repeat), file=sys.stderr, flush=True)
                steps = None
                if args.steps:
                    restore(master, target)
                    text, kib = run_child([bench, root, "steps"])
                    steps = {"text": text, "peak_mb": kib * 1024 / 1e6}
                    print(text, end="", file=sys.stderr)
                os.unlink(master)
                for op in ("load", "delete"):
                    ours = runs["ours " + op]
                    peer = runs["plistlib " + op]
                    case = {
                        "lines": n, "form": form, "op": op, "file_mb": file_mb,
                        "ours_seconds": [x[0] for x in ours], "ours_peak_mb": [x[1] for x in ours],
                        "plistlib_seconds": [x[0] for x in peer],
                        "plistlib_peak_mb": [x[1] for x in peer],
                    }
                    if op == "delete":
                        case["ours_preceding_load_seconds"] = extra["ours delete load_seconds"]
                        if steps:
                            case["ours_steps"] = steps
                    results["cases"].append(case)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print_table(results)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=2)


def run_child_floor(argv):
    # history_bench with no history log loads nothing and exits 1: that is expected here.
    _, kib = run_child(argv, check=False)
    return kib * 1024 / 1e6


def fmt_seconds(s):
    if s < 0.01:
        return "%.2f ms" % (s * 1e3)
    if s < 1:
        return "%.1f ms" % (s * 1e3)
    return "%.2f s" % s


def print_table(results):
    m = results["machine"]
    print("machine: %s cores (nproc), %s, kernel %s, Python %s" %
          (m["nproc"], m["cpu"], m["kernel"], m["python"]))
    fl = results["process_floor_mb"]
    print("median of %d runs; peak = child's ru_maxrss (%s); MB = 10^6 bytes; "
          "an idle process peaks at %.1f MB (ours) / %.1f MB (python3)" %
          (results["repeat"], results["peak_source"], fl["ours"], fl["plistlib"]))
    head = ("lines", "form", "operation", "ours", "plistlib", "ours/plistlib",
            "ours peak MB", "plistlib peak MB", "file MB")
    rows = []
    for c in results["cases"]:
        o = statistics.median(c["ours_seconds"])
        p = statistics.median(c["plistlib_seconds"])
        rows.append(("{:,}".format(c["lines"]), c["form"], c["op"], fmt_seconds(o), fmt_seconds(p),
                     "%.2f" % (o / p) if p > 0 else "-",
                     "%.1f" % statistics.median(c["ours_peak_mb"]),
                     "%.1f" % statistics.median(c["plistlib_peak_mb"]),
                     "%.2f" % c["file_mb"]))
    widths = [max(len(head[i]), *(len(r[i]) for r in rows)) for i in range(len(head))]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |")
    print("|" + "|".join("-" * (w + 1) + ":" if i >= 3 or i == 0 else "-" * (w + 2)
                         for i, w in enumerate(widths)) + "|")
    for r in rows:
        print("| " + " | ".join(v.rjust(w) if i >= 3 or i == 0 else v.ljust(w)
                                for i, (v, w) in enumerate(zip(r, widths))) + " |")
    # Growth: each size's median over the previous size's, against the growth in lines.
    if len({c["lines"] for c in results["cases"]}) < 2:
        return
    print()
    print("growth from one size to the next (time ratio / line ratio):")
    by = {}
    for c in results["cases"]:
        by.setdefault((c["form"], c["op"]), []).append(c)
    for (form, op), cs in by.items():
        parts = []
        for a, b in zip(cs, cs[1:]):
            k = b["lines"] / a["lines"]
            go = statistics.median(b["ours_seconds"]) / statistics.median(a["ours_seconds"])
            gp = statistics.median(b["plistlib_seconds"]) / statistics.median(a["plistlib_seconds"])
            parts.append("%s->%s x%g lines: ours x%.1f, plistlib x%.1f" %
                         ("{:,}".format(a["lines"]), "{:,}".format(b["lines"]), k, go, gp))
        if parts:
            print("  %-6s %-6s %s" % (form, op, "; ".join(parts)))


if __name__ == "__main__":
    main()
