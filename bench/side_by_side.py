#!/usr/bin/env python3
"""The real program beside the Windows build under Wine, on one Xvfb with
openbox, in one run: the two take turns, several times each, the order
swapped every run, and the floors run beside them. A second Xvfb with no
window manager holds the first frames without one and the bare XCB client
that idles beside the programs.

usage: bench/side_by_side.py LINUX_BINARY [WINDOWS_EXE] [options]
Without WINDOWS_EXE (or with --no-wine) only ours and the floors run.
Writes raw.tsv (run, program, metric, value), latency.tsv (every move) and
summary.tsv (medians) into --out.

What is measured, per run and program (ours, wine; floor for the floors):
  first_frame_ms     start to the first complete frame on screen (first_frame);
                     for floor, a bare Xlib client (first_frame_floor)
  first_frame_bare_ms the same on a display of its own with no window manager
                     (not Wine)
  kept_picture_share the share of the last second that showed that picture
  cpu_idle_pct       CPU time per wall time, window idle, pointer elsewhere;
                     for floor: loop_floor x11, a bare Xlib client reading
                     its events and sleeping 10 ms
  cpu_sleep_only_pct floor: a loop that only sleeps 10 ms, run at the same
                     time as the program's idle stretch
  cpu_idle_over_sleep the program's idle CPU over that sleep loop's, same stretch
  cpu_xcb_idle_pct   floor: xcb_floor, a bare XCB client polling its connection
                     with a 10 ms timeout, on the display with no window manager,
                     at the same time
  cpu_idle_over_xcb  the program's idle CPU over that client's, same stretch
  cpu_drag_pct       the same while the pointer, button held, goes round an
                     ellipse, a new point every 10 ms (XTest); for floor:
                     latency_floor, asking for the pointer and drawing a
                     point every 10 ms
  cpu_drag_xcb_pct   floor: xcb_floor dragged the same way, marking the pointer
                     from its motion events
  *_with_server_pct  Wine: adds wineserver, which holds its message queues
  xvfb_*_pct         the X server's CPU over the same stretches
  fps_idle, fps_drag frames drawn per second, in runs of their own: ours from
                     the port's counter (SKIVORA_STATS_FILE), Wine from a relay
                     trace of kernel32.Sleep (the loop sleeps once a frame)
  latency_*_ms       button held at an anchor, the pointer moved (XTest) to a
                     point the line did not reach; the time until the screen
                     (XGetImage of that pixel) shows the line's end there.
                     floor: latency_floor, a bare 10 ms loop marking the pointer
  rss_peak_kb        VmHWM of the program's process (*_all_kb: every Wine one)
CPU comes from tests/desktop/cpu.py, the harness's meter (/proc/PID/task/*/schedstat).
"""

import argparse
import math
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests"))
sys.path.insert(0, str(REPO / "bench"))

from Xlib import X  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

import drive  # noqa: E402
from desktop.cpu import Meter  # noqa: E402
from desktop.display import Display, poll  # noqa: E402
from desktop.linux import LinuxLauncher  # noqa: E402
from desktop.program import TITLE, Launcher, Program, StartError  # noqa: E402
from desktop.wine import WineLauncher, WinePrefix  # noqa: E402


def note(*args):
    print("side_by_side:", *args, file=sys.stderr, flush=True)


# --- processes ----------------------------------------------------------------

