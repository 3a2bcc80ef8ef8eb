#!/usr/bin/env python3
"""Fills the tables of docs/benchmarks.md from the results bench/run_all.sh
collected; the prose around them is the page's own, written by hand.

usage: report.py OUT_DIR PAGE RUNS REPETITIONS CORES DATE COMMIT CPU [MINUTES [BEFORE]]
OUT_DIR holds plot_line.json and frame.json (Google Benchmark), side/ from
bench/side_by_side.py (summary.tsv, raw.tsv, latency.tsv, gdi.txt), and
where they ran, slow/raw.tsv from bench/slow_link.py and web.json from
bench/web_bench.py. BEFORE names the commit whose build ran as "before".

Each table sits between "<!-- BEGIN NAME -->" and "<!-- END NAME -->" on the
page (NAME: run, summary, plot_line, frame, side_by_side, latency, variants,
targets, moved); only those lines are rewritten. A block the page lacks is
added at its end; everything else, bench/web_bench.py's part included, stays
as it was. The tables are written by hand, one line of f-string per row: a
table library would add a dependency and save no code.
"""
import json, os, re, statistics, sys
from pathlib import Path
out, page, runs, reps, cores, date, commit, cpu = sys.argv[1:9]
minutes = sys.argv[9] if len(sys.argv) > 9 else ""
before_rev = sys.argv[10] if len(sys.argv) > 10 else ""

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
blocks = {}


def block(name):
    """A new block's list of lines, to append to."""
    blocks[name] = []
    return blocks[name].append


def verdict(ok):
    return "met" if ok else "not met"


# --- the run -------------------------------------------------------------------
w = block("run")
w(f"Run by `bench/run_all.sh` on {date}, commit {commit}, on a machine with {cores} cores "
  f"({cpu}) shared with other work: medians of {reps} repetitions (Google Benchmark) and of "
  f"{runs} alternating runs per program (side by side)"
  + (f", the build of commit {before_rev} taking turns with ours as *before*" if before_rev
     else "")
  + (f"; the whole run took {minutes} minutes." if minutes else "."))

# --- side by side: read first, the summary needs it ----------------------------


def cells_of(metric):
    cells = side.get(metric)
    if not cells:
        return None
    return num(cells[1]), num(cells[2]), num(cells[4]) if len(cells) > 4 else None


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


lat = {k: (pct(v, 50), pct(v, 95), len(v)) for k, v in moves.items()}

# --- at a glance -----------------------------------------------------------------
# Every figure with its floor: what the least program of its kind costs on
# the same machine in the same run, and the goal each measure has.


def raw_values(path, key_fields):
    """{(key..., metric): [values]} of a raw.tsv, run 0 (the warm-up) left out."""
    found = {}
    try:
        lines = open(path).read().splitlines()
    except OSError:
        return found
    for line in lines:
        cells = line.split("\t")
        if len(cells) != key_fields + 2 or cells[0] in ("0", "run"):
            continue
        found.setdefault(tuple(cells[1:key_fields + 1]), []).append(float(cells[-1]))
    return found


side_raw = raw_values(f"{out}/side/raw.tsv", 2)
slow_raw = raw_values(f"{out}/slow/raw.tsv", 3)
try:
    web = json.load(open(f"{out}/web.json"))
except OSError:
    web = None


def spread(values, scale=1.0):
    """median (lowest–highest)"""
    if not values:
        return "–"
    v = [x * scale for x in values]
    m = statistics.median(v)
    return f(m) if len(v) == 1 else f"{f(m)} ({f(min(v))}–{f(max(v))})"


def med_of(values):
    return statistics.median(values) if values else None


def side_of(program, metric):
    return side_raw.get((program, metric), [])


def paired(program, metric, other, other_metric=None):
    """Ratios run by run of one program's figure over another's."""
    rows = {}
    try:
        lines = open(f"{out}/side/raw.tsv").read().splitlines()
    except OSError:
        lines = []
    for line in lines:
        run_, prog, m, v = line.split("\t")
        if run_ != "0":
            rows[(run_, prog, m)] = float(v)
    runs_ = sorted({r for r, _, _ in rows})
    return [rows[(r, program, metric)] / rows[(r, other, other_metric or metric)]
            for r in runs_ if (r, program, metric) in rows
            and rows.get((r, other, other_metric or metric))]


def goal_row(label, ours, before, wine, floor, ratio, goal, met):
    w(f"| {label} | {ours} | {before} | {wine} | {floor} | {ratio} | {goal} | "
      f"{'met' if met else '**not met**' if met is not None else '–'} |")


