#!/usr/bin/python3
"""The browser page beside the Linux build on this machine: frames per second
(the page's frame counter; the Linux build's stats file), CPU idle and
dragging (every process of headless Chromium; the Linux program and its X
server, Xvfb with no window manager), and what the page weighs on the wire.

Writes its own section of docs/benchmarks.md, between the web-bench markers,
leaving the rest of the file as it is.

usage: bench/web_bench.py [--runs N] [--seconds S] [--out docs/benchmarks.md] [--lens]
--lens: instead, the page dragging with its lens hidden beside the same page
with it shown, in its own section (between the lens-bench markers).
Needs build/web (cmake --preset web) and build/linux/skivora (cmake --preset
linux); builds the page without the embedded WebAssembly into
build/web-separate to compare the two ways of shipping it.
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

from static_server import serving  # noqa: E402

START, END = "<!-- web-bench:start -->", "<!-- web-bench:end -->"
LENS_START, LENS_END = "<!-- lens-bench:start -->", "<!-- lens-bench:end -->"
TICKS = os.sysconf("SC_CLK_TCK")
ANCHOR, CURSOR = (60, 80), (300, 250)


def cpu_seconds(pids):
    """CPU time of each live process of `pids`."""
    times = {}
    for pid in pids:
        try:
            fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        times[pid] = (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime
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
    """(frames per second, % of a core, % of a core by process kind) over
    `seconds`; sample() gives (frames, cpu seconds by process)."""
    frames0, cpu0 = sample()
    t0 = time.monotonic()
    time.sleep(seconds)
    frames1, cpu1 = sample()
    elapsed = time.monotonic() - t0
    # A process that came meanwhile counts whole; one that went is lost.
    used = {pid: t - cpu0.get(pid, 0) for pid, t in cpu1.items()}
    by_kind = {}
    for pid, t in used.items():
        kind = process_kind(pid)
        by_kind[kind] = by_kind.get(kind, 0) + 100 * t / elapsed
    return (frames1 - frames0) / elapsed, 100 * sum(used.values()) / elapsed, by_kind


def web_run(url, seconds, lens=False, seen=None):
    """The page with its lens hidden (the page itself) or shown; `seen` gets
    the canvas paints and the lens's draws of them."""
    import page as page_module
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    profile = tempfile.mkdtemp(prefix="skivora-bench-")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for arg in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--window-size=800,700",
                f"--user-data-dir={profile}"] + (["--no-sandbox"] if os.geteuid() == 0 else []):
        options.add_argument(arg)
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    driver = webdriver.Chrome(options=options, service=service)
    try:
        page = page_module.Page(driver, url)
        page.open()
        page.js("skivoraLens.show(arguments[0])", lens)
        time.sleep(2)  # past the browser's own start-up work

        def sample():
            browser = [p for p in descendants(service.process.pid) if p != service.process.pid]
            return page.frames(), cpu_seconds(browser)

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


def start_xvfb():
    read, write = os.pipe()
    # -noreset: else the first xdotool to leave while the program is still
    # connecting starts the server over and drops the program's connection.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                            stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def linux_run(binary, seconds):
    xvfb, name = start_xvfb()
    stats = tempfile.NamedTemporaryFile(prefix="skivora-stats-", delete=False)
    stats.close()
    env = {**os.environ, "DISPLAY": name, "SKIVORA_STATS_FILE": stats.name}
    env.pop("WAYLAND_DISPLAY", None)
    program = subprocess.Popen([str(binary)], env=env)
    try:
        def xdotool(*args):
            return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True,
                                  text=True, timeout=10).stdout

        window = None
        for _ in range(100):
            if program.poll() is not None:
                raise RuntimeError(f"the Linux build exited with {program.returncode}")
            found = subprocess.run(["xdotool", "search", "--name", "Skivora Test 2"], env=env,
                                   capture_output=True, text=True).stdout.split()
            if found:
                window = found[0]
                break
            time.sleep(0.05)
        if window is None:
            raise RuntimeError("the Linux build's window did not appear")
        time.sleep(1)
        geometry = dict(line.strip().split("=") for line in
                        xdotool("getwindowgeometry", "--shell", window).splitlines() if "=" in line)
        ox, oy = int(geometry["X"]), int(geometry["Y"])

        def frames():
            fields = dict(f.split("=") for f in pathlib.Path(stats.name).read_text().split())
            return int(fields["frames"])

        def sample():
            return frames(), cpu_seconds([program.pid, xvfb.pid])

        xdotool("mousemove", str(ox + 390), str(oy + 370))
        idle = measure(sample, seconds)
        xdotool("mousemove", str(ox + ANCHOR[0]), str(oy + ANCHOR[1]), "mousedown", "1")
        time.sleep(0.2)
        xdotool("mousemove", str(ox + CURSOR[0]), str(oy + CURSOR[1]))
        time.sleep(0.5)
        dragging = measure(sample, seconds)
        xdotool("mouseup", "1")
        return idle, dragging
    finally:
        program.terminate()
        program.wait(timeout=10)
        xvfb.terminate()
        xvfb.wait(timeout=10)
        os.unlink(stats.name)


def page_files(folder):
    return [folder / name for name in ("index.html", "skivora.js", "skivora.wasm")
            if (folder / name).is_file()]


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


def kib(n):
    return f"{n / 1024:.0f} KiB"


