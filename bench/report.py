#!/usr/bin/env python3
"""Writes docs/benchmarks.md from the results bench/run_all.sh collected.

usage: report.py OUT_DIR PAGE RUNS REPETITIONS CORES DATE COMMIT CPU
OUT_DIR holds plot_line.json and frame.json (Google Benchmark), and side/
from bench/side_by_side.sh (summary.tsv, raw.tsv, gdi.txt).
"""
import json, statistics, sys
out, page, runs, reps, cores, date, commit, cpu = sys.argv[1:9]

def medians(path, counter, scale):
    result = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            result[b["name"]] = b[counter] * scale
    return result

pl = medians(f"{out}/plot_line.json", "per_pixel", 1e9)   # ns per pixel
fr = medians(f"{out}/frame.json", "per_frame", 1e6)       # us per frame
gdi = {}
try:
    for line in open(f"{out}/side/gdi.txt"):
        name, value = line.split()
        gdi[name] = float(value)
except OSError:
    pass
side = {}
for line in list(open(f"{out}/side/summary.tsv"))[1:]:
    cells = line.rstrip("\n").split("\t")
    side[cells[0]] = cells
raw = [l.rstrip("\n").split("\t") for l in open(f"{out}/side/raw.tsv")]

def num(s):
    return float(s) if s not in ("", None) else None

def f(v, digits=3):
    if v is None:
        return "–"
    return f"{v:.{digits}g}" if abs(v) < 1000 else f"{v:.0f}"

cases = ["1px/inside", "1px/outside", "400px/inside", "400px/mostly_outside",
         "4000px/crossing", "4000px/outside"]
lines = []
w = lines.append
w("# Benchmarks")
w("")
w(f"Written by `bench/run_all.sh` on {date}, commit {commit}, on a machine with "
  f"{cores} cores ({cpu}). Medians of {reps} repetitions (Google Benchmark) and of "
  f"{runs} alternating runs per program (side by side). The machine is shared: read "
  "the ratios, which compare runs made side by side, rather than any single time.")
w("")
w("## PlotLine, per pixel")
w("")
w("Through the whole call path (`GetDC`, one `SetPixel` per pixel, `ReleaseDC`), with "
  "the frame's own DC held as in the program. *plain array*: the same integer loop "
  "storing into a plain pixel array, the limit. *call per pixel*: the same loop "
  "making one bare out-of-line call per pixel that clips and stores, the floor of "
  "any pixel call a compiler cannot inline. *Wine GDI*: the same lines into a "
  "real window DC of the Windows build's GDI under Wine, timed with "
  "QueryPerformanceCounter, beside the same plain loop in the same process.")
w("")
w("| line | port ns | plain ns | **port / plain** | call per pixel / plain | Wine GDI ns | "
  "Wine GDI / its plain | port / Wine GDI |")
w("|---|---:|---:|---:|---:|---:|---:|---:|")
ratios = {}
for c in cases:
    port, plain, call = pl.get(f"plot_line/port/{c}_median"), \
        pl.get(f"plot_line/plain_array/{c}_median"), pl.get(f"plot_line/call_per_pixel/{c}_median")
    g, gp = gdi.get(f"plot_line/gdi/{c}"), gdi.get(f"plot_line/plain_array/{c}")
    ratios[c] = (port / plain, call / plain)
    w(f"| {c} | {f(port)} | {f(plain)} | **{f(port / plain)}** | {f(call / plain)} | "
      f"{f(g)} | {f(g / gp if g and gp else None)} | {f(port / g if g else None, 2)} |")
w("")
w("The 1-pixel lines are mostly `GetDC` and `ReleaseDC`: their per-pixel figure is the "
  "cost of a whole `PlotLine` call.")
w("")
w("## One whole frame on the virtual host")
w("")
w("*calls*: the program's own frame loop, one frame per iteration: the empty queue "
  "(`PeekMessageA`), the frame's calls (`GetDC`, `BitBlt` WHITENESS, `GetCursorPos`, "
  "`ScreenToClient`, `PlotLine` with a 400-pixel line, `wsprintfA`, two `TextOutA`, "
  "`ReleaseDC`, which presents into memory) and `Sleep(10)` on the virtual clock; the "
  "line moves every frame as in a drag. *win_main*: the program's own `WinMain` for one virtual "
  "second (100 frames) per iteration, start-up included. *limit*: a memset of the "
  "394 × 375 surface plus the same line into a plain array.")
