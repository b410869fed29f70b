#!/usr/bin/env python3
"""The history viewer's load and delete at scale, against libplist and Python's plistlib doing
the same job.

For each size N and each form (XML, binary) a history log of N lines is written with plistlib
under a scratch device root. Then, in separate processes, one measurement per process:

  ours load        history_bench ROOT load    (readDictionary + copy of the "History" array)
  ours delete      history_bench ROOT delete  (updateDictionary removing line N/2; XML out)
  libplist load    history_libplist ROOT load (read, plist_from_memory, walk the array)
  libplist delete  history_libplist ROOT delete (flock, read, parse, remove line N/2,
                   plist_to_xml, bare durable write)
  plistlib load    plistlib.load of the file and the array taken out of it
  plistlib delete  plistlib.load, remove line N/2, plistlib.dump as XML to a temporary file in
                   the same directory, flush, fsync, os.replace, fsync of the directory

Each process times its own operation (interpreter or program start and exit are outside the
clock): the inner step. Beside it, with --zephlo and --floor, the commands as a user runs them,
timed by the driver from spawn to exit (process start, load, output, exit):

  ours list        zephlo --root ROOT history list   (standard output to /dev/null)
  floor count      history_floor count FILE          (read the file, count its <string>s)
  ours delete      zephlo --root ROOT history delete N/2
  floor rewrite    history_floor rewrite FILE        (read the file, write it back durably)

Each command runs in pairs with its floor, the order alternating, and its floor also runs alone
in a block of its own before the pairs: the paired ratio is the median of the pairs' ratios,
the lone one ours over the lone floor's median. Peak memory comes from one more run of each
under GNU time. The driver takes each child's peak resident memory (see run_child). "Extra"
memory is that peak less the peak of the same program doing nothing. The file is put back in
its original form before every delete run, and each contestant's first delete is checked. Medians of
--repeat runs are reported, then each contestant's growth from one size to the next.

Builds nothing: point --bench (and --libplist) at a Release build.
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
import time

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

CONTESTANTS = ("ours", "libplist", "plistlib")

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


def timed(argv, check=True):
    """Runs argv with its output thrown away; returns the wall time from spawn to exit."""
    start = time.perf_counter()
    proc = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if check and proc.returncode != 0:
        raise RuntimeError("%s exited with %d: %s" % (argv, proc.returncode,
                                                      proc.stderr.decode(errors="replace")[-400:]))
    return seconds


def peak_mb(argv):
    """One run of argv under GNU time (or wait4): its peak resident memory in MB."""
    _, kib = run_child(argv)
    return kib * 1024 / 1e6


def whole_commands(args, n, form, master, root, target, file_mb, py):
    """The two commands and their floors as whole processes, paired and alone."""
    rounds = args.command_repeat
    ours_list = [args.zephlo, "--root", root, "history", "list"]
    floor_count = [args.floor, "count", target]
    ours_delete = [args.zephlo, "--root", root, "history", "delete", str(n // 2)]
    floor_rewrite = [args.floor, "rewrite", target]
    out = []

    restore(master, target)
    timed(ours_list)  # the first run installs the deliverables into the root
    for op, ours, floor, fresh in (("list", ours_list, floor_count, False),
                                   ("delete", ours_delete, floor_rewrite, True)):
        def one(argv):
            if fresh:
                restore(master, target)
            return timed(argv)
        lone = [one(floor) for _ in range(rounds)]
        pairs = []
        for r in range(rounds):
            if r % 2 == 0:
                o = one(ours)
                f = one(floor)
            else:
                f = one(floor)
                o = one(ours)
            pairs.append((o, f))
        if fresh:
            restore(master, target)
            timed(ours)
            check, _ = run_child([py, "-c", VERIFY, target, str(n)])
            if check.strip() != "ok":
                raise RuntimeError("zephlo history delete, %d %s: %s" % (n, form, check.strip()))
            restore(master, target)
        ours_peak = peak_mb(ours)
        if fresh:
            restore(master, target)
        floor_peak = peak_mb(floor)
        out.append({"lines": n, "form": form, "op": op, "file_mb": file_mb,
                    "ours_seconds": [p[0] for p in pairs],
                    "floor_paired_seconds": [p[1] for p in pairs],
                    "floor_lone_seconds": lone,
                    "ours_peak_mb": ours_peak, "floor_peak_mb": floor_peak})
        print("  %s whole command: ours %s, floor %s (paired), %s (alone)" %
              (op, fmt_seconds(statistics.median(x[0] for x in pairs)),
               fmt_seconds(statistics.median(x[1] for x in pairs)),
               fmt_seconds(statistics.median(lone))), file=sys.stderr, flush=True)
    restore(master, target)
    return out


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
    lines = [line for line in text.splitlines() if line.strip()]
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
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bench", default=os.path.join(REPO, "build", "bench", "history_bench"),
                    help="the history_bench binary (default: build/bench/history_bench)")
    ap.add_argument("--libplist", default=os.path.join(REPO, "build", "bench", "history_libplist"),
                    help="the libplist peer (default: build/bench/history_libplist); "
                         "'none' leaves it out")
    ap.add_argument("--python", default=sys.executable,
                    help="the python3 whose plistlib is the peer (default: this one)")
    ap.add_argument("--sizes", default="1000,10000,100000,1000000",
                    help="line counts, comma-separated")
    ap.add_argument("--repeat", type=int, default=3,
                    help="runs per measurement; the median is reported")
    ap.add_argument("--forms", default="xml,binary", help="file forms, comma-separated")
    ap.add_argument("--steps", action="store_true",
                    help="also run 'history_bench ROOT steps' once per case (a breakdown of "
                         "delete)")
    ap.add_argument("--tmp", default=None, help="directory for the scratch root (default: /tmp)")
    ap.add_argument("--wait4", action="store_true",
                    help="take peaks from the driver's own wait4 even when GNU time is there")
    ap.add_argument("--zephlo", help="the zephlo host: also time `history list` and `history "
                                     "delete` as whole commands")
    ap.add_argument("--floor", help="history_floor, the whole commands' floors (with --zephlo)")
    ap.add_argument("--command-repeat", type=int, default=7,
                    help="pairs of a whole command and its floor, and lone floor runs (default: 7)")
    ap.add_argument("--json", metavar="FILE", help="save the raw results as JSON")
    args = ap.parse_args()

    bench = os.path.abspath(args.bench)
    if not os.access(bench, os.X_OK):
        sys.exit("history_compare: no history_bench at %s (build it first, in Release)" % bench)
    peer = None if args.libplist == "none" else os.path.abspath(args.libplist)
    if peer and not os.access(peer, os.X_OK):
        sys.exit("history_compare: no history_libplist at %s (build it, or --libplist none)" % peer)
    sizes = [int(s) for s in args.sizes.split(",") if s]
    forms = [s for s in args.forms.split(",") if s]
    py = args.python
    choose_peak_source(args.wait4)

    scratch = tempfile.mkdtemp(prefix="zephlo-history-", dir=args.tmp)
    results = {
        "machine": {"nproc": os.cpu_count(), "cpu": cpu_model(), "kernel": platform.release(),
                    "python": python_version(py)},
        "bench": bench, "libplist": peer, "repeat": args.repeat,
        "peak_source": PEAK_SOURCE["via"], "cases": [], "commands": [],
    }
    if args.zephlo:
        args.zephlo = os.path.abspath(args.zephlo)
        args.floor = os.path.abspath(args.floor or
                                     os.path.join(os.path.dirname(bench), "history_floor"))
    try:
        root = os.path.join(scratch, "root")
        target = os.path.join(root, LOG_PATH)
        os.makedirs(os.path.dirname(target))
        empty = os.path.join(scratch, "empty")

        # How each contestant runs one operation, and what it costs to start and do nothing:
        # the floor that "extra" memory is counted from.
        def argv_of(who, op):
            if who == "plistlib":
                return [py, "-c", PEER_LOAD if op == "load" else PEER_DELETE, target]
            return [bench if who == "ours" else peer, root, op]
        contestants = [c for c in CONTESTANTS if c != "libplist" or peer]
        floors = {"ours": run_child_floor([bench, empty, "load"]),
                  "plistlib": run_child_floor([py, "-c", "import plistlib, os, tempfile, time"])}
        if peer:
            floors["libplist"] = run_child_floor([peer, empty, "load"])
        results["process_floor_mb"] = floors
        results["contestants"] = contestants

        for n in sizes:
            for form in forms:
                master = os.path.join(scratch, "master-%d.%s.plist" % (n, form))
                print("generating %d lines, %s ..." % (n, form), file=sys.stderr, flush=True)
                run_child([py, "-c", GENERATE, master, str(n), form])
                file_mb = os.path.getsize(master) / 1e6
                runs = {(who, op): [] for who in contestants for op in ("load", "delete")}
                preceding_load = []
                for r in range(args.repeat):
                    restore(master, target)
                    for who in contestants:
                        runs[(who, "load")].append(measure(argv_of(who, "load"), n))
                    for who in contestants:
                        restore(master, target)
                        s, mb, f = measure(argv_of(who, "delete"), n - 1)
                        runs[(who, "delete")].append((s, mb, f))
                        if who == "ours":
                            preceding_load.append(float(f["load_seconds"]))
                        if r == 0:
                            check, _ = run_child([py, "-c", VERIFY, target, str(n)])
                            if check.strip() != "ok":
                                raise RuntimeError("%s delete, %d %s: %s" %
                                                   (who, n, form, check.strip()))
                    print("  run %d/%d done" % (r + 1, args.repeat), file=sys.stderr, flush=True)
                steps = None
                if args.steps:
                    restore(master, target)
                    text, kib = run_child([bench, root, "steps"])
                    steps = {"text": text, "peak_mb": kib * 1024 / 1e6}
                    print(text, end="", file=sys.stderr)
                if args.zephlo:
                    results["commands"] += whole_commands(args, n, form, master, root, target,
                                                          file_mb, py)
                os.unlink(master)
                for op in ("load", "delete"):
                    case = {"lines": n, "form": form, "op": op, "file_mb": file_mb}
                    for who in contestants:
                        got = runs[(who, op)]
                        case[who + "_seconds"] = [x[0] for x in got]
                        case[who + "_peak_mb"] = [x[1] for x in got]
                        case[who + "_extra_mb"] = [max(0.0, x[1] - floors[who]) for x in got]
                    if op == "delete":
                        case["ours_preceding_load_seconds"] = preceding_load
                        if steps:
                            case["ours_steps"] = steps
                    results["cases"].append(case)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    results["growth"] = growth(results)
    print_table(results)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=2)


def python_version(py):
    try:
        return subprocess.run([py, "-c", "import platform; print(platform.python_version())"],
                              capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def run_child_floor(argv):
    # With no history log the programs load nothing and exit 1: that is expected here.
    _, kib = run_child(argv, check=False)
    return kib * 1024 / 1e6


def fmt_seconds(s):
    if s < 0.01:
        return "%.2f ms" % (s * 1e3)
    if s < 1:
        return "%.1f ms" % (s * 1e3)
    return "%.2f s" % s


def growth(results):
    """For each contestant, form and operation: from each size to the next, the growth of the
    median time against the growth in lines, and the local exponent k in time ~ lines^k (1 is
    linear, 2 quadratic)."""
    import math
    out = []
    by = {}
    for c in results["cases"]:
        by.setdefault((c["form"], c["op"]), []).append(c)
    for who in results["contestants"]:
        for (form, op), cs in by.items():
            for a, b in zip(cs, cs[1:]):
                k = b["lines"] / a["lines"]
                g = statistics.median(b[who + "_seconds"]) / statistics.median(a[who + "_seconds"])
                out.append({"who": who, "form": form, "op": op, "from": a["lines"],
                            "to": b["lines"], "line_ratio": k, "time_ratio": g,
                            "exponent": math.log(g) / math.log(k) if g > 0 and k > 1 else None})
    return out


def fit_exponent(points):
    """k of the least-squares fit of log(time) = c + k log(lines) over all (lines, seconds)
    points: 1 for a cost linear in lines, below 1 where fixed costs weigh at small sizes, above
    1 when the cost grows faster than the lines. None for fewer than two sizes."""
    import math
    pts = [(math.log(n), math.log(t)) for n, t in points if n > 0 and t > 0]
    if len({x for x, _ in pts}) < 2:
        return None
    mx = sum(x for x, _ in pts) / len(pts)
    my = sum(y for _, y in pts) / len(pts)
    return (sum((x - mx) * (y - my) for x, y in pts) /
            sum((x - mx) ** 2 for x, _ in pts))


def print_table(results):
    m = results["machine"]
    who = results["contestants"]
    print("machine: %s cores (nproc), %s, kernel %s, Python %s" %
          (m["nproc"], m["cpu"], m["kernel"], m["python"]))
    fl = results["process_floor_mb"]
    print("median of %d runs; peak = child's ru_maxrss (%s); extra = peak less an idle run of the "
          "same program (%s); MB = 10^6 bytes" %
          (results["repeat"], results["peak_source"],
           ", ".join("%s %.1f MB" % (w, fl[w]) for w in who)))
    head = ["lines", "form", "operation"] + who + ["%s extra MB" % w for w in who] + ["file MB"]
    rows = []
    for c in results["cases"]:
        rows.append(["{:,}".format(c["lines"]), c["form"], c["op"]] +
                    [fmt_seconds(statistics.median(c[w + "_seconds"])) for w in who] +
                    ["%.1f" % statistics.median(c[w + "_extra_mb"]) for w in who] +
                    ["%.2f" % c["file_mb"]])
    widths = [max(len(head[i]), *(len(r[i]) for r in rows)) for i in range(len(head))]

    def right(i):
        return i >= 3 or i == 0
    print("| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |")
    print("|" + "|".join("-" * (w + 1) + ":" if right(i) else "-" * (w + 2)
                         for i, w in enumerate(widths)) + "|")
    for r in rows:
        print("| " + " | ".join(v.rjust(w) if right(i) else v.ljust(w)
                                for i, (v, w) in enumerate(zip(r, widths))) + " |")
    if results.get("commands"):
        print()
        print("whole commands (spawn to exit), medians; paired = median of the pairs' ratios, "
              "lone = ours over the floor run alone:")
        for c in results["commands"]:
            o = statistics.median(c["ours_seconds"])
            paired = statistics.median(a / b for a, b in zip(c["ours_seconds"],
                                                             c["floor_paired_seconds"]))
            lone = o / statistics.median(c["floor_lone_seconds"])
            print("  %9s %-6s %-6s ours %9s  floor %9s  paired %.2fx  lone %.2fx  peak %.0f MB "
                  "(floor %.0f MB, file %.0f MB)" %
                  ("{:,}".format(c["lines"]), c["form"], c["op"], fmt_seconds(o),
                   fmt_seconds(statistics.median(c["floor_paired_seconds"])), paired, lone,
                   c["ours_peak_mb"], c["floor_peak_mb"], c["file_mb"]))
    if not results["growth"]:
        return
    print()
    print("growth from one size to the next: time ratio for the line ratio (local exponent; 1 is "
          "linear, 2 quadratic):")
    by = {}
    for g in results["growth"]:
        by.setdefault((g["who"], g["form"], g["op"]), []).append(g)
    for (w, form, op), gs in by.items():
        print("  %-8s %-6s %-6s %s" % (w, form, op, "; ".join(
            "%s->%s x%.1f (k %.2f)" % (short(g["from"]), short(g["to"]), g["time_ratio"],
                                       g["exponent"] if g["exponent"] is not None else float("nan"))
            for g in gs)))


def short(n):
    return "%dM" % (n // 1000000) if n >= 1000000 and n % 1000000 == 0 else \
        "%dk" % (n // 1000) if n >= 1000 and n % 1000 == 0 else str(n)


if __name__ == "__main__":
    main()