def section(results, single, separate, runs, seconds):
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
        "## The browser page beside the Linux build",
        "",
        f"Written by `bench/web_bench.py` on {datetime.date.today()}, on {os.cpu_count()} cores "
        f"({cpu_model}), {chromium} headless. {runs} alternating runs of {seconds:g} s per "
        "phase for each build; medians, every run after them. Frames: the page's frame "
        "counter (`skivora.frames`, one per presented frame) and the Linux build's stats file. "
        "CPU: every process of headless Chromium (browser, renderer, GPU and utility "
        "processes), and the Linux program with its X server (Xvfb, no window manager), "
        "which does the drawing the browser's processes do for the page; % of one "
        f"core. Dragging: the button held at {ANCHOR}, the cursor still at {CURSOR}, a new "
        "colour every frame.",
        "",
        "| | web page | Linux build | web / Linux | web runs | Linux runs |",
        "|---|---:|---:|---:|---|---|",
    ]
    for phase, label in ((0, "idle"), (1, "dragging")):
        for index, what in ((0, "frames per second"), (1, "CPU, % of a core")):
            web, linux = med("web", phase, index), med("linux", phase, index)
            ratio = web / linux if linux else float("nan")
            lines.append(f"| {what}, {label} | {web:.3g} | {linux:.3g} | **{ratio:.3g}** | "
                         f"{all_of('web', phase, index)} | {all_of('linux', phase, index)} |")
    for phase, label in ((0, "idle"), (1, "dragging")):
        kinds = sorted({k for r in results["web"] for k in r[phase][2]})
        split = {k: statistics.median(r[phase][2].get(k, 0) for r in results["web"]) for k in kinds}
        shown = ", ".join(f"{k} {v:.2g} %" for k, v in sorted(split.items(), key=lambda kv: -kv[1])
                          if v >= 0.05)
        lines.append("")
        lines.append(f"Where the page's CPU goes, {label} (medians by Chromium process kind; "
                     "the renderer runs the program and draws the canvas, the GPU process, "
                     f"software-only here, composites the page): {shown}.")
    lines += [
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
        f"The embedded WebAssembly (base64) costs {kib(single[0] - separate[0])} more "
        f"uncompressed, {kib(single[1] - separate[1])} more with gzip "
        f"({100 * (single[1] / separate[1] - 1):.0f} %), and lets the page work when opened "
        "from disk, where the browser fetches no separate .wasm.",
        "",
        "Reproduce: `bench/web_bench.py [--runs N] [--seconds S]`.",
        END,
    ]
    return "\n".join(lines) + "\n"


def lens_section(results, runs, seconds):
    def cpu(shown):
        return [r[1][1] for r in results[shown]]

    hidden, shown = statistics.median(cpu(False)), statistics.median(cpu(True))
    fps = {k: statistics.median(r[1][0] for r in results[k]) for k in (False, True)}
    paints = sum(r[2]["paints"] for r in results[True])
    draws = sum(r[2]["draws"] for r in results[True])
    return "\n".join([
        LENS_START,
        "### The lens",
        "",
        f"Written by `bench/web_bench.py --lens` on {datetime.date.today()}: the page dragging "
        "as above, its lens hidden and shown (at its 8x, following the line's end), "
        f"{runs} alternating runs of {seconds:g} s each; CPU of every Chromium process, % of "
        "one core.",
        "",
        "| | lens hidden | lens shown | shown / hidden | hidden runs | shown runs |",
        "|---|---:|---:|---:|---|---|",
        f"| CPU dragging | {hidden:.3g} | {shown:.3g} | **{shown / hidden:.3g}** | "
        + " ".join(f"{v:.3g}" for v in cpu(False)) + " | "
        + " ".join(f"{v:.3g}" for v in cpu(True)) + " |",
        f"| frames per second | {fps[False]:.3g} | {fps[True]:.3g} | | | |",
        "",
        f"With the lens shown it drew {draws} of the {paints} frames the canvas showed.",
        "",
        "Reproduce: `bench/web_bench.py --lens [--runs N] [--seconds S]`.",
        LENS_END,
    ]) + "\n"


def lens_main(args):
    results = {False: [], True: []}
    with serving(ROOT / "build" / "web") as url:
        for run in range(args.runs):
            for shown in (False, True) if run % 2 == 0 else (True, False):
                seen = {}
                idle, dragging = web_run(url, args.seconds, lens=shown, seen=seen)
                results[shown].append((idle, dragging, seen))
                print(f"run {run + 1} lens {'shown' if shown else 'hidden'}: dragging "
                      f"{dragging[0]:.1f} fps {dragging[1]:.2f} %", flush=True)
    text = lens_section(results, args.runs, args.seconds)
    write_section(args.out, text, LENS_START, LENS_END)
    print(text)


def write_section(path, text, start=START, end=END):
    old = path.read_text() if path.exists() else ""
    if start in old and end in old:
        before, rest = old.split(start, 1)
        after = rest.split(end, 1)[1].lstrip("\n")
        new = before + text + after
    else:
        new = old.rstrip("\n") + ("\n\n" if old else "") + text
    path.write_text(new)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=5)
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

    results = {"web": [], "linux": []}
    with serving(web_dir) as url:
        for run in range(args.runs):
            for kind in ("web", "linux") if run % 2 == 0 else ("linux", "web"):
                for attempt in range(3):
                    try:
                        idle, dragging = (web_run(url, args.seconds) if kind == "web"
                                          else linux_run(linux, args.seconds))
                        break
                    except RuntimeError as problem:
                        # A shared machine: a display can go away under a run.
                        print(f"run {run + 1} {kind}: {problem}; again", flush=True)
                else:
                    sys.exit(f"{kind} failed three times")
                results[kind].append((idle, dragging))
                print(f"run {run + 1} {kind}: idle {idle[0]:.1f} fps {idle[1]:.2f} %, "
                      f"dragging {dragging[0]:.1f} fps {dragging[1]:.2f} %", flush=True)
    text = section(results, sizes(web_dir), sizes(separate_dir), args.runs, args.seconds)
    write_section(args.out, text)
    print(text)


if __name__ == "__main__":
    main()