w = block("summary")
w("| measure | Skivora | before | the Windows build under Wine | floor | Skivora / floor "
  "| goal | |")
w("|---|---:|---:|---:|---:|---:|---|---|")
idle_ratio = side_of("ours", "cpu_idle_over_xcb")
goal_row("CPU while idle, % of one core", spread(side_of("ours", "cpu_idle_pct")),
         spread(side_of("before", "cpu_idle_pct")),
         spread(side_of("wine", "cpu_idle_with_server_pct")),
         spread(side_of("floor", "cpu_xcb_idle_pct")) + " (bare XCB client)",
         spread(idle_ratio), "≤ 1.1 × floor",
         med_of(idle_ratio) <= 1.1 if idle_ratio else None)
drag_over_wine = paired("ours", "cpu_drag_pct", "wine")
goal_row("CPU while drawing a line, % of one core", spread(side_of("ours", "cpu_drag_pct")),
         spread(side_of("before", "cpu_drag_pct")),
         spread(side_of("wine", "cpu_drag_pct")) + " (program)",
         spread(side_of("floor", "cpu_drag_xcb_pct")) + " (lean XCB drag client)",
         spread(paired("ours", "cpu_drag_pct", "floor", "cpu_drag_xcb_pct")),
         f"≤ 0.22 × Wine's program: {spread(drag_over_wine)}",
         med_of(drag_over_wine) <= 0.22 if drag_over_wine else None)
for metric, label, goal in (("first_frame_bare_ms", "start to first picture, no window manager, ms",
                             2.0),
                            ("first_frame_ms", "start to first picture, openbox, ms", 1.2)):
    ratio = paired("ours", metric, "floor")
    goal_row(label, spread(side_of("ours", metric)), spread(side_of("before", metric)),
             spread(side_of("wine", metric)) if metric == "first_frame_ms" else "–",
             spread(side_of("floor", metric)) + " (bare Xlib client)", spread(ratio),
             f"≤ {goal:g} × floor", med_of(ratio) <= goal if ratio else None)
if "ours" in lat:
    goal_row("mouse move to line on screen, median ms", f(lat["ours"][0]),
             f(lat["before"][0]) if "before" in lat else "–",
             f(lat["wine"][0]) if "wine" in lat else "–",
             f(lat["floor"][0]) + " (bare 10 ms loop)" if "floor" in lat else "–",
             f(lat["ours"][0] / lat["floor"][0]) if "floor" in lat else "–", "–", None)
for link, label, goal in (("lan", "frames a second dragging, 5 ms each way, 10 Mbit/s", 90),
                          ("internet", "frames a second dragging, 25 ms each way, 10 Mbit/s",
                           50)):
    ours = slow_raw.get((link, "ours", "fps"), [])
    if not ours:
        continue
    local = slow_raw.get(("local", "ours", "fps"), [])
    goal_row(label + " (pictures on screen)",
             f"{spread(ours)} ({f(med_of(slow_raw.get((link, 'ours', 'screen_fps'), [])))})",
             spread(slow_raw.get((link, "before", "fps"), [])), "–",
             spread(local) + " (locally)", f(med_of(ours) / med_of(local)) if local else "–",
             f"≥ {goal}", med_of(ours) >= goal)
if web:
    m = web["medians"]
    runs_of = m.get("web", {}).get("drag_cpu_runs", [])
    goal_row("the page's CPU dragging, every Chromium process, % of one core", spread(runs_of),
             spread(m.get("baseline", {}).get("drag_cpu_runs", [])) +
             f" (commit {web['baseline']})", "–",
             spread(m.get("floor", {}).get("drag_cpu_runs", [])) + " (bare page)",
             f(m["web"]["drag_cpu_pct"] / m["floor"]["drag_cpu_pct"]) if "floor" in m else "–",
             "≤ 12.5", m["web"]["drag_cpu_pct"] <= 12.5)
rss_cells = cells_of("rss_peak_kb")
if rss_cells:
    goal_row("memory (peak resident), MB", spread(side_of("ours", "rss_peak_kb"), 1 / 1024),
             spread(side_of("before", "rss_peak_kb"), 1 / 1024),
             spread(side_of("wine", "rss_peak_kb"), 1 / 1024), "–", "–", "–", None)
for label, metric in (("frames per second, idle", "fps_idle"),
                      ("frames per second, drawing", "fps_drag")):
    goal_row(label, spread(side_of("ours", metric)), spread(side_of("before", metric)),
             spread(side_of("wine", metric)), "–", "–", "–", None)

# --- PlotLine ---------------------------------------------------------------------
w = block("plot_line")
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

