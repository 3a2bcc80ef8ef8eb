#!/usr/bin/python3
"""The browser page beside the page as it was (a baseline commit), a bare
page whose canvas changes every animation frame (bench/web_floor, the
floor) and the Linux build on this machine, in one run: frames per second
the program presents (the page's frame counter; the Linux build's stats
file) and the frames that reach the screen (animation frames in which the
canvas changed), CPU idle and dragging (every process of headless
Chromium; the Linux program and its X server, Xvfb with no window
manager), what the renderer's main thread does while dragging (Chromium's
tracing, as DevTools records a profile), and what the page weighs on the
wire.

Writes its own section of docs/benchmarks.md, between the web-bench markers,
leaving the rest of the file as it is.

usage: bench/web_bench.py [--runs N] [--seconds S] [--baseline REV] [--out docs/benchmarks.md]
                          [--lens]
--lens: instead, the page dragging with its lens hidden beside the same page
with it shown, and at a projector's 1280 x 720 hidden beside presenting, in
its own section (between the lens-bench markers).
Needs build/web (cmake --preset web) and build/linux/skivora (cmake --preset
linux); builds the baseline commit's page into build/web-baseline-REV and
the page without the embedded WebAssembly into build/web-separate.
"""

import argparse
import datetime
import gzip
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "web"))
sys.path.insert(0, str(ROOT / "tests"))

from desktop import cpu  # noqa: E402
from desktop.display import Display  # noqa: E402
from desktop.linux import LinuxLauncher  # noqa: E402
from page_section import write_section  # noqa: E402
from static_server import serving  # noqa: E402

START, END = "<!-- web-bench:start -->", "<!-- web-bench:end -->"
LENS_START, LENS_END = "<!-- lens-bench:start -->", "<!-- lens-bench:end -->"
ANCHOR, CURSOR = (60, 80), (300, 250)
# Today's page before it painted once an animation frame.
BASELINE = "300a0b2"

# Counts the animation frames in which the page changed the canvas, the
# same way for any version of the page.
ON_SCREEN = """
window.benchShown = 0;
let pending = false;
const put = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function () {
  // An animation frame is asked for only when the canvas changed, so an
  // idle page is not kept drawing by the count itself.
  if (!pending) {
    pending = true;
    requestAnimationFrame(() => { window.benchShown++; pending = false; });
  }
  return put.apply(this, arguments);
};
"""


def cpu_seconds(pids):
    """CPU time of each live process of `pids`."""
    times = {}
    for pid in pids:
        t = cpu.cpu_seconds(pid)
        if t is not None:
            times[pid] = t
    return times


def descendants(root):
    children = {}
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                ppid = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError):
                continue
            children.setdefault(ppid, []).append(int(entry.name))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def process_kind(pid):
    """Chromium's --type of a process (renderer, gpu-process, ...), or
    "browser"."""
    try:
        words = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").split()
    except OSError:
        return "gone"
    for word in words:
        if word.startswith(b"--type="):
            return word[len(b"--type="):].decode(errors="replace")
    return "browser"


def measure(sample, seconds):
    """(frames per second, % of a core, % of a core by process kind, frames
    on screen per second) over `seconds`; sample() gives (frames, cpu
    seconds by process, frames on screen)."""
    frames0, cpu0, shown0 = sample()
    t0 = time.monotonic()
    time.sleep(seconds)
    frames1, cpu1, shown1 = sample()
    elapsed = time.monotonic() - t0
    # A process that came meanwhile counts whole; one that went is lost.
    used = {pid: t - cpu0.get(pid, 0) for pid, t in cpu1.items()}
    by_kind = {}
    for pid, t in used.items():
        kind = process_kind(pid)
        by_kind[kind] = by_kind.get(kind, 0) + 100 * t / elapsed
    return ((frames1 - frames0) / elapsed, 100 * sum(used.values()) / elapsed, by_kind,
            (shown1 - shown0) / elapsed)


