#!/usr/bin/env python3
"""Writes docs/benchmarks.md from the results bench/run_all.sh collected.

usage: report.py OUT_DIR PAGE RUNS REPETITIONS CORES DATE COMMIT CPU
OUT_DIR holds plot_line.json and frame.json (Google Benchmark), and side/
from bench/side_by_side.py (summary.tsv, raw.tsv, latency.tsv, gdi.txt).

The page's own part sits between "<!-- BEGIN native -->" and
"<!-- END native -->"; any other part marked so, or as "<!-- NAME:start -->"
... "<!-- NAME:end -->" (bench/web_bench.py's), is kept as it was.
"""
import json, os, re, statistics, sys
from pathlib import Path
out, page, runs, reps, cores, date, commit, cpu = sys.argv[1:9]

def medians(path, counter, scale):
    result = {}
    runs = json.load(open(path))["benchmarks"]
    for b in runs:
        if b.get("aggregate_name") == "median":
            result[b["name"]] = b[counter] * scale
    if not result:  # one repetition: no aggregates, the run is its own median
        for b in runs:
            result[b["name"] + "_median"] = b[counter] * scale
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
row("CPU idle over the bare sleep loop beside it", "cpu_idle_over_sleep")
row("Xvfb CPU idle, %", "xvfb_idle_pct")
row("Xvfb CPU dragging, %", "xvfb_drag_pct")
fps_idle = row("frames per second, idle", "fps_idle")
fps_drag = row("frames per second, dragging", "fps_drag")
first = row("first frame on screen, ms", "first_frame_ms")
row("share of the last second showing the kept picture", "kept_picture_share")
rss = row("peak RSS, MB", "rss_peak_kb", "rss_peak_all_kb", scale=1 / 1024)
w("")
w("*ours / Wine*: CPU against the program with wineserver, everything else against "
  "the program's process. *CPU idle over the bare sleep loop*: each idle stretch ran "
  "`bench/loop_floor sleep` (a loop that only sleeps 10 ms) at the same time, and "
  "this is the program's CPU over that loop's in the same seconds.")
failed = {}
for r_, program, metric, value in raw:
    if metric == "failed_starts":
        failed[program] = failed.get(program, 0) + 1
if failed:
    w("Starts that failed (no window within a minute; Wine now and then crashes at start), "
      "each costing that one measurement: " +
      ", ".join(f"{p} {n}" for p, n in sorted(failed.items())) + ".")
floor = num(side.get("first_frame_ms", [None] * 5)[4])
wine_first = [float(v) for v in side.get("first_frame_ms", [""] * 7)[6].split()]
fastest_wine = min(wine_first) if wine_first else None
if floor is not None:
    w(f"First frame of the bare Xlib client (floor): {f(floor)} ms (median). Wine's "
      f"starts ranged from {f(fastest_wine)} to {f(max(wine_first))} ms: a warm Wine "
      "shows its first frame in some 0.3–1 s, but in this session many of its starts "
      "waited about 10 s more.")
w("")
w("## Input latency")
w("")
moves = {}
try:
    for line in open(f"{out}/side/latency.tsv"):
        run_, program, ms = line.rstrip("\n").split("\t")
        if run_ != "0":
            moves.setdefault(program, []).append(float(ms))
except OSError:
    pass
def pct(values, p):
    values = sorted(values)
    if not values:
        return None
    k = (len(values) - 1) * p / 100.0
    lo, hi = int(k), min(int(k) + 1, len(values) - 1)
    return values[lo] + (values[hi] - values[lo]) * (k - lo)
w("The left button held at an anchor, the pointer moved (XTest) to a point on a circle "
  "round it that no earlier line reached, at a random moment against the program's "
  "10 ms loop; the time until the screen, polled from the X server (`XGetImage` of "
  "that one pixel), shows the line's end there. *floor*: `bench/latency_floor`, a bare "
  "Xlib client that every 10 ms asks the server for the pointer and draws a point "
  "there, timed the same way: a move waits for the next turn of a 10 ms loop (0–10 ms, "
  "5 ms on average), plus what it takes to ask, draw and poll. All moves of all runs.")
w("")
w("| | moves | median ms | 95th percentile ms | **median / Wine** | median / floor |")
w("|---|---:|---:|---:|---:|---:|")
lat = {k: (pct(v, 50), pct(v, 95), len(v)) for k, v in moves.items()}
for label, key in [("ours", "ours"), ("Wine", "wine"), ("floor (bare 10 ms loop)", "floor")]:
    if key in lat:
        m, p95, n = lat[key]
        vs_wine = m / lat["wine"][0] if "wine" in lat and lat["wine"][0] else None
        vs_floor = m / lat["floor"][0] if "floor" in lat and lat["floor"][0] else None
        w(f"| {label} | {n} | {f(m)} | {f(p95)} | **{f(vs_wine)}** | {f(vs_floor)} |")
w("")
variants = {}
for r_, program, metric, value in raw:
    if r_ != "0" and program not in ("ours", "wine", "floor"):
        variants.setdefault(program, {}).setdefault(metric, []).append(float(value))
