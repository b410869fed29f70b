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
                     min_reader (C, libplist), with a plistlib one-shot as a peer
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
import os
import platform
import re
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
    model = next((l.split(":", 1)[1].strip() for l in lscpu.splitlines()
                  if l.startswith("Model name")), platform.processor() or "unknown")
    source, fstype = (capture(["findmnt", "-n", "-o", "SOURCE,FSTYPE", "-T", "/tmp"]).split() + ["?", "?"])[:2]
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
                        if not re.match(r"(min_time:|repeats:|iterations:|threads:|real_time$|manual_time$)", p))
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
         "-DZEPHLO_BUILD_TESTS=OFF", "-DZEPHLO_BUILD_BENCH=ON"], out_file=os.path.join(args.out, "build.log"))
    run(["cmake", "--build", build_dir, "-j%d" % args.jobs], out_file=os.path.join(args.out, "build.log"))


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
        got = json.loads(run([PYTHON, "-c", PLISTLIB_READ, os.path.join(fixtures, name), "whiteList3",
                              str(loops), str(repeats)]))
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
        "cc_state": [zephlo, "--root", root, "cc", "state"],
        "switch_state": [zephlo, "--root", root, "switch", "state"],
        "plistlib_one_shot": [PYTHON, one_shot, root],
    }
    for argv in commands.values():
        run(argv)
    # hyperfine runs one command to its end before the next, so the runs come in rounds; the
    # median is taken over every run of every round.
    rounds, runs = (1, 50) if args.quick else (5, 60)
    times = {name: [] for name in commands}
    text = []
    for r in range(rounds):
        out = os.path.join(args.out, "whole_process-%d.json" % (r + 1))
        hf = ["hyperfine", "-N", "--style", "basic", "--warmup", "10", "--runs", str(runs),
              "--export-json", out]
        for name, argv in commands.items():
            hf += ["-n", name, " ".join(argv)]
        text.append(run(hf))
        with open(out) as f:
            for result in json.load(f)["results"]:
                times[result["command"]] += result["times"]
    with open(os.path.join(args.out, "whole_process.txt"), "w") as f:
        f.write("\n".join(text))
    return {name: statistics.median(t) for name, t in times.items()}