# --- whole frames -------------------------------------------------------------------
w = block("frame")
w("| frame | µs per frame | limit µs | **frame / limit** |")
w("|---|---:|---:|---:|")
frame_ratio = {}
for kind in ["calls", "win_main"]:
    for state in ["idle", "drag"]:
        v = fr.get(f"frame/{kind}/{state}_median")
        lim = fr.get(f"frame/limit/{state}_median")
        frame_ratio[(kind, state)] = v / lim
        w(f"| {kind} / {state} | {f(v)} | {f(lim)} | **{f(v / lim)}** |")

# --- side by side ---------------------------------------------------------------------
w = block("side_by_side")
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

    def runs_of(s):
        return " ".join(f(float(v) * scale) for v in s.split())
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
row("CPU idle over the bare XCB client beside it", "cpu_idle_over_xcb")
row("Xvfb CPU idle, %", "xvfb_idle_pct")
row("Xvfb CPU dragging, %", "xvfb_drag_pct")
fps_idle = row("frames per second, idle", "fps_idle")
fps_drag = row("frames per second, dragging", "fps_drag")
first = row("first frame on screen, ms", "first_frame_ms")
row("first frame on screen with no window manager, ms", "first_frame_bare_ms")
row("share of the last second showing the kept picture", "kept_picture_share")
rss = row("peak RSS, MB", "rss_peak_kb", "rss_peak_all_kb", scale=1 / 1024)
failed = {}
for r_, program, metric, value in raw:
    if metric == "failed_starts":
        failed[program] = failed.get(program, 0) + 1
floor = num(side.get("first_frame_ms", [None] * 5)[4])
wine_first = [float(v) for v in side.get("first_frame_ms", [""] * 7)[6].split()]
fastest_wine = min(wine_first) if wine_first else None
w("")
w("| | ours | Wine |")
w("|---|---:|---:|")
w(f"| starts that failed (no window within a minute), each costing one measurement | "
  f"{failed.get('ours', 0)} | {failed.get('wine', 0)} |")
ours_first = [float(v) for v in side.get("first_frame_ms", [""] * 7)[5].split()]
w(f"| first frame: fastest start, ms | {f(min(ours_first) if ours_first else None)} "
  f"| {f(fastest_wine)} |")
if floor is not None:
    w(f"| first frame of a bare Xlib client (floor), ms | {f(floor)} | – |")

# --- latency ----------------------------------------------------------------------------
w = block("latency")
w("| | moves | median ms | 95th percentile ms | **median / Wine** | median / floor |")
w("|---|---:|---:|---:|---:|---:|")
for label, key in [("ours", "ours"), ("before", "before"), ("Wine", "wine"),
                   ("floor (bare 10 ms loop)", "floor")]:
    if key in lat:
        m, p95, n = lat[key]
        vs_wine = m / lat["wine"][0] if "wine" in lat and lat["wine"][0] else None
        vs_floor = m / lat["floor"][0] if "floor" in lat and lat["floor"][0] else None
        w(f"| {label} | {n} | {f(m)} | {f(p95)} | **{f(vs_wine)}** | {f(vs_floor)} |")

# --- other builds -------------------------------------------------------------------------
variants = {}
for r_, program, metric, value in raw:
    if r_ != "0" and program not in ("ours", "wine", "floor"):
        variants.setdefault(program, {}).setdefault(metric, []).append(float(value))
w = block("variants")
if not variants:
    w("No other builds in this run (`BENCH_VARIANTS`).")
else:
    if os.environ.get("BENCH_VARIANTS_NOTE"):
        w(os.environ["BENCH_VARIANTS_NOTE"])
        w("")
    w("| build | CPU idle % | idle over sleep loop | idle over XCB client | CPU dragging % | "
      "dragging / Wine | latency median ms | p95 ms | first frame ms, openbox | "
      "first frame ms, no window manager | fps idle | fps dragging |")
    w("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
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
          f"{f(vmed(d, 'cpu_idle_over_xcb'))} | "
          f"{f(drag_)} | {f(drag_ / wine_drag if drag_ and wine_drag else None)} | "
          f"{f(pct(moves.get(name, []), 50))} | {f(pct(moves.get(name, []), 95))} | "
          f"{f(vmed(d, 'first_frame_ms'))} | {f(vmed(d, 'first_frame_bare_ms'))} | "
          f"{f(vmed(d, 'fps_idle'))} | {f(vmed(d, 'fps_drag'))} |")

