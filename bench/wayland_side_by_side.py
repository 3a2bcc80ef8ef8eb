#!/usr/bin/env python3
"""The Wayland host beside the X11 host through XWayland, on one headless
sway, in one run: the two take turns, several times each, the order swapped
every run, with the bare 10 ms sleep loop beside each idle stretch.

usage: bench/wayland_side_by_side.py LINUX_BINARY [--x11-binary BINARY]
       [--x11-env NAME=VALUE ...] [--runs N] [--seconds S] [--out DIR]
       [--docs docs/benchmarks.md]
With --docs, writes its own section of that file between the wayland-bench
markers, leaving the rest as it is.
LINUX_BINARY runs as the Wayland host (SKIVORA_HOST=wayland); the X11 one is
--x11-binary (default the same) with SKIVORA_HOST=x11 and DISPLAY set to
sway's XWayland. Writes raw.tsv (run, program, metric, value) and
summary.tsv (medians) into --out.

Per run and program (wayland, x11):
  cpu_idle_pct        CPU time per wall time, window idle, the pointer resting
                      in its bottom-right corner
  cpu_sleep_only_pct  floor: loop_floor sleep, in the same seconds
  cpu_idle_over_sleep the program's idle CPU over that sleep loop's
  cpu_drag_pct        the same while the pointer, button held, goes round an
                      ellipse, a new point every 10 ms (virtual pointer)
  fps_drag            frames per second during that drag (the port's counter)
  compositor_drag_pct sway's CPU meanwhile (XWayland's added for x11)
  line_pixels_seen    pixels of the line on screen at the end of the drag (a
                      check that the drag drew, not a speed); a stretch that
                      drew none counts as drag_not_drawn, its figures left out
CPU comes from tests/desktop/cpu.py, the harness's meter
(/proc/PID/task/*/schedstat).
"""

import argparse
import datetime
import math
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests"))

from desktop.cpu import Meter  # noqa: E402
from desktop.display import poll  # noqa: E402
from desktop.program import TITLE  # noqa: E402
from desktop.wayland import Sway, WaylandLauncher, _input_client_path  # noqa: E402
from page_section import write_section  # noqa: E402


START, END = "<!-- wayland-bench:start -->", "<!-- wayland-bench:end -->"

ROWS = [
    ("cpu_idle_pct", "CPU idle, % of a core"),
    ("cpu_idle_over_sleep", "CPU idle over the bare sleep loop beside it"),
    ("cpu_drag_pct", "CPU dragging, % of a core"),
    ("fps_drag", "frames per second, dragging"),
    ("compositor_drag_pct", "sway's CPU while it drags, % (XWayland's added for X11)"),
]


def fmt(v):
    return f"{v:.3g}"


def children(pid):
    """pid and every process below it."""
    found = [pid]
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                for child in f.read().split():
                    found += children(int(child))
    except OSError:
        pass
    return found


def stats_frames(path):
    try:
        text = Path(path).read_text()
    except OSError:
        return None
    for field in text.split():
        if field.startswith("frames="):
            return int(field.split("=")[1])
    return None


