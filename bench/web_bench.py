#!/usr/bin/python3
"""The browser page beside the page as it was (a baseline commit) and the
Linux build on this machine, in one run: frames per second the program
presents (the page's frame counter; the Linux build's stats file) and the
frames that reach the screen (animation frames in which the canvas
changed), CPU idle and dragging (every process of headless Chromium; the
Linux program and its X server, Xvfb with no window manager), and what the
page weighs on the wire.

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


def chromium(page_load_strategy=None, size=(800, 700)):
    """Headless Chromium with a profile of its own: (driver, service, profile)."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    profile = tempfile.mkdtemp(prefix="skivora-bench-")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    if page_load_strategy:
        options.page_load_strategy = page_load_strategy
    for arg in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync",
                f"--window-size={size[0]},{size[1]}",
                f"--user-data-dir={profile}"] + (["--no-sandbox"] if os.geteuid() == 0 else []):
        options.add_argument(arg)
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    return webdriver.Chrome(options=options, service=service), service, profile


def web_run(url, seconds, lens=False, seen=None, size=(800, 700), viewport=None, present=False):
    """The page with its lens hidden (the page itself) or shown, in a window
    of `size` (its page `viewport` CSS pixels, where given: a screen's
    size), presenting or not; `seen` gets the canvas paints and the lens's
    draws of them."""
    import page as page_module

    driver, service, profile = chromium(size=size)
    if viewport:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": viewport[0], "height": viewport[1], "deviceScaleFactor": 1, "mobile": False})
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": ON_SCREEN})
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
        dragging = measure(sample, seconds)
        page.chain().release().perform()
        if seen is not None:
            seen.update(page.js("return {paints: skivoraLens.paints, draws: skivoraLens.draws}"))
        return idle, dragging
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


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


KINDS = ("web", "baseline", "linux")


def section(results, single, separate, runs, seconds, baseline):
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
        f"the three in turn (the order rotating each round): this page, the page of commit "
        f"`{baseline}` (before it painted once an animation frame), and the Linux build. "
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
        "| | this page | page before | Linux build | this / before | this page runs | "
        "page before runs | Linux runs |",
        "|---|---:|---:|---:|---:|---|---|---|",
    ]
    for phase, label in ((0, "idle"), (1, "dragging")):
        for index, what in ((0, "frames presented per second"), (3, "frames on screen per second"),
                            (1, "CPU, % of a core")):
            web, base, linux = (med(k, phase, index) for k in KINDS)
            ratio = f"**{web / base:.3g}**" if base else "–"
            lines.append(f"| {what}, {label} | {web:.3g} | {base:.3g} | {linux:.3g} | "
                         f"{ratio} | {all_of('web', phase, index)} | "
                         f"{all_of('baseline', phase, index)} | {all_of('linux', phase, index)} |")
    for kind, name in (("web", "this page"), ("baseline", "the page before")):
        for phase, label in ((0, "idle"), (1, "dragging")):
            kinds = sorted({k for r in results[kind] for k in r[phase][2]})
            split = {k: statistics.median(r[phase][2].get(k, 0) for r in results[kind])
                     for k in kinds}
            shown = ", ".join(f"{k} {v:.2g} %" for k, v in
                              sorted(split.items(), key=lambda kv: -kv[1]) if v >= 0.05)
            lines.append("")
            lines.append(f"Where {name}'s CPU goes, {label} (medians by Chromium process kind): "
                         f"{shown}.")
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


def write_section(path, text, start=START, end=END):
    old = path.read_text() if path.exists() else ""
    if start in old and end in old:
        before, rest = old.split(start, 1)
        after = rest.split(end, 1)[1].lstrip("\n")
        # The sections after it keep their blank line.
        new = before + text + ("\n" if after else "") + after
    else:
        new = old.rstrip("\n") + ("\n\n" if old else "") + text
    path.write_text(new)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--baseline", default=BASELINE,
                        help=f"the commit whose page to compare with (default {BASELINE})")
    parser.add_argument("--out", type=pathlib.Path, default=ROOT / "docs" / "benchmarks.md")
    parser.add_argument("--lens", action="store_true",
                        help="the page with its lens hidden and shown, side by side")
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
    with serving(web_dir) as url, serving(baseline_dir) as baseline_url:
        for run in range(args.runs):
            order = KINDS[run % 3:] + KINDS[:run % 3]
            for kind in order:
                for attempt in range(3):
                    try:
                        if kind == "linux":
                            idle, dragging = linux_run(linux, args.seconds)
                        else:
                            idle, dragging = web_run(url if kind == "web" else baseline_url,
                                                     args.seconds)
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
    text = section(results, sizes(web_dir), sizes(separate_dir), args.runs, args.seconds,
                   args.baseline)
    write_section(args.out, text)
    print(text)


if __name__ == "__main__":
    main()