def peak_kb(*pids):
    total = 0
    for pid in pids:
        try:
            for line in Path(f"/proc/{pid}/status").read_text().splitlines():
                if line.startswith("VmHWM:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


class PidPopen:
    """A process we did not start ourselves (first_frame leaves it running),
    as far as Program needs one."""

    def __init__(self, pid):
        self.pid = pid

    def poll(self):
        try:
            state = Path(f"/proc/{self.pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
        except (OSError, IndexError):
            return 0
        return 0 if state in ("Z", "X") else None

    def wait(self, timeout=None):
        if not poll(lambda: self.poll() is not None, timeout or 1e9, 0.05):
            raise subprocess.TimeoutExpired("pid", timeout)
        return 0

    def kill(self):
        try:
            os.kill(self.pid, 9)
        except OSError:
            pass

    def send_signal(self, sig):
        os.kill(self.pid, sig)


# --- Wine -------------------------------------------------------------------

class WineSide:
    """The harness's Wine prefix, made once for the whole run, with one
    persistent wineserver, so that every start finds Wine warm: the
    comparison is with Wine at its quickest. Adds the relay setting that
    counts the program's frames."""

    def __init__(self, exe, workdir):
        self.exe = Path(exe).resolve()
        self.prefix = WinePrefix(Path(tempfile.mkdtemp(prefix="wine-", dir=workdir)))
        self.wine = self.prefix.loader
        self.workdir = Path(workdir)

    def env(self, display, extra=None):
        return self.prefix.env(display, {**(self.prefix.locale_env() or {}), **(extra or {})})

    def boot(self, display):
        note("making the Wine prefix")
        self.prefix.ready(display)
        reg = self.workdir / "relay.reg"
        reg.write_text('REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Debug]\n'
                       '"RelayInclude"="kernel32.Sleep"\n')
        # Its output kept out of ours (WinePrefix.run takes no streams).
        self.prefix.run(["regedit", str(reg)], display, capture=True)

    def pids(self):
        return self.prefix.pids()

    def server_pids(self):
        return [self.prefix.server_pid] if self.prefix.server_pid else []

    def end(self, display):
        self.prefix.close()

    def launcher(self, trace=False):
        class Traced(WineLauncher):
            def environment(self, display):
                env = super().environment(display)
                return {**env, "WINEDEBUG": "+relay"} if trace else env

        return Traced(self.exe, self.prefix)


# --- the bench --------------------------------------------------------------

ANCHOR = (200, 210)
RADIUS = 130


class Bench:
    def __init__(self, args, display, bare, work):
        self.args, self.display, self.work = args, display, Path(work)
        self.bare = bare  # a display of its own with no window manager
        self.ours = LinuxLauncher(args.linux_binary)
        # Other Linux builds measured the same way, taking turns with ours.
        self.variants = {}
        for variant in args.variant or []:
            name, _, path = variant.partition("=")
            self.variants[name] = LinuxLauncher(path)
        bench_dir = Path(args.first_frame).resolve().parent
        self.first_frame = Path(args.first_frame).resolve()
        self.tools = {name: bench_dir / name for name in
                      ("first_frame_floor", "loop_floor", "latency_floor", "xcb_floor")}
        self.wine = None
        self.raw = open(Path(args.out) / "raw.tsv", "w")
        self.moves = open(Path(args.out) / "latency.tsv", "w")
        self.rng = random.Random(14)

    def record(self, run, program, metric, value):
        if value is not None:
            self.raw.write(f"{run}\t{program}\t{metric}\t{value:.4f}\n")
            self.raw.flush()

    def launcher(self, program, trace=False):
        if program == "wine":
            return self.wine.launcher(trace)
        return self.variants.get(program, self.ours)

    def linux(self, program):
        return program not in ("wine", "floor")

    def start(self, program, trace=False):
        prog = self.launcher(program, trace).start(
            self.display, stats=(self.linux(program) and trace), timeout=60,
            workdir=self.work / f"{program}-{time.monotonic_ns()}")
        self.park_pointer()
        time.sleep(1.5)  # start-up done, frames steady
        return prog

    def park_pointer(self):
        conn = self.display.conn
        xtest.fake_input(conn, X.MotionNotify, x=self.display.size[0] - 20,
                         y=self.display.size[1] - 20)
        conn.sync()

    def stop(self, prog):
        """Ends it as a user would, with Esc (a killed Wine program can hold
        up the next start by seconds), and kills it only if that fails."""
        try:
            prog.release()
        except Exception:
            pass
        if prog.running():
            try:
                prog.activate(5)
                prog.key("Escape")
            except Exception as e:
                note(f"no Esc for pid {prog.pid}: {e}")
            code, _ = prog.wait_exit(5)
            if code is None:
                note(f"pid {prog.pid} did not end on Esc; killed")
        time.sleep(0.5)

    # --- first frame ---

    def one_first_frame(self, program, run):
        self.first_frame_on(self.display, "first_frame_ms", program, run)
        if program != "wine":
            self.first_frame_on(self.bare, "first_frame_bare_ms", program, run)

    def first_frame_on(self, display, metric, program, run):
        if self.linux(program):
            cmd, env = [str(self.launcher(program).binary)], display.env()
        elif program == "wine":
            cmd, env = [self.wine.wine, str(self.wine.exe)], self.wine.env(display)
        else:
            cmd, env = [str(self.tools["first_frame_floor"])], display.env()
        # Ended as a user would where a window manager runs; killed where none does.
        keep = ["--keep"] if program != "floor" and display is self.display else []
        line = subprocess.run([str(self.first_frame), *keep, TITLE, "60", "--", *cmd], env=env,
                              cwd=self.work, capture_output=True, text=True).stdout
        m = re.search(r"pid=(\d+)", line)
        if m and keep:
            popen = PidPopen(int(m.group(1)))
            prog = Program(self.launcher(program), display, popen, self.work, None, self.work)
            try:
                prog.find_window(5)
                self.stop(prog)
            except AssertionError:  # no window: find_window has killed it
                pass
        ms = re.search(r"first_frame_ms=([\d.]+)", line)
        share = re.search(r"kept_share=([\d.]+)", line)
        if ms:
            self.record(run, program, metric, float(ms.group(1)))
        if share and display is self.display:
            self.record(run, program, "kept_picture_share", float(share.group(1)))
        time.sleep(0.5)

    # --- CPU, RSS, latency ---

    def drag(self, prog, seconds):
        return drive.drag(self.display, prog, seconds)

    def latency(self, prog, program, run, moves):
        """Milliseconds from each pointer move to its line end on screen."""
        conn = self.display.conn
        root = conn.screen().root
        cx, cy, _, _ = prog.client_geometry()
        prog.move(*ANCHOR)
        time.sleep(0.1)
        prog.press()
        time.sleep(0.3)
        angle, samples = 0.0, []
        for _ in range(moves):
            # Far enough round that the point is on no earlier line.
            angle += self.rng.uniform(0.3, 0.6)
            x = cx + int(ANCHOR[0] + RADIUS * math.cos(angle))
            y = cy + int(ANCHOR[1] + RADIUS * math.sin(angle))
            # A random phase against the program's 10 ms loop.
            time.sleep(self.rng.uniform(0.0, 0.012))
            t0 = time.monotonic()
            xtest.fake_input(conn, X.MotionNotify, x=x, y=y)
            conn.flush()
            while True:
                pixel = root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF).data[:3]
                elapsed = time.monotonic() - t0
                if pixel != b"\xff\xff\xff" or elapsed > 1.0:
                    break
                time.sleep(0.0002)
            if elapsed <= 1.0:
                samples.append(elapsed * 1000)
                self.moves.write(f"{run}\t{program}\t{elapsed * 1000:.3f}\n")
        prog.release()
        self.moves.flush()
        if samples:
            self.record(run, program, "latency_median_ms", statistics.median(samples))
            self.record(run, program, "latency_p95_ms", percentile(samples, 95))
        return samples

    def one_cpu_rss(self, program, run):
        prog = self.start(program)
        servers = self.wine.server_pids() if program == "wine" else []
        xvfb = [self.display.xvfb.pid]
        stretch = self.args.seconds
        # The floors beside the idle stretch, in the same seconds: the bare
        # sleep loop, and the bare XCB client on the display of its own.
        sleeper = subprocess.Popen([str(self.tools["loop_floor"]), "sleep"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        bare_client = subprocess.Popen([str(self.tools["xcb_floor"])], env=self.bare.env(),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        cpu = Meter(app=[prog.pid], server=servers, x=xvfb, sleep=[sleeper.pid],
                    xcb=[bare_client.pid])
        time.sleep(stretch)
        idle = cpu.percent()
        for floor in (sleeper, bare_client):
            floor.kill()
            floor.wait()
        self.record(run, program, "cpu_idle_pct", idle["app"])
        self.record(run, "floor", "cpu_sleep_only_pct", idle["sleep"])
        self.record(run, "floor", "cpu_xcb_idle_pct", idle["xcb"])
        if idle["sleep"] > 0:
            self.record(run, program, "cpu_idle_over_sleep", idle["app"] / idle["sleep"])
        if idle["xcb"] > 0:
            self.record(run, program, "cpu_idle_over_xcb", idle["app"] / idle["xcb"])
        if program == "wine":
            self.record(run, program, "cpu_idle_with_server_pct", idle["app"] + idle["server"])
        self.record(run, program, "xvfb_idle_pct", idle["x"])
        thread, stop = self.drag(prog, stretch + 1)
        time.sleep(0.7)
        cpu = Meter(app=[prog.pid], server=servers, x=xvfb)
        time.sleep(stretch)
        busy = cpu.percent()
        stop.set()
        thread.join()
        self.record(run, program, "cpu_drag_pct", busy["app"])
        if program == "wine":
            self.record(run, program, "cpu_drag_with_server_pct", busy["app"] + busy["server"])
        self.record(run, program, "xvfb_drag_pct", busy["x"])
        if self.args.moves:
            time.sleep(0.3)
            self.latency(prog, program, run, self.args.moves)
        self.record(run, program, "rss_peak_kb", peak_kb(prog.pid))
        if program == "wine":
            self.record(run, program, "rss_peak_all_kb", peak_kb(*self.wine.pids()))
        self.stop(prog)

    # --- frames per second ---

    def frames_now(self, program, prog):
        """(frames so far, nanoseconds): ours from the port's counter and its
        clock, Wine from the sleeps in the relay log."""
        if self.linux(program):
            line = prog.stats()
            return (line["frames"], line["t_ms"] * 1_000_000) if line else (0, 0)
        text = (prog.workdir / "stderr").read_bytes()
        return text.count(b"Call KERNEL32.Sleep(0000000a)"), time.monotonic_ns()

    def fps_over(self, program, prog):
        n0, t0 = self.frames_now(program, prog)
        time.sleep(self.args.seconds)
        n1, t1 = self.frames_now(program, prog)
        return (n1 - n0) * 1e9 / (t1 - t0) if t1 > t0 else None

    def one_fps(self, program, run):
        prog = self.start(program, trace=True)
        self.record(run, program, "fps_idle", self.fps_over(program, prog))
        thread, stop = self.drag(prog, self.args.seconds + 1)
        time.sleep(0.7)
        self.record(run, program, "fps_drag", self.fps_over(program, prog))
        stop.set()
        thread.join()
        self.stop(prog)

    # --- the floors ---

    def one_floor(self, run):
        loop = subprocess.Popen([str(self.tools["loop_floor"]), "x11"], env=self.display.env(),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.5)
        cpu = Meter(app=[loop.pid])
        time.sleep(self.args.seconds)
        self.record(run, "floor", "cpu_idle_pct", cpu.percent()["app"])
        loop.kill()
        loop.wait()
        # Their CPU dragging, beside the programs' drag: what asking for the
        # pointer and drawing a point every 10 ms costs at the least
        # (latency_floor, which is also timed for latency), and what
        # following the motion events of the drag does on XCB (xcb_floor).
        for tool, metric in (("latency_floor", "cpu_drag_pct"), ("xcb_floor", "cpu_drag_xcb_pct")):
            if not self.tools[tool].exists():
                continue

            class Floor(Launcher):
                def command(_, args, tool=tool):
                    return [str(self.tools[tool])]

            prog = Floor().start(self.display, stats=False,
                                 workdir=self.work / f"floor-{time.monotonic_ns()}")
            time.sleep(0.5)
            thread, stop = self.drag(prog, self.args.seconds + 1)
            time.sleep(0.7)
            cpu = Meter(app=[prog.pid])
            time.sleep(self.args.seconds)
            self.record(run, "floor", metric, cpu.percent()["app"])
            stop.set()
            thread.join()
            if self.args.moves and tool == "latency_floor":
                self.latency(prog, "floor", run, self.args.moves)
            prog.kill()

    def gdi(self, exe, out):
        note("PlotLine on Wine's GDI")
        result = subprocess.run([self.wine.wine, str(Path(exe).resolve())],
                                env=self.wine.env(self.display), cwd=self.work,
                                capture_output=True, text=True)
        Path(out).write_text(result.stdout)

    def guarded(self, part, program, run):
        """One measurement; a start that fails (Wine crashes now and then)
        costs that measurement only, and is counted."""
        try:
            part(program, run)
        except StartError as e:
            note(f"run {run}: {program}: {e}")
            self.record(run, program, "failed_starts", 1.0)

    def run(self):
        programs = ["ours"] + (["wine"] if self.wine else []) + list(self.variants)
        for program in programs:
            note(f"warming up: {program}")
            self.one_first_frame(program, 0)
        for r in range(1, self.args.runs + 1):
            # Alternate who goes first, so that neither always meets a warmer machine.
            order = programs[r % len(programs):] + programs[:r % len(programs)]
            for program in order:
                note(f"run {r}/{self.args.runs}: {program}")
                for part in (self.one_first_frame, self.one_cpu_rss, self.one_fps):
                    self.guarded(part, program, r)
            self.guarded(self.one_first_frame, "floor", r)
            self.guarded(lambda _, run: self.one_floor(run), "floor", r)
        self.raw.close()
        self.moves.close()


def percentile(values, p):
    values = sorted(values)
    if not values:
        return None
    k = (len(values) - 1) * p / 100.0
    lo, hi = math.floor(k), math.ceil(k)
    return values[lo] + (values[hi] - values[lo]) * (k - lo)


def summarise(out):
    """summary.tsv: per metric the medians of ours, Wine and the floor over
    the runs (run 0, the warm-up, left out), latency over every move."""
    values = {}
    order = []
    for line in open(Path(out) / "raw.tsv"):
        run, program, metric, value = line.rstrip("\n").split("\t")
        if run == "0":
            continue
        values.setdefault((program, metric), []).append(float(value))
        if metric not in order:
            order.append(metric)
    moves = {}
    for line in open(Path(out) / "latency.tsv"):
        run, program, ms = line.rstrip("\n").split("\t")
        moves.setdefault(program, []).append(float(ms))
    fmt = lambda v: "" if v is None else f"{v:.4g}"
    med = lambda v: statistics.median(v) if v else None
    with open(Path(out) / "summary.tsv", "w") as f:
        f.write("metric\tours\twine\tours/wine\tfloor\truns_ours\truns_wine\n")
        for metric in order:
            ours, wine = values.get(("ours", metric), []), values.get(("wine", metric), [])
            mo, mw, mf = med(ours), med(wine), med(values.get(("floor", metric), []))
            if metric.startswith("latency_") and moves:
                p = 50 if metric == "latency_median_ms" else 95
                mo, mw, mf = (percentile(moves.get(k, []), p) for k in ("ours", "wine", "floor"))
            ratio = mo / mw if mo is not None and mw else None
            f.write(f"{metric}\t{fmt(mo)}\t{fmt(mw)}\t{fmt(ratio)}\t{fmt(mf)}\t"
                    f"{' '.join(fmt(v) for v in ours)}\t{' '.join(fmt(v) for v in wine)}\n")
    return Path(out) / "summary.tsv"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("linux_binary")
    parser.add_argument("windows_exe", nargs="?")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=4.0,
                        help="length of each measured stretch (default 4)")
    parser.add_argument("--moves", type=int, default=200,
                        help="pointer moves timed per program and run (default 200; 0: none)")
    parser.add_argument("--out", help="where the .tsv files go (default: a temp folder)")
    parser.add_argument("--first-frame", default=str(REPO / "build/linux/bench/first_frame"),
                        help="the first-frame stopwatch; its floors sit beside it")
    parser.add_argument("--gdi-bench", help="plot_line_bench_win.exe, run once under Wine")
    parser.add_argument("--no-wine", action="store_true")
    parser.add_argument("--variant", action="append", metavar="NAME=BINARY",
                        help="another Linux build to take turns with (raw.tsv only)")
    args = parser.parse_args()
    work = Path(tempfile.mkdtemp(prefix="skivora-side-"))
    args.out = args.out or str(work / "out")
    Path(args.out).mkdir(parents=True, exist_ok=True)
    for tool in ("Xvfb", "openbox"):
        if not shutil.which(tool):
            note(f"{tool} is missing (scripts/deps.sh test)")
            return 2
    if not Path(args.first_frame).exists():
        note(f"no first_frame at {args.first_frame} (build the linux preset)")
        return 2
    with Display(wm="openbox", size=(1024, 768), workdir=work / "display") as display, \
            Display(wm=None, size=(1024, 768), workdir=work / "bare") as bare:
        bench = Bench(args, display, bare, work)
        if args.windows_exe and not args.no_wine:
            bench.wine = WineSide(args.windows_exe, work)
            bench.wine.boot(display)
        try:
            if args.gdi_bench and bench.wine:
                bench.gdi(args.gdi_bench, Path(args.out) / "gdi.txt")
            bench.run()
        finally:
            if bench.wine:
                bench.wine.end(display)
    summary = summarise(args.out)
    print(summary.read_text(), end="")
    note(f"raw values: {Path(args.out) / 'raw.tsv'}")
    if not args.out.startswith(str(work)):
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