CHROMIUM_ARGS = ["--headless", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync"] + \
    (["--no-sandbox"] if os.geteuid() == 0 else [])
# Chromium's own tracing, as DevTools records a performance profile.
TRACE = "devtools.timeline,toplevel"


def chromium(trace=None, page_load_strategy=None, size=(800, 700)):
    """(driver, its chromedriver service, the profile folder) of a fresh
    headless Chromium with a profile of its own, in a window of `size`,
    tracing with `trace` not None."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    profile = tempfile.mkdtemp(prefix="skivora-bench-")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    if page_load_strategy:
        options.page_load_strategy = page_load_strategy
    for arg in CHROMIUM_ARGS + [f"--window-size={size[0]},{size[1]}",
                                f"--user-data-dir={profile}"]:
        options.add_argument(arg)
    if trace is not None:
        options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
        options.add_experimental_option("perfLoggingPrefs", {"enableNetwork": False,
                                                             "enablePage": False,
                                                             "traceCategories": TRACE})
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    return webdriver.Chrome(options=options, service=service), service, profile


def counting_chromium(trace, size=(800, 700), viewport=None):
    """chromium() with the page's frames on screen counted, its page
    `viewport` CSS pixels where given (a screen's size)."""
    driver, service, profile = chromium(trace, size=size)
    if viewport:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": viewport[0], "height": viewport[1], "deviceScaleFactor": 1, "mobile": False})
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": ON_SCREEN})
    return driver, service, profile


def web_run(url, seconds, lens=False, seen=None, trace=None, size=(800, 700), viewport=None,
            present=False):
    """The page with its lens hidden (the page itself) or shown, in a window
    of `size` (its page `viewport` CSS pixels, where given), presenting or
    not; `seen` gets the canvas paints and the lens's draws of them. With
    `trace` (a list), dragging is traced and the trace's events of that
    stretch go there."""
    import page as page_module
    driver, service, profile = counting_chromium(trace, size, viewport)
    try:
        page = page_module.Page(driver, url)
        page.open()
        # A page from before the lens has none to hide.
        page.js("if (window.skivoraLens) skivoraLens.show(arguments[0])", lens)
        if present:
            page.js("skivora.present(true)")
        time.sleep(2)  # past the browser's own start-up work

        def sample():
            browser = [p for p in descendants(service.process.pid) if p != service.process.pid]
            return page.frames(), cpu_seconds(browser), page.js("return window.benchShown")

        idle = measure(sample, seconds)
        page.chain().move(*ANCHOR).press().pause().move(*CURSOR).pause().perform()
        time.sleep(0.5)
        began = time.monotonic()
        dragging = measure(sample, seconds)
        ended = time.monotonic()
        page.chain().release().perform()
        if trace is not None:
            trace.extend(traced(driver, began, ended))
        if seen is not None:
            seen.update(page.js("return {paints: skivoraLens.paints, draws: skivoraLens.draws}"))
        return idle, dragging
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def floor_run(url, seconds, trace=None):
    """The floor page (bench/web_floor): a bare page whose canvas changes every
    animation frame, measured as the page is; its idle phase is the same."""
    driver, service, profile = counting_chromium(trace)
    try:
        driver.get(url + "index.html")
        time.sleep(2)

        def sample():
            browser = [p for p in descendants(service.process.pid) if p != service.process.pid]
            frames, shown = driver.execute_script(
                "return [window.benchFrames || 0, window.benchShown || 0]")
            return frames, cpu_seconds(browser), shown

        idle = measure(sample, seconds)
        began = time.monotonic()
        dragging = measure(sample, seconds)
        if trace is not None:
            trace.extend(traced(driver, began, time.monotonic()))
        return idle, dragging
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def traced(driver, began, ended):
    """The trace events Chromium recorded between `began` and `ended`
    (time.monotonic(): the trace's clock is the same CLOCK_MONOTONIC)."""
    import json
    events = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] != "Tracing.dataCollected":
            continue
        e = message["params"]
        if e.get("ph") == "M" or began * 1e6 <= e.get("ts", 0) <= ended * 1e6:
            events.append(e)
    return events


# What the renderer's main thread does, by the trace event a piece of work
# falls under (the first of these it is inside of).
PARTS = [("the program's timers (its frames)", {"TimerFire"}),
         ("animation frame callbacks (the page's paint)", {"FireAnimationFrame"}),
         ("input events", {"EventDispatch"}),
         ("rendering (style, layout, paint, commit)",
          {"UpdateLayoutTree", "Layout", "PrePaint", "Paint", "Layerize", "Commit",
           "UpdateLayer", "IntersectionObserverController::computeIntersections"})]


def main_thread(events, seconds):
    """{part: ms a second} of the renderer's main thread, and in all."""
    threads = {(e["pid"], e["tid"]): e["args"]["name"] for e in events
               if e.get("ph") == "M" and e.get("name") == "thread_name"}
    main = {k for k, v in threads.items() if v == "CrRendererMain"}
    spans = sorted((e for e in events if (e.get("pid"), e.get("tid")) in main
                    and e.get("ph") == "X" and "dur" in e),
                   key=lambda e: (e["ts"], -e["dur"]))
    part_of = {name: label for label, names in PARTS for name in names}
    totals = {label: 0.0 for label, _ in PARTS}
    busy = 0.0
    stack = []  # (end, part already counted above it)
    for e in spans:
        while stack and stack[-1][0] <= e["ts"]:
            stack.pop()
        inside = stack[-1][1] if stack else None
        if not stack:
            busy += e["dur"]
        part = part_of.get(e["name"])
        if part and inside is None:
            totals[part] += e["dur"]
            inside = part
        stack.append((e["ts"] + e["dur"], inside))
    ms = {label: us / 1e3 / seconds for label, us in totals.items()}
    ms["other (the tasks around them)"] = busy / 1e3 / seconds - sum(ms.values())
    return ms, busy / 1e3 / seconds


def linux_run(binary, seconds):
    """The Linux build on the harness's display (Xvfb, no window manager):
    its stats file read with the harness's whole-line check, input through
    XTest, CPU of the program and the X server."""
    with Display(wm=None, size=(1024, 768)) as display:
        program = LinuxLauncher(binary).start(display)
        try:
            time.sleep(1)

            def sample():
                frames = program.frames()
                if frames is None:
                    raise RuntimeError("the Linux build's stats file has no whole line")
                return frames, cpu_seconds([program.pid, display.xvfb.pid]), frames

            program.move(390, 370)
            idle = measure(sample, seconds)
            program.move(*ANCHOR)
            program.press()
            time.sleep(0.2)
            program.move(*CURSOR)
            time.sleep(0.5)
            dragging = measure(sample, seconds)
            program.release()
            return idle, dragging
        finally:
            program.kill()


def page_files(folder):
    listed = folder / "page-files.txt"
    names = (listed.read_text().split() if listed.is_file()
             else ("index.html", "skivora.js", "skivora.wasm"))
    return [folder / name for name in names if (folder / name).is_file()]


def sizes(folder):
    files = page_files(folder)
    raw = sum(f.stat().st_size for f in files)
    packed = sum(len(gzip.compress(f.read_bytes(), 9)) for f in files)
    return raw, packed, [f.name for f in files]


def build_separate(folder):
    subprocess.run(["cmake", "--preset", "web", "-B", str(folder),
                    "-DSKIVORA_WEB_SINGLE_FILE=OFF"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(folder), "-j", "8"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)


def build_baseline(rev):
    """The page of commit `rev`, built from its own tree."""
    folder = ROOT / "build" / f"web-baseline-{rev}"
    if (folder / "skivora.js").is_file():
        return folder
    source = pathlib.Path(tempfile.mkdtemp(prefix="skivora-baseline-"))
    try:
        archive = subprocess.run(["git", "archive", rev], cwd=ROOT, check=True,
                                 capture_output=True).stdout
        subprocess.run(["tar", "-x", "-C", str(source)], input=archive, check=True)
        subprocess.run(["cmake", "--preset", "web", "-B", str(folder)], cwd=source, check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", str(folder), "-j", "8"], cwd=source, check=True,
                       stdout=subprocess.DEVNULL)
    finally:
        shutil.rmtree(source, ignore_errors=True)
    return folder


def kib(n):
    return f"{n / 1024:.0f} KiB"


KINDS = ("web", "baseline", "floor", "linux")
FLOOR = ROOT / "bench" / "web_floor"


def profile_lines(profiles, seconds):
    """The main thread's work a second while dragging, from one traced run
    of each page."""
    names = {"web": "this page", "baseline": "page before", "floor": "bare page"}
    kinds = [k for k in ("web", "baseline", "floor") if k in profiles]
    labels = [label for label, _ in PARTS] + ["other (the tasks around them)"]
    lines = ["", f"What the renderer's main thread does a second while dragging, in ms (one "
             f"run of {seconds:g} s for each page, traced as DevTools records a performance "
             f"profile: Chromium's trace categories `{TRACE}`, each piece of work counted under "
             "the first of these events it lies in; the trace itself costs some time):", "",
             "| | " + " | ".join(names[k] for k in kinds) + " |",
             "|---|" + "---:|" * len(kinds)]
    for label in labels:
        lines.append(f"| {label} | " + " | ".join(f"{profiles[k][0][label]:.3g}"
                                                  for k in kinds) + " |")
    lines.append("| **the main thread busy, in all** | " +
                 " | ".join(f"**{profiles[k][1]:.3g}**" for k in kinds) + " |")
    return lines


def section(results, single, separate, runs, seconds, baseline, profiles=None):
    def med(kind, phase, index):
        return statistics.median(r[phase][index] for r in results[kind])

    def all_of(kind, phase, index):
        return " ".join(f"{r[phase][index]:.3g}" for r in results[kind])

    cpu_model = "unknown CPU"
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            cpu_model = line.split(":", 1)[1].strip()
            break
    chromium = subprocess.run(["chromium", "--version"], capture_output=True,
                              text=True).stdout.strip()
    lines = [
        START,
        "## The browser page beside the page before and the Linux build",
        "",
        f"Written by `bench/web_bench.py` on {datetime.date.today()}, on {os.cpu_count()} cores "
        f"({cpu_model}), {chromium} headless. {runs} rounds of {seconds:g} s per phase, "
        f"the four in turn (the order rotating each round): this page, the page of commit "
        f"`{baseline}`, a bare page whose canvas of the same size changes every animation "
        "frame with no program behind it (`bench/web_floor`: one putImageData of a "
        "320 × 16 strip a frame), and the Linux build. "
        "Medians, every run after them. Frames presented: the page's frame counter "
        "(`skivora.frames`) and the Linux build's stats file (read with the harness's "
        "whole-line check). Frames on screen: animation frames in which the page changed "
        "the canvas (counted the same way for both pages; for the Linux build, its "
        "presented frames). CPU: every process of headless Chromium (browser, renderer, GPU "
        "and utility processes), and the Linux program with its X server (Xvfb, no window "
        "manager, the harness's display), which does the drawing the browser's processes do "
        "for the page; % of one core, from the harness's CPU meter (tests/desktop/cpu.py). "
        f"Dragging: the button held at {ANCHOR}, the cursor still at {CURSOR}, a new colour "
        "every frame.",
        "",
        "| | this page | page before | bare page (floor) | Linux build | this / before | "
        "this / floor | this page runs | page before runs | floor runs | Linux runs |",
        "|---|---:|---:|---:|---:|---:|---:|---|---|---|---|",
    ]
    for phase, label in ((0, "idle"), (1, "dragging")):
        for index, what in ((0, "frames presented per second"), (3, "frames on screen per second"),
                            (1, "CPU, % of a core")):
            web, base, floor, linux = (med(k, phase, index) for k in KINDS)
            # The floor has no program, so no idle and no frames presented.
            floor_shown = phase == 1 and index != 0
            ratio = f"**{web / base:.3g}**" if base else "–"
            over_floor = f"**{web / floor:.3g}**" if floor_shown and floor else "–"
            lines.append(f"| {what}, {label} | {web:.3g} | {base:.3g} | "
                         f"{f'{floor:.3g}' if floor_shown else '–'} | {linux:.3g} | "
                         f"{ratio} | {over_floor} | {all_of('web', phase, index)} | "
                         f"{all_of('baseline', phase, index)} | "
                         f"{all_of('floor', phase, index) if floor_shown else '–'} | "
                         f"{all_of('linux', phase, index)} |")
    for kind, name in (("web", "this page"), ("baseline", "the page before"),
                       ("floor", "the bare page")):
        for phase, label in ((0, "idle"), (1, "dragging")):
            if kind == "floor" and phase == 0:
                continue
            kinds = sorted({k for r in results[kind] for k in r[phase][2]})
            split = {k: statistics.median(r[phase][2].get(k, 0) for r in results[kind])
                     for k in kinds}
            shown = ", ".join(f"{k} {v:.2g} %" for k, v in
                              sorted(split.items(), key=lambda kv: -kv[1]) if v >= 0.05)
            lines.append("")
            lines.append(f"Where {name}'s CPU goes, {label} (medians by Chromium process kind): "
                         f"{shown}.")
    if profiles:
        lines += profile_lines(profiles, seconds)
    lines += [
        "",
        "The renderer runs the program and converts and uploads the changed rectangles; the "
        "GPU process (software-only here, SwiftShader) composites the page for every "
        "animation frame in which the canvas changed.",
        "",
        "What the page transfers (every file it loads; gzip -9 as a server would send it):",
        "",
        "| build | files | uncompressed | gzip |",
        "|---|---|---:|---:|",
        f"| one file (shipped: `SKIVORA_WEB_SINGLE_FILE=ON`) | {', '.join(single[2])} | "
        f"{kib(single[0])} | {kib(single[1])} |",
        f"| separate .wasm | {', '.join(separate[2])} | {kib(separate[0])} | "
        f"{kib(separate[1])} |",
        "",
        "Reproduce: `bench/web_bench.py [--runs N] [--seconds S] [--baseline REV]`.",
        END,
    ]
    return "\n".join(lines) + "\n"


# The lens's runs: (name, lens shown, window size, page viewport,
# presenting), paired as (hidden, shown) at the same size.
PROJECTOR = (1280, 720)
LENS_RUNS = [("hidden", False, (800, 700), None, False), ("shown", True, (800, 700), None, False),
             ("hidden 1280", False, (1280, 900), PROJECTOR, False),
             ("presenting 1280", True, (1280, 900), PROJECTOR, True)]
PAIRS = [("hidden", "shown", "the page's default size, the lens at 8x"),
         ("hidden 1280", "presenting 1280",
          "a 1280 x 720 page, presenting: the lens's picture as large as it allows")]


def lens_section(results, runs, seconds):
    def cpu(name):
        return [r[1][1] for r in results[name]]

    def med(name, index):
        return statistics.median(r[1][index] for r in results[name])

    lines = [
        LENS_START,
        "### The lens",
        "",
        f"Written by `bench/web_bench.py --lens` on {datetime.date.today()}: the page dragging "
        "as above, its lens hidden and shown (following the line's end), each pair in a window "
        f"of one size, {runs} rounds of {seconds:g} s each, the runs of a round in turn (the "
        "order alternating each round, so that the two of a pair always run one after the "
        "other); CPU of every Chromium process, % of one core. shown / hidden is the median of "
        "the rounds' own ratios, which the machine's drift between rounds leaves alone; its "
        "spread is the middle half of them (first to third quartile).",
        "",
        "| | lens hidden | lens shown | shown / hidden | spread | hidden runs | shown runs | "
        "ratio of each round |",
        "|---|---:|---:|---:|---:|---|---|---|",
    ]
    for hidden, shown, what in PAIRS:
        h, s = statistics.median(cpu(hidden)), statistics.median(cpu(shown))
        ratios = [b / a for a, b in zip(cpu(hidden), cpu(shown))]
        low, _, high = statistics.quantiles(ratios, n=4) if len(ratios) > 1 else ratios * 3
        lines += [
            f"| CPU dragging, {what} | {h:.3g} | {s:.3g} | **{statistics.median(ratios):.3g}** | "
            f"{low:.3g}\u2013{high:.3g} | "
            + " ".join(f"{v:.3g}" for v in cpu(hidden)) + " | "
            + " ".join(f"{v:.3g}" for v in cpu(shown)) + " | "
            + " ".join(f"{v:.3g}" for v in ratios) + " |",
            f"| frames presented per second | {med(hidden, 0):.3g} | {med(shown, 0):.3g} "
            "| | | | | |",
            f"| frames on screen per second | {med(hidden, 3):.3g} | {med(shown, 3):.3g} "
            "| | | | | |",
        ]
    lines.append("")
    for _, shown, what in PAIRS:
        paints = sum(r[2]["paints"] for r in results[shown])
        draws = sum(r[2]["draws"] for r in results[shown])
        lines.append(f"At {what.split(',')[0]}, the lens drew {draws} of the {paints} frames "
                     "the canvas showed.")
    lines += [
        "",
        "For each of them it draws its picture again; its marks (the grid, the ideal line, the "
        "numbers) only where they change, so a drag that redraws the same line in a new colour "
        "leaves that canvas alone.",
        "",
        "Reproduce: `bench/web_bench.py --lens [--runs N] [--seconds S]`.",
        LENS_END,
    ]
    return "\n".join(lines) + "\n"


def lens_main(args):
    results = {name: [] for name, *_ in LENS_RUNS}
    with serving(ROOT / "build" / "web" / "site") as url:
        for run in range(args.runs):
            for name, shown, size, viewport, present in (LENS_RUNS if run % 2 == 0
                                                         else LENS_RUNS[::-1]):
                seen = {}
                idle, dragging = web_run(url, args.seconds, lens=shown, seen=seen, size=size,
                                         viewport=viewport, present=present)
                results[name].append((idle, dragging, seen))
                print(f"run {run + 1} lens {name}: dragging "
                      f"{dragging[0]:.1f} fps {dragging[1]:.2f} %", flush=True)
    text = lens_section(results, args.runs, args.seconds)
    write_section(args.out, text, LENS_START, LENS_END)
    print(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--baseline", default=BASELINE,
                        help=f"the commit whose page to compare with (default {BASELINE})")
    parser.add_argument("--out", type=pathlib.Path, default=ROOT / "docs" / "benchmarks.md")
    parser.add_argument("--lens", action="store_true",
                        help="the page with its lens hidden and shown, side by side")
    parser.add_argument("--json", type=pathlib.Path,
                        help="also write the medians here, for bench/report.py")
    args = parser.parse_args()
    if args.lens:
        lens_main(args)
        return

    web_dir, linux = ROOT / "build" / "web", ROOT / "build" / "linux" / "skivora"
    for needed in (web_dir / "index.html", linux):
        if not needed.exists():
            sys.exit(f"{needed} missing: build the web and linux presets first")
    separate_dir = ROOT / "build" / "web-separate"
    build_separate(separate_dir)
    baseline_dir = build_baseline(args.baseline)

    results = {kind: [] for kind in KINDS}
    profiles = {}
    with serving(web_dir) as url, serving(baseline_dir) as baseline_url, \
            serving(FLOOR) as floor_url:
        pages = {"web": url, "baseline": baseline_url, "floor": floor_url}

        def one(kind, trace=None):
            if kind == "linux":
                return linux_run(linux, args.seconds)
            if kind == "floor":
                return floor_run(floor_url, args.seconds, trace)
            return web_run(pages[kind], args.seconds, trace=trace)

        for run in range(args.runs):
            order = KINDS[run % len(KINDS):] + KINDS[:run % len(KINDS)]
            for kind in order:
                for attempt in range(3):
                    try:
                        idle, dragging = one(kind)
                        break
                    except (RuntimeError, AssertionError) as problem:
                        # A shared machine: a display can go away under a run.
                        print(f"run {run + 1} {kind}: {problem}; again", flush=True)
                else:
                    sys.exit(f"{kind} failed three times")
                results[kind].append((idle, dragging))
                print(f"run {run + 1} {kind}: idle {idle[0]:.1f} fps {idle[1]:.2f} %, "
                      f"dragging {dragging[0]:.1f} fps ({dragging[3]:.1f} on screen) "
                      f"{dragging[1]:.2f} %", flush=True)
        # Traced apart from the runs above: the trace costs time of its own.
        for kind in ("web", "baseline", "floor"):
            events = []
            one(kind, trace=events)
            profiles[kind] = main_thread(events, args.seconds)
            print(f"{kind}: main thread busy {profiles[kind][1]:.1f} ms a second", flush=True)
    text = section(results, sizes(web_dir), sizes(separate_dir), args.runs, args.seconds,
                   args.baseline, profiles)
    if args.json:
        import json
        medians = {kind: {f"{phase}_{what}": statistics.median(r[p][i] for r in runs)
                          for p, phase in ((0, "idle"), (1, "drag"))
                          for i, what in ((0, "fps"), (1, "cpu_pct"), (3, "on_screen_fps"))}
                   for kind, runs in results.items()}
        for kind, runs in results.items():
            medians[kind]["drag_cpu_runs"] = [r[1][1] for r in runs]
        args.json.write_text(json.dumps({"medians": medians, "baseline": args.baseline,
                                         "main_thread": {k: v[1] for k, v in profiles.items()}},
                                        indent=1))
    write_section(args.out, text, START, END)
    print(text)


if __name__ == "__main__":
    main()