class Bench:
    def __init__(self, args):
        self.args = args
        self.out = Path(args.out)
        self.out.mkdir(parents=True, exist_ok=True)
        self.raw = open(self.out / "raw.tsv", "w")
        self.raw.write("run\tprogram\tmetric\tvalue\n")
        self.values = {}
        self.floor = Path(args.loop_floor)

    def record(self, run, program, metric, value):
        self.raw.write(f"{run}\t{program}\t{metric}\t{value:.4f}\n")
        self.raw.flush()
        self.values.setdefault((program, metric), []).append(value)

    def start_wayland(self, sway, workdir):
        launcher = WaylandLauncher(self.args.binary)
        app = launcher.start(sway, env={"SKIVORA_HOST": "wayland"}, workdir=workdir)
        return app.pid, app.stats_path, app.window_rect(), app

    def start_x11(self, sway, workdir):
        stats = sway.runtime / "x11-stats"
        env = sway.env({"SKIVORA_HOST": "x11", "DISPLAY": ":0", "SKIVORA_STATS_FILE": str(stats)})
        env.pop("WAYLAND_DISPLAY", None)
        for item in self.args.x11_env:
            name, _, value = item.partition("=")
            env[name] = value
        # XWayland's socket is in sway's own /tmp and network namespace.
        popen = subprocess.Popen(
            ["nsenter", "-t", str(sway.process.pid), "-m", "-n", "--", str(self.args.x11_binary)],
            env=env, stdout=open(workdir / "x11.out", "w"), stderr=subprocess.STDOUT,
            stdin=subprocess.DEVNULL)

        def view():
            for v in sway.views():
                if v.get("name") == TITLE and v.get("shell") == "xwayland":
                    return v
            return None

        v = poll(view, 30, 0.1)
        if v is None:
            popen.kill()
            raise RuntimeError(f"no XWayland window: {(workdir / 'x11.out').read_text()[:300]}")
        poll(lambda: (stats_frames(stats) or 0) > 0, 10, 0.05)
        time.sleep(0.2)
        v = view()
        sway.msg(f"[con_id={v['id']}] focus")
        r, w = v["rect"], v["window_rect"]
        pid = popen.pid
        # The program is nsenter's child.
        kids = poll(lambda: children(popen.pid)[1:], 5, 0.05) or []
        if kids:
            pid = kids[-1]
        rect = (r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"])
        return pid, stats, rect, popen

    def drag(self, sway, rect, seconds):
        """The button held in the window, the pointer going round an ellipse."""
        stop = threading.Event()
        x, y, w, h = rect

        def run():
            cx, cy = x + w // 2, y + h // 2
            sway.send(f"move {cx} {cy + 60}")
            time.sleep(0.3)
            sway.send("press")
            t0 = time.monotonic()
            while not stop.is_set() and time.monotonic() - t0 < seconds:
                a = (time.monotonic() - t0) * 2 * math.pi / 1.5
                px, py = cx + int(150 * math.cos(a)), cy + int(150 * math.sin(a))
                sway.input.stdin.write(f"move {px} {py}\n")
                sway.input.stdin.flush()
                time.sleep(0.01)
            sway.send("release")

        thread = threading.Thread(target=run)
        thread.start()
        return thread, stop

    def one(self, sway, program, run, workdir):
        start = self.start_wayland if program == "wayland" else self.start_x11
        pid, stats, rect, handle = start(sway, workdir)
        try:
            # The pointer rests in the window's corner, still: after a rest
            # outside every window, sway 1.7 (virtual pointer) gave the X11
            # window no press when the pointer came back.
            x, y, w, h = rect
            sway.send(f"move {x + w - 3} {y + h - 3}")
            sleeper = subprocess.Popen([str(self.floor), "sleep"])
            time.sleep(0.5)
            s = Meter(app=[pid], sleep=[sleeper.pid])
            time.sleep(self.args.seconds)
            idle = s.percent()
            sleeper.kill()
            sleeper.wait()
            self.record(run, program, "cpu_idle_pct", idle["app"])
            self.record(run, "floor", "cpu_sleep_only_pct", idle["sleep"])
            if idle["sleep"] > 0:
                self.record(run, program, "cpu_idle_over_sleep", idle["app"] / idle["sleep"])
            thread, stop = self.drag(sway, rect, self.args.seconds + 1.5)
            time.sleep(0.7)
            servers = children(sway.process.pid)
            f0, t0 = stats_frames(stats), time.monotonic()
            s = Meter(app=[pid], compositor=servers)
            time.sleep(self.args.seconds)
            busy = s.percent()
            f1, t1 = stats_frames(stats), time.monotonic()
            # The drag really drew: a line below the text rows.
            x, y, w, h = rect
            shot = sway.grab(x, y + 50, w, h - 50)
            line = sum(1 for i in range(0, len(shot.rgb), 3)
                       if shot.rgb[i:i + 3] not in (b"\xff\xff\xff", b"\0\0\0"))
            self.record(run, program, "line_pixels_seen", line)
            stop.set()
            thread.join()
            # A drag that drew nothing measured something else: left out.
            if line < 50:
                self.record(run, program, "drag_not_drawn", 1)
            else:
                self.record(run, program, "cpu_drag_pct", busy["app"])
                self.record(run, program, "compositor_drag_pct", busy["compositor"])
                if f0 is not None and f1 is not None:
                    self.record(run, program, "fps_drag", (f1 - f0) / (t1 - t0))
        finally:
            handle.kill()
            if isinstance(handle, subprocess.Popen):
                handle.wait()
            time.sleep(0.3)

    def run(self):
        client = _input_client_path(self.args.binary)
        for run in range(self.args.runs):
            workdir = Path(tempfile.mkdtemp(prefix="skivora-wlbench-"))
            sway = Sway(workdir, xwayland=True, input_client=client).start()
            try:
                order = ("wayland", "x11") if run % 2 == 0 else ("x11", "wayland")
                for program in order:
                    self.one(sway, program, run, workdir)
            finally:
                sway.close()
            print(f"run {run + 1}/{self.args.runs} done", file=sys.stderr)
        with open(self.out / "summary.tsv", "w") as f:
            f.write("program\tmetric\tmedian\tmin\tmax\truns\n")
            for (program, metric), values in sorted(self.values.items()):
                f.write(f"{program}\t{metric}\t{statistics.median(values):.3f}\t"
                        f"{min(values):.3f}\t{max(values):.3f}\t{len(values)}\n")
        print((self.out / "summary.tsv").read_text())
        if self.args.docs:
            write_section(self.args.docs, self.section(), START, END)

    def section(self):
        v = self.values

        def med(program, metric):
            values = v.get((program, metric))
            return statistics.median(values) if values else None

        def runs(program, metric):
            return " ".join(fmt(x) for x in v.get((program, metric), []))

        lines = [START, "## Wayland beside X11 through XWayland", "",
                 f"Written by `bench/wayland_side_by_side.py` on "
                 f"{datetime.date.today().isoformat()}, {self.args.runs} runs of "
                 f"{self.args.seconds:g} s a stretch. One headless sway 1.7 per run (pixman "
                 "renderer, one 1024 × 768 output, XWayland on), the two programs taking turns "
                 "in it, the order swapped every run: *Wayland* is the program on its Wayland "
                 f"host, *X11* is `{Path(self.args.x11_binary).name}` with `SKIVORA_HOST=x11`"
                 f"{' and ' + ' '.join(self.args.x11_env) if self.args.x11_env else ''}, its "
                 "X11 host (XCB), through sway's XWayland. "
                 "Idle: pointer elsewhere, `bench/loop_floor sleep` (a loop that only sleeps "
                 "10 ms) running in the same seconds. Dragging: the button held, the pointer "
                 "going round an ellipse in the window, a new point every 10 ms, from the "
                 "virtual pointer of `tests/desktop/wayland_input`. CPU from "
                 "`/proc/PID/task/*/schedstat`; frames from the port's counter "
                 "(`SKIVORA_STATS_FILE`). A dragging stretch whose screen showed no line at its "
                 "end is left out (counted below).", "",
                 "| measure | Wayland | X11 via XWayland | **Wayland / X11** | runs: Wayland | "
                 "runs: X11 |", "|---|---:|---:|---:|---|---|"]
        for metric, name in ROWS:
            a, b = med("wayland", metric), med("x11", metric)
            ratio = f"**{a / b:.3g}**" if a is not None and b else "–"
            lines.append(f"| {name} | {fmt(a) if a is not None else '–'} | "
                         f"{fmt(b) if b is not None else '–'} | {ratio} | "
                         f"{runs('wayland', metric)} | {runs('x11', metric)} |")
        sleep = med("floor", "cpu_sleep_only_pct")
        lines += ["", f"The bare sleep loop: {fmt(sleep)} % of a core (median of every stretch)."]
        missed = {p: len(v.get((p, "drag_not_drawn"), [])) for p in ("wayland", "x11")}
        if any(missed.values()):
            lines.append(f"Dragging stretches that drew no line, left out: Wayland "
                         f"{missed['wayland']}, X11 {missed['x11']}.")
        fps, drag, x11_drag = med("wayland", "fps_drag"), med("wayland", "cpu_drag_pct"), \
            med("x11", "cpu_drag_pct")
        idle_ratio = med("wayland", "cpu_idle_over_sleep")

        def verdict(ok):
            return "met" if ok else "**not met**"

        lines += ["", "Goals:", ""]
        if fps is not None:
            lines.append(f"- Dragging at ≥ 95 frames per second: {fmt(fps)} — {verdict(fps >= 95)}.")
        if drag is not None and x11_drag is not None:
            lines.append(f"- Program CPU dragging at most the X11 host's through XWayland: "
                         f"{fmt(drag)} % against {fmt(x11_drag)} % — "
                         f"{verdict(drag <= x11_drag)}.")
        if idle_ratio is not None:
            lines.append(f"- Idle at most 1.5× the bare sleep loop beside it: {fmt(idle_ratio)}× — "
                         f"{verdict(idle_ratio <= 1.5)}.")
        lines += ["", "Reproduce: `bench/wayland_side_by_side.py build/linux/skivora --runs 5 "
                  "--docs docs/benchmarks.md`.", END, ""]
        return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("--x11-binary")
    parser.add_argument("--x11-env", action="append", default=[])
    parser.add_argument("--loop-floor", default=str(REPO / "build/linux/bench/loop_floor"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--out", default=tempfile.mkdtemp(prefix="skivora-wlbench-out-"))
    parser.add_argument("--docs", help="write the section into this file (docs/benchmarks.md)")
    args = parser.parse_args()
    args.x11_binary = os.path.realpath(args.x11_binary or args.binary)
    args.binary = os.path.realpath(args.binary)
    Bench(args).run()


if __name__ == "__main__":
    main()