# --- targets --------------------------------------------------------------------------------
w = block("targets")
w("| target | measured | |")
w("|---|---|---|")
worst_pixel = max(ratios[c][0] for c in cases if not c.startswith("1px"))
worst_call = max(ratios[c][1] for c in cases if not c.startswith("1px"))
w(f"| SetPixel path within 2× of the plain loop per pixel (400 and 4,000 pixel lines) | "
  f"worst {f(worst_pixel)}× (a bare call per pixel: {f(worst_call)}×) | "
  f"{verdict(worst_pixel <= 2)} |")
fd = frame_ratio[("calls", "drag")]
w(f"| whole frame within 3× of memset plus the line | {f(fd)}× (calls), "
  f"{f(frame_ratio[('win_main', 'drag')])}× (WinMain), dragging | {verdict(fd <= 3)} |")
for label, m in [("idle", cpu_idle), ("dragging", cpu_drag)]:
    if m and m[2]:
        ours, wine, with_server = m
        w(f"| at least 5× less CPU {label} than Wine with wineserver | "
          f"{f(with_server / ours)}× | {verdict(with_server / ours >= 5)} |")
over_sleep = num(side.get("cpu_idle_over_sleep", [None] * 5)[1])
if over_sleep is not None:
    w(f"| idle at most 1.5× a bare loop that only sleeps 10 ms | {f(over_sleep)}× | "
      f"{verdict(over_sleep <= 1.5)} |")
if cpu_drag and cpu_drag[1]:
    ours, wine, _ = cpu_drag
    w(f"| dragging at most 1/4 of Wine's program CPU | {f(ours / wine)} | "
      f"{verdict(ours / wine <= 0.25)} |")
if "ours" in lat and "wine" in lat:
    (mo, po, _), (mw, pw, _) = lat["ours"], lat["wine"]
    w(f"| input latency not worse than Wine's (median, 95th percentile) | {f(mo)} / {f(po)} ms "
      f"against {f(mw)} / {f(pw)} ms | {verdict(mo <= mw and po <= pw)} |")
if first and fastest_wine:
    w(f"| at least 10× faster to the first frame than Wine's fastest start | "
      f"{f(fastest_wine / first[0])}× | {verdict(fastest_wine / first[0] >= 10)} |")
if rss and rss[1]:
    w(f"| lower peak RSS than Wine's program | {f(rss[0] / 1024)} against {f(rss[1] / 1024)} MB "
      f"| {verdict(rss[0] < rss[1])} |")
if fps_idle and fps_drag:
    w(f"| at least 95 frames per second | {f(fps_idle[0])} idle, {f(fps_drag[0])} dragging | "
      f"{verdict(fps_idle[0] >= 95 and fps_drag[0] >= 95)} |")

# --- what moved since the page this one replaces -----------------------------------------------
BLOCK = re.compile(r"^<!-- BEGIN (\S+) -->\n(.*?)^<!-- END \1 -->\n?", re.M | re.S)
try:
    before = Path(page).read_text()
except OSError:
    before = ""


def first_figures(text):
    """{row label: first figure} of every table row in the tables that compare runs."""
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


compared = ("plot_line", "frame", "side_by_side")
old_blocks = {m.group(1): m.group(2) for m in BLOCK.finditer(before)}
old = first_figures("".join(old_blocks.get(n, "") for n in compared))
new = first_figures("\n".join("\n".join(blocks[n]) for n in compared))
old_commit = re.search(r"commit (\w+)", old_blocks.get("run", ""))
moved = [(k, old[k], new[k]) for k in new if k in old and old[k] and
         abs(new[k] - old[k]) > 0.1 * abs(old[k])]
w = block("moved")
if not moved:
    w("No figure of ours moved by more than a tenth since the last page.")
else:
    w(f"| row | last page{f' (commit {old_commit.group(1)})' if old_commit else ''} | this run |")
    w("|---|---:|---:|")
    for k, a, b in moved:
        w(f"| {k} | {f(a)} | {f(b)} |")

# --- the page: each block in its place, the rest as it was ------------------------------------


def put(text, name, lines):
    content = "\n".join(lines) + "\n"
    marked = re.compile(rf"^<!-- BEGIN {name} -->\n.*?^<!-- END {name} -->\n?", re.M | re.S)
    replacement = f"<!-- BEGIN {name} -->\n{content}<!-- END {name} -->\n"
    if marked.search(text):
        return marked.sub(lambda _: replacement, text, count=1)
    return (text.rstrip("\n") + "\n\n" if text else "# Benchmarks\n\n") + replacement


text = before
for name, lines in blocks.items():
    text = put(text, name, lines)
Path(page).write_text(text)
print(f"wrote {page}")