w("")
w("| frame | µs per frame | limit µs | **frame / limit** |")
w("|---|---:|---:|---:|")
frame_ratio = {}
for kind in ["calls", "win_main"]:
    for state in ["idle", "drag"]:
        v = fr.get(f"frame/{kind}/{state}_median")
        lim = fr.get(f"frame/limit/{state}_median")
        frame_ratio[(kind, state)] = v / lim
        w(f"| {kind} / {state} | {f(v)} | {f(lim)} | **{f(v / lim)}** |")
w("")
w("## Side by side with the Windows build under Wine")
w("")
w("Both on one Xvfb (1024 × 768 × 24) with openbox, taking turns, the order swapped "
  "every run; Wine with one persistent wineserver and a prefix made once, and every "
  "program ended with Esc as a user would. CPU is CPU time per second of wall time "
  "from `/proc/PID/task/*/schedstat`. For Wine the third column adds wineserver, which "
  "holds Wine's message queues and works for the program; Wine's service processes "
  "(a device host among them polls at some 2–3 % of a core on its own) run as much "
  "without the program and are left out. Frames: ours from the port's frame counter "
  "(`SKIVORA_STATS_FILE`), Wine's from a relay trace of `kernel32.Sleep`, the loop's "
  "one sleep per frame; each in runs of their own. First frame: from start until the "
  "window's top (both text lines) first shows the picture it keeps, polled from the "
  "X server (`bench/first_frame`); *floor* is a bare Xlib client mapping a window and "
  "filling the same cells (`bench/first_frame_floor`). Peak RSS: VmHWM; the third "
  "column sums every Wine process of the prefix.")
w("")
w("| measure | ours | Wine (program) | Wine (+ wineserver / all) | **ours / Wine** | "
  "runs: ours | runs: Wine |")
w("|---|---:|---:|---:|---:|---|---|")
def row(label, metric, third=None, scale=1.0, digits=3, against_third=False):
    cells = side.get(metric)
    if not cells:
        return None
    ours, wine = num(cells[1]), num(cells[2])
    other = num(side[third][2]) if third and third in side else None
    base = other if against_third and other else wine
    ratio = ours / base if ours is not None and base else None
    runs_of = lambda s: " ".join(f(float(v) * scale) for v in s.split())
    w(f"| {label} | {f(ours * scale if ours is not None else None, digits)} | "
      f"{f(wine * scale if wine is not None else None, digits)} | "
      f"{f(other * scale if other is not None else None, digits)} | **{f(ratio, 3)}** | "
      f"{runs_of(cells[5])} | {runs_of(cells[6])} |")
    return ours, wine, other
cpu_idle = row("CPU idle, % of a core", "cpu_idle_pct", "cpu_idle_with_server_pct",
               against_third=True)
cpu_drag = row("CPU dragging, % of a core", "cpu_drag_pct", "cpu_drag_with_server_pct",
               against_third=True)
row("Xvfb CPU idle, %", "xvfb_idle_pct")
row("Xvfb CPU dragging, %", "xvfb_drag_pct")
fps_idle = row("frames per second, idle", "fps_idle")
fps_drag = row("frames per second, dragging", "fps_drag")
first = row("first frame on screen, ms", "first_frame_ms")
row("share of the last second showing the kept picture", "kept_picture_share")
rss = row("peak RSS, MB", "rss_peak_kb", "rss_peak_all_kb", scale=1 / 1024)
w("")
w("*ours / Wine*: CPU against the program with wineserver, everything else against "
  "the program's process.")