if variants:
    w("## Other builds in the same run")
    w("")
    w("Builds given with `--variant`, taking turns with the others in every run "
      "(medians of the runs; latency over all moves)." +
      (" " + os.environ["BENCH_VARIANTS_NOTE"] if os.environ.get("BENCH_VARIANTS_NOTE") else ""))
    w("")
    w("| build | CPU idle % | idle over sleep loop | CPU dragging % | dragging / Wine | "
      "latency median ms | p95 ms | fps idle | fps dragging |")
    w("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    wine_drag = num(side["cpu_drag_pct"][2]) if "cpu_drag_pct" in side else None
    def vmed(d, m):
        return statistics.median(d[m]) if d.get(m) else None
    for name in ["ours"] + sorted(variants):
        d = variants.get(name)
        if d is None:
            d = {}
            for r_, program, metric, value in raw:
                if r_ != "0" and program == "ours":
                    d.setdefault(metric, []).append(float(value))
        drag_ = vmed(d, "cpu_drag_pct")
        w(f"| {name} | {f(vmed(d, 'cpu_idle_pct'))} | {f(vmed(d, 'cpu_idle_over_sleep'))} | "
          f"{f(drag_)} | {f(drag_ / wine_drag if drag_ and wine_drag else None)} | "
          f"{f(pct(moves.get(name, []), 50))} | {f(pct(moves.get(name, []), 95))} | "
          f"{f(vmed(d, 'fps_idle'))} | {f(vmed(d, 'fps_drag'))} |")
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
      f"idle: a bare Xlib client reading its events and the 10 ms sleep, of which the sleep "
      f"alone, 100 times a "
      f"second, is {f(sleep_floor)} %. That leaves "
      f"{f((cpu_idle[2] / 5 - loop_floor) if cpu_idle and cpu_idle[2] else None)} % of a core "
      f"for drawing 100 idle frames a second if ours were to be 5× below Wine; the port "
      + (f"takes {f(cpu_idle[0] - loop_floor)} %." if cpu_idle and cpu_idle[0] > loop_floor
         else f"needs no more: ours idles at {f(cpu_idle[0] if cpu_idle else None)} %, "
              "below that loop, since it reads the connection only when the server sent something."))
over_sleep = num(side.get("cpu_idle_over_sleep", [None] * 5)[1])
if over_sleep is not None:
    w(f"- Idle at most 1.5× a bare loop that only sleeps 10 ms, side by side: "
      f"{f(over_sleep)}× (median of the stretches) — {verdict(over_sleep <= 1.5)}.")
if cpu_drag:
    ours, wine, with_server = cpu_drag
    drag_floor = num(side.get("cpu_drag_pct", [None] * 5)[4])
    w(f"- Dragging at most 1/4 of Wine's program CPU: {f(ours / wine)} of it "
      f"({f(ours)} % against {f(wine)} %) — {verdict(ours / wine <= 0.25)}."
      + (f" The bare loop that asks for the pointer and draws a point every 10 ms "
         f"(`bench/latency_floor`) takes {f(drag_floor)} % while the pointer moves, "
         f"{f(drag_floor / wine)} of Wine's program." if drag_floor else ""))
if "ours" in lat and "wine" in lat:
    (mo, po, _), (mw, pw, _) = lat["ours"], lat["wine"]
    w(f"- Input latency not worse than Wine's: median {f(mo)} ms against {f(mw)} ms, "
      f"95th percentile {f(po)} ms against {f(pw)} ms — {verdict(mo <= mw and po <= pw)}"
      + (f"; the bare 10 ms loop: {f(lat['floor'][0])} ms, {f(lat['floor'][1])} ms."
         if "floor" in lat else "."))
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
  "`build/linux/bench/frame_bench`, `bench/side_by_side.py LINUX_BINARY WINDOWS_EXE "
  "--runs RUNS` (`--help` for the rest).")

# What moved since the page this one replaces: the first figure of every row
# both have, where it changed by more than a tenth.
def first_figures(text):
    figures = {}
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or cells[0] in ("", "---", "measure", "line", "frame", "build"):
            continue
        try:
            figures[cells[0]] = float(cells[1].strip("*"))
        except ValueError:
            continue
    return figures
try:
    previous_page = Path(page).read_text()
except OSError:
    previous_page = ""
old_commit = re.search(r"commit (\w+)", previous_page)
old, new = first_figures(previous_page), first_figures("\n".join(lines))
moved = [(k, old[k], new[k]) for k in new if k in old and old[k] and
         abs(new[k] - old[k]) > 0.1 * abs(old[k])]
if moved:
    w("")
    w(f"## Moved since the last page"
      + (f" (commit {old_commit.group(1)})" if old_commit else ""))
    w("")
    w("Rows of the tables above whose first figure (ours) changed by more than a tenth; "
      "the machine is shared, so a change of one run's absolute time alone means little.")
    w("")
    for k, a, b in moved:
        w(f"- {k}: {f(a)} → {f(b)}")

# Parts of the page that other scripts write are kept, in their order.
MARKED = re.compile(r"^<!-- (?:BEGIN (\S+)|(\S+):start) -->\n.*?"
                    r"^<!-- (?:END \1|\2:end) -->\n?", re.M | re.S)
try:
    before = Path(page).read_text()
except OSError:
    before = ""
others = [m.group(0).rstrip("\n") + "\n" for m in MARKED.finditer(before)
          if m.group(1) != "native"]
text = ("# Benchmarks\n\n<!-- BEGIN native -->\n" + "\n".join(lines) + "\n<!-- END native -->\n"
        + "".join("\n" + o for o in others))
Path(page).write_text(text)
print(f"wrote {page}")