def history(args):
    out = os.path.join(args.out, "history.json")
    sizes = QUICK_SIZES if args.quick else FULL_SIZES
    run([PYTHON, os.path.join(HERE, "history_compare.py"),
         "--bench", os.path.join(args.build, "bench", "history_bench"),
         "--libplist", os.path.join(args.build, "bench", "history_libplist"),
         "--python", PYTHON, "--sizes", ",".join(map(str, sizes)),
         "--repeat", str(1 if args.quick else 3), "--json", out],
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

    def add(self, row, ours, peer, ratio, goal="", met=None, note=""):
        """ours/peer: display texts; ratio: a number or None; met: True/False/None (no goal)."""
        self.rows.append({"row": row, "ours": ours, "peer": peer,
                          "ratio": None if ratio is None else round(ratio, 3),
                          "goal": goal, "met": met, "note": note})

    def paired_row(self, row, figures, name, floor_name, bound=None):
        """A benchmark that ran in turns with its floor: its time, the floor's, their ratio."""
        ours, floor, ratio = (figures.get(name + k) for k in ("", "#floor", "#x"))
        if ours is None or floor is None or ratio is None:
            self.add(row, fmt_time(ours), floor_name, None, "≤ %gx" % bound if bound else "", None,
                     "not measured")
            return
        self.add(row, fmt_time(ours), "%s %s" % (floor_name, fmt_time(floor)), ratio,
                 "≤ %gx" % bound if bound else "", None if bound is None else ratio <= bound)

    def ratio_row(self, row, ours_s, peer_name, peer_s, bound=None, scale=1.0, note=""):
        """ours against peer (times peer scaled by `scale`); goal: ratio <= bound."""
        if ours_s is None or peer_s is None:
            self.add(row, fmt_time(ours_s), peer_name + " " + fmt_time(peer_s), None,
                     "≤ %gx" % bound if bound else "", None, note or "not measured")
            return
        ratio = ours_s / (peer_s * scale)
        peer_text = "%s %s" % (peer_name, fmt_time(peer_s * scale))
        self.add(row, fmt_time(ours_s), peer_text, ratio, "≤ %gx" % bound if bound else "",
                 None if bound is None else ratio <= bound, note)

    def markdown(self):
        head = ["row", "ours", "peer / floor", "ratio", "goal", "met/missed"]
        lines = []
        body = []
        for r in self.rows:
            verdict = "—" if r["met"] is None else ("met" if r["met"] else "**missed**")
            ratio = "—" if r["ratio"] is None else "%.2f" % r["ratio"]
            row = r["row"] + (" (%s)" % r["note"] if r["note"] else "")
            body.append([row, r["ours"], r["peer"], ratio, r["goal"] or "—", verdict])
        widths = [max(len(head[i]), *(len(b[i]) for b in body)) for i in range(len(head))]
        lines.append("| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |")
        lines.append("|" + "|".join(("-" * (w + 1) + ":") if i in (1, 2, 3) else "-" * (w + 2)
                                    for i, w in enumerate(widths)) + "|")
        for b in body:
            lines.append("| " + " | ".join(v.rjust(w) if i in (1, 2, 3) else v.ljust(w)
                                           for i, (v, w) in enumerate(zip(b, widths))) + " |")
        return "\n".join(lines)


def med(values):
    return statistics.median(values) if values else None


def build_table(prefs, prefs_errors, sig, sig_errors, proc, hist, quick):
    t = Table()
    for f in ("Xml", "Binary"):
        form = "XML" if f == "Xml" else "binary"
        t.paired_row("pane read, 37 keys, " + form, prefs, "BM_PaneRead/" + f, "floor", 2)
        t.paired_row("  peer: libplist read + parse + lookup, " + form.lower(), prefs,
                     "BM_LibplistRead/" + f, "floor")
        t.ratio_row("  peer: plistlib load + lookup, " + form.lower(),
                    prefs.get("plistlib_read/" + f.lower()), "floor",
                    prefs.get("BM_PaneRead/%s#floor" % f))
    t.paired_row("root pane fill, 9 getters, in floors", prefs, "BM_RootPaneFill/9", "1 floor", 25)
    t.paired_row("pane write", prefs, "BM_PaneWrite", "durable write", 1.15)
    t.paired_row("  peer: flock'd read-modify-write, libplist", prefs, "BM_LockedRmwPeer",
                 "durable write")

    t.paired_row("signal, 1 observer, post to delivery", sig, "BM_SignalFanOut/1", "datagram", 1.5)
    t.paired_row("  peer: inotify touch", sig, "BM_InotifyOneWay", "datagram")
    if "BM_DbusOneWay" in sig:
        t.paired_row("  peer: D-Bus signal", sig, "BM_DbusOneWay", "datagram")
    else:
        t.add("  peer: D-Bus signal", "-", "-", None, "", None,
              "skipped: " + sig_errors.get("BM_DbusOneWay", "not run"))
    t.paired_row("signal, 8 observers, slowest delivery", sig, "BM_SignalFanOut/8",
                 "8 datagram sends", 2)

    cases = {(c["lines"], c["form"], c["op"]): c for c in hist["cases"]}
    top = max(c["lines"] for c in hist["cases"])
    scale = top / GOAL_LINES
    note = "" if top == GOAL_LINES else "goal scaled down from 1M lines"
    label = "1M" if top == GOAL_LINES else "{:,}".format(top)
    for op, bound in (("load", 0.25), ("delete", 1.0)):
        for form in ("xml", "binary"):
            c = cases.get((top, form, op))
            if not c:
                continue
            ours = med(c["ours_seconds"])
            lib = med(c.get("libplist_seconds", []))
            py = med(c["plistlib_seconds"])
            goal = bound * scale
            t.add("history %s, %s lines, %s" % (op, label, form), fmt_time(ours),
                  "libplist " + fmt_time(lib), ours / lib if lib else None,
                  "≤ %s" % fmt_time(goal), ours <= goal, note)
            t.add("  peer: plistlib", fmt_time(ours), "plistlib " + fmt_time(py),
                  ours / py if py else None)
    for form in ("xml", "binary"):
        c = cases.get((top, form, "load"))
        if not c:
            continue
        extra = med(c["ours_extra_mb"])
        t.add("history load, %s lines, %s: extra memory" % (label, form), "%.0f MB" % extra,
              "file %.0f MB" % c["file_mb"], extra / c["file_mb"], "≤ 2x file",
              extra <= 2 * c["file_mb"])
    # Linear growth: the cost per line at the largest size against the lowest cost per line
    # at any size. Fixed costs make small sizes dearer per line, so a linear cost gives about 1
    # and a quadratic step anywhere gives ten times more for each tenfold of lines.
    def worst_growth(who):
        worst = None
        for (form, op) in {(c["form"], c["op"]) for c in hist["cases"]}:
            per_line = {c["lines"]: med(c[who + "_seconds"]) / c["lines"] for c in hist["cases"]
                        if c["form"] == form and c["op"] == op and c.get(who + "_seconds")}
            if len(per_line) < 2:
                continue
            growth = per_line[max(per_line)] / min(per_line.values())
            if worst is None or growth > worst[0]:
                worst = (growth, form, op)
        return worst
    ours_growth = worst_growth("ours")
    if ours_growth:
        lib_growth = worst_growth("libplist") if "libplist" in hist["contestants"] else None
        sizes = sorted({c["lines"] for c in hist["cases"]})
        t.add("history per-line cost, %s over lowest (%s-%s)" % (short(sizes[-1]),
              short(sizes[0]), short(sizes[-1])), "%.2fx" % ours_growth[0],
              "libplist %.2fx" % lib_growth[0] if lib_growth else "-", None,
              "≤ 1.5x (linear)", ours_growth[0] <= 1.5,
              "worst: %s %s" % (ours_growth[1], ours_growth[2]))

    reader = proc.get("min_reader")
    for name, row in (("cc_state", "zephlo cc state, whole process"),
                      ("switch_state", "zephlo switch state, whole process")):
        t.ratio_row(row, proc.get(name), "min_reader", reader, 2)
    t.ratio_row("  peer: plistlib one-shot", proc.get("plistlib_one_shot"), "min_reader", reader)
    return t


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
    """Two log-log panels, load and delete time against lines, one line per contestant and
    form; the goals at 1M lines as crosses."""
    if not shutil.which("gnuplot"):
        log("no gnuplot: no plot")
        return False
    series = []
    for op in ("load", "delete"):
        for who in hist["contestants"]:
            for form in ("xml", "binary"):
                pts = sorted((c["lines"], med(c[who + "_seconds"])) for c in hist["cases"]
                             if c["op"] == op and c["form"] == form)
                if not pts:
                    continue
                data = os.path.join(scratch, "%s-%s-%s.dat" % (op, who, form))
                with open(data, "w") as f:
                    f.writelines("%d %.6f\n" % p for p in pts)
                series.append((op, who, form, data))
    colour = {"ours": "#1f5fa8", "libplist": "#d0731b", "plistlib": "#3a9a3a"}
    script = [
        'set terminal pngcairo size 1200,520 font "sans,10"',
        'set output "%s"' % png,
        "set multiplot layout 1,2", "set samples 400",
        "set logscale xy", "set grid", 'set xlabel "lines in the history log"',
        'set ylabel "seconds (median)"', "set key left top", "set xrange [700:1400000]",
        'set format x "%.0s%c"', 'set format y "%g"',
    ]
    for op, goal in (("load", 0.25), ("delete", 1.0)):
        values = [med(c[w + "_seconds"]) for c in hist["cases"] if c["op"] == op
                  for w in hist["contestants"]] + [goal]
        script.append('set title "history %s"' % op)
        script.append("set yrange [%g:%g]" % (min(values) / 2, max(values) * 3))
        plots = []
        for (o, who, form, data) in series:
            if o != op:
                continue
            plots.append('"%s" using 1:2 with linespoints lw 2 pt 7 ps 0.7 dt %d lc rgb "%s" title "%s %s"'
                         % (data, 1 if form == "xml" else 2, colour[who], who, form))
        goal_file = os.path.join(scratch, "goal-%s.dat" % op)
        with open(goal_file, "w") as f:
            f.write("%d %g\n" % (GOAL_LINES, goal))
        plots.append('"%s" using 1:2 with points pt 2 ps 2.5 lw 2 lc rgb "#b00000" title "goal (1M lines)"'
                     % goal_file)
        # A line of slope 1 through our XML figure at the largest size: where a cost that is
        # linear all the way down would lie (small sizes sit above it by their fixed costs).
        ours = sorted((c["lines"], med(c["ours_seconds"])) for c in hist["cases"]
                      if c["op"] == op and c["form"] == "xml")
        if ours:
            plots.append('(x >= 1000 && x <= %d ? %g * x / %d : 1/0) with lines dt 3 lw 1.5 '
                         'lc rgb "#555555" title "linear through ours xml at %s"'
                         % (GOAL_LINES, ours[-1][1], ours[-1][0], short(ours[-1][0])))
        script.append("plot " + ", ".join(plots))
    script.append("unset multiplot")
    gp = os.path.join(scratch, "history.gp")
    with open(gp, "w") as f:
        f.write("\n".join(script) + "\n")
    run(["gnuplot", gp])
    return True


# --- main ----------------------------------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--quick", action="store_true",
                    help="one repetition, fewer runs, history only up to 100,000 lines (a minute or "
                         "two after the build)")
    ap.add_argument("--build", default=os.path.join(REPO, "build-release"),
                    help="the Release build directory (default: build-release)")
    ap.add_argument("--skip-build", action="store_true", help="use the build directory as it is")
    ap.add_argument("--jobs", type=int, default=4, help="parallel build jobs (default: 4)")
    ap.add_argument("--repetitions", type=int, default=5,
                    help="Google Benchmark repetitions in a full run; medians are used (default: 5)")
    ap.add_argument("--plot", help="where the history plot goes (default: docs/performance-history.png, "
                                   "or the results directory with --quick)")
    ap.add_argument("--no-install", action="store_true",
                    help="(bench/compare) do not install missing packages")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    args.out = os.path.join(args.build, "bench-results")
    os.makedirs(args.out, exist_ok=True)
    png = os.path.abspath(args.plot) if args.plot else (
        os.path.join(args.out, "performance-history.png") if args.quick
        else os.path.join(REPO, "docs", "performance-history.png"))

    build(args)
    info = machine()
    scratch = tempfile.mkdtemp(prefix="zephlo-compare-")
    try:
        fixtures = os.path.join(scratch, "fixtures")
        prefs, prefs_errors = preferences(args, fixtures)
        sig, sig_errors = signals(args)
        proc = whole_process(args, fixtures, scratch)
        hist = history(args)
        table = build_table(prefs, prefs_errors, sig, sig_errors, proc, hist, args.quick)
        write_history_csv(hist, os.path.join(args.out, "history.csv"))
        plotted = plot_history(hist, png, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    info["load_average_after"] = os.getloadavg()

    results = {"machine": info, "quick": args.quick, "preferences": prefs,
               "preferences_errors": prefs_errors, "signals": sig, "signal_errors": sig_errors,
               "whole_process": proc, "history": hist, "table": table.rows}
    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump(results, f, indent=2, ensure_ascii=False)
    with open(os.path.join(args.out, "summary.csv"), "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=["row", "ours", "peer", "ratio", "goal", "met", "note"])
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
    missed = [r["row"] for r in table.rows if r["met"] is False]
    print("goals met: %d of %d" % (sum(1 for r in table.rows if r["met"]),
                                   sum(1 for r in table.rows if r["met"] is not None)))
    if missed:
        print("missed: " + "; ".join(m.strip() for m in missed))


if __name__ == "__main__":
    main()