floor = num(side.get("first_frame_ms", [None] * 5)[4])
wine_first = [float(v) for v in side.get("first_frame_ms", [""] * 7)[6].split()]
fastest_wine = min(wine_first) if wine_first else None
if floor is not None:
    w(f"First frame of the bare Xlib client (floor): {f(floor)} ms (median). Wine's "
      f"starts ranged from {f(fastest_wine)} to {f(max(wine_first))} ms: a warm Wine "
      "shows its first frame in some 0.3–1 s, but in this session many of its starts "
      "waited about 10 s more.")
w("")
w("## Goals")
w("")
def verdict(ok):
    return "met" if ok else "**not met**"
worst_pixel = max(ratios[c][0] for c in cases if not c.startswith("1px"))
worst_call = max(ratios[c][1] for c in cases if not c.startswith("1px"))
w(f"- SetPixel path within 2× of the plain loop per pixel (lines of 400 and 4,000 "
  f"pixels): worst {f(worst_pixel)}× — {verdict(worst_pixel <= 2)}. A bare out-of-line "
  f"call per pixel that only clips and stores already costs up to {f(worst_call)}× the "
  "plain loop: the call itself, which the program's one-call-per-pixel rule fixes, "
  "bounds any port whose SetPixel is not inlined into PlotLine.")
fd = frame_ratio[("calls", "drag")]
w(f"- Whole frame within 3× of memset plus the line: {f(fd)}× (calls, dragging), "
  f"{f(frame_ratio[('win_main', 'drag')])}× (WinMain, dragging) — {verdict(fd <= 3)}.")
loop_floor = num(side.get("cpu_idle_pct", [None] * 5)[4])
sleep_floor = num(side.get("cpu_sleep_only_pct", [None] * 5)[4])
for label, m in [("idle", cpu_idle), ("dragging", cpu_drag)]:
    if m:
        ours, wine, with_server = m
        w(f"- At least 5× less CPU {label}: {f(with_server / ours if with_server else None)}× "
          f"less than Wine's program with wineserver "
          f"({verdict(with_server and with_server / ours >= 5)}), {f(wine / ours)}× less "
          f"than its program process alone ({verdict(wine / ours >= 5)}); 5× would mean "
          f"{f(with_server / 5 if with_server else None)} % of a core for ours.")
if loop_floor is not None:
    w(f"  The frame loop with nothing drawn (`bench/loop_floor`) costs {f(loop_floor)} % "
      f"idle: SDL's event pump and the 10 ms sleep, of which the sleep alone, 100 times a "
      f"second, is {f(sleep_floor)} %. That leaves "
      f"{f((cpu_idle[2] / 5 - loop_floor) if cpu_idle and cpu_idle[2] else None)} % of a core "
      f"for drawing 100 idle frames a second if ours were to be 5× below Wine; the port "
      f"takes {f(cpu_idle[0] - loop_floor if cpu_idle else None)} %.")
if first:
    ours = first[0]
    w(f"- At least 10× faster to the first frame: {f(first[1] / ours)}× against Wine's "
      f"median start, {f(fastest_wine / ours)}× against its fastest — "
      f"{verdict(fastest_wine / ours >= 10)}" + (f"; the bare Xlib client needs {f(floor)} "
      f"ms on this display." if floor else "."))
if rss:
    ours, wine, wall = rss
    w(f"- Lower peak RSS: {f(ours / 1024)} MB against {f(wine / 1024)} MB for Wine's "
      f"program process ({f(wall / 1024 if wall else None)} MB all Wine processes) — "
      f"{verdict(ours < wine)}.")
if fps_idle and fps_drag:
    w(f"- At least 95 frames per second: {f(fps_idle[0])} idle, {f(fps_drag[0])} dragging "
      f"(Wine: {f(fps_idle[1])}, {f(fps_drag[1])}) — "
      f"{verdict(fps_idle[0] >= 95 and fps_drag[0] >= 95)}.")
w("")
w("Reproduce: `bench/run_all.sh [RUNS]`; the parts: `build/linux/bench/plot_line_bench`, "
  "`build/linux/bench/frame_bench`, `bench/side_by_side.sh LINUX_BINARY WINDOWS_EXE [RUNS]`.")
open(page, "w").write("\n".join(lines) + "\n")
print(f"wrote {page}")
