#!/usr/bin/env python3
"""tools/bench's table: the figures of one run from what its parts wrote, each with its goal,
and the figures that miss their goals marked and named.

    report.py OUT EXE_BYTES MINIMAL_BYTES PINNING [--strict]

OUT is the run's folder: trace.txt (the wineserver's request trace), press.txt, network.json,
startup.txt and rss.txt. Prints the table and, as its last line, "figures: key=value ...". With
--strict it exits with status 1 when a figure misses its goal.
"""

import collections
import json
import os
import re
import statistics
import sys

import goals

out, exe_bytes, minimal_bytes, pinning = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
strict = sys.argv[5:] == ["--strict"]

# The request trace: "TTTT: name( args )" for a request of thread TTTT, "TTTT: name() = ..."
# for its reply. A mark is a find_atom request naming "panel-bench:WHAT".
press_requests = collections.Counter()
press_marks = collections.Counter()
start_requests = collections.defaultdict(list)
line_re = re.compile(r"^([0-9a-f]+): (\w+)\((.*)$")
mark_re = re.compile(r'name=L"panel-bench:([^"]+)"')
kind_of = {}            # thread -> the part of a press round it is in
watcher = None          # the start watcher's thread
program = None          # the program whose start is being counted
counting_start = None   # requests of other threads since that start
with open(out + "/trace.txt", encoding="latin-1") as trace:
    for line in trace:
        m = line_re.match(line)
        if not m or m.group(3).startswith(") ="):
            continue
        tid, rest = m.group(1), m.group(3)
        mark = mark_re.search(rest) if m.group(2) == "find_atom" else None
        if mark:
            what = mark.group(1)
            if what.startswith("program="):
                watcher, program = tid, what[len("program="):]
            elif what == "start" and tid == watcher and program:
                counting_start = 0
            elif what == "ready" and tid == watcher:
                if program and counting_start is not None:
                    start_requests[program].append(counting_start)
                program, counting_start = None, None
            else:
                kind_of[tid] = what
                press_marks[what] += 1
            continue
        if counting_start is not None and tid != watcher:
            counting_start += 1
        elif tid in kind_of:
            press_requests[kind_of[tid]] += 1

def per_press(kind):
    return press_requests[kind] / press_marks[kind] if press_marks[kind] else float("nan")

def per_start(name):
    v = start_requests.get(name)
    return statistics.median(v) if v else float("nan")

def kv(line):
    return dict(re.findall(r"(\w+)=(\S+)", line))

press = {}
for line in open(out + "/press.txt"):
    if line.startswith("result "):
        press.update(kv(line))
ratio = float(press["press_median_ns"]) / float(press["bare_median_ns"])

bench = json.load(open(out + "/network.json"))["benchmarks"]
net = next(b for b in bench if b.get("aggregate_name") == "median")
# CPU time: the work is one thread's, and on a shared machine the wall clock also counts the
# turns of other programs.
network_ns = net["cpu_time"] if net["time_unit"] == "ns" else net["cpu_time"] * 1000
allocs = net.get("allocs_per_command", 0)

# Start-up ratios are medians of the ratios within each round, whose starts follow each other
# closely: a change in the machine's load between rounds then moves both sides of a ratio alike.
starts = collections.defaultdict(list)
rounds = collections.defaultdict(dict)
failed_starts = collections.Counter()
for line in open(out + "/startup.txt"):
    if line.startswith("startup "):
        d = kv(line)
        if "failed" in d:
            failed_starts["%s %s" % (d["name"], d["failed"])] += 1
            continue
        starts[d["name"]].append(float(d["ms"]))
        rounds[d["round"]][d["name"]] = float(d["ms"])
sp, sr, sm, sc = (statistics.median(starts[n])
                  for n in ("panel", "reference", "minimal", "minimal_comctl32"))
def round_ratio(over):
    return statistics.median(r["panel"] / r[over] for r in rounds.values()
                             if r.get("panel", -1) > 0 and r.get(over, -1) > 0)
floor_ratio, minimal_ratio = round_ratio("reference"), round_ratio("minimal")

rss = {"panel": [], "reference_panel": [], "minimal_window": [], "minimal_comctl32": []}
idle_ms = None
for line in open(out + "/rss.txt"):
    d = kv(line)
    if line.startswith("rss "):
        rss[d["name"]].append(int(d["kb"]))
    elif line.startswith("idle "):
        idle_ms = int(d["ticks"]) * 1000 // int(d["hz"])
rp, rr, rm, rc = (statistics.median(rss[n])
                  for n in ("panel", "reference_panel", "minimal_window", "minimal_comctl32"))

rows = [
    ("press through the network (median)", "%.1f us" % (float(press["press_median_ns"]) / 1e3),
     "p10 %.1f  p90 %.1f us" % (float(press["press_p10_ns"]) / 1e3, float(press["press_p90_ns"]) / 1e3)),
    ("bare WriteFile + SetWindowTextW (median)", "%.1f us" % (float(press["bare_median_ns"]) / 1e3),
     "p10 %.1f  p90 %.1f us" % (float(press["bare_p10_ns"]) / 1e3, float(press["bare_p90_ns"]) / 1e3)),
    ("release / bare release (medians)", "%.1f / %.1f us" % (
        float(press["release_median_ns"]) / 1e3, float(press["bare_release_median_ns"]) / 1e3),
     "%s samples each" % press["press_samples"]),
    ("wineserver requests press / bare", "%.1f / %.1f" % (per_press("press"), per_press("bare")),
     "release / bare release %.1f / %.1f" % (per_press("release"), per_press("bare_release"))),
    ("press_overhead_ratio", "%.3f" % ratio, "goal <= 1.05"),
    ("network_ns (native core)", "%.1f ns" % network_ns, "goal <= 60; allocations per command %.3f" % allocs),
    ("start to ready panel / reference / minimal", "%.1f / %.1f / %.1f ms" % (sp, sr, sm),
     "medians of %d runs each; minimal with comctl32 %.1f ms" % (len(starts["panel"]), sc)),
    ("wineserver requests to ready", "%.0f / %.0f / %.0f" % (
        per_start("panel"), per_start("reference"), per_start("minimal")),
     "panel / reference / minimal; minimal with comctl32 %.0f" % per_start("minimal_comctl32")),
    ("starts that gave no time", "%d" % sum(failed_starts.values()),
     ", ".join("%s: %d" % kv for kv in sorted(failed_starts.items())) or "none"),
    ("startup_floor_ratio", "%.3f" % floor_ratio, "goal <= 1.05; median of the rounds' ratios"),
    ("startup_ratio", "%.3f" % minimal_ratio, "information: over the minimal one-window program"),
    ("exe_bytes (panel.exe)", "%d" % exe_bytes, "goal <= 114688, aim 98304; minimal program %d" % minimal_bytes),
    ("peak RSS panel / reference / minimal", "%d / %d / %d KiB" % (rp, rr, rm),
     "VmHWM, medians of %d runs each; minimal with comctl32 %d KiB" % (len(rss["panel"]), rc)),
    ("rss_ratio", "%.3f" % (rp / rm), "goal <= 1.10"),
    ("rss_floor_ratio", "%.3f" % (rp / rr), "information: over the reference program"),
    ("rss_comctl32_ratio", "%.3f" % (rc / rm),
     "information: the common controls' start alone, over the minimal program"),
    ("idle_cpu_ms (10 s)", "%d" % idle_ms, "goal 0"),
]
figures = {"press_overhead_ratio": ratio, "network_ns": network_ns,
           "startup_floor_ratio": floor_ratio, "startup_ratio": minimal_ratio,
           "exe_bytes": exe_bytes, "rss_ratio": rp / rm, "rss_floor_ratio": rp / rr,
           "rss_comctl32_ratio": rc / rm, "idle_cpu_ms": idle_ms}
missed = goals.misses(figures)
missed_names = {name for name, _, _ in missed}
# Each row that shows a figure with a goal, by the figure's name at the start of the row.
def row_figure(name):
    return next((f for f in goals.GOALS if name.split()[0] == f), None)
w = max(len(r[0]) for r in rows)
for name, value, note in rows:
    mark = "  " + goals.MARK if row_figure(name) in missed_names else ""
    print("%-*s  %-18s %s%s" % (w, name, value, note, mark))
print("%-*s  %s; load average %.2f %.2f %.2f" % ((w, "machine", pinning) + os.getloadavg()))
for line in goals.report(missed):
    print(line)
print("figures: press_overhead_ratio=%.3f network_ns=%.1f startup_floor_ratio=%.3f startup_ratio=%.3f "
      "exe_bytes=%d rss_ratio=%.3f rss_floor_ratio=%.3f rss_comctl32_ratio=%.3f idle_cpu_ms=%d" % (
          ratio, network_ns, floor_ratio, minimal_ratio, exe_bytes, rp / rm, rp / rr, rc / rm,
          idle_ms))
sys.exit(1 if strict and missed else 0)
