#!/usr/bin/env python3
"""Dragging over a remote X link, as `ssh -X` gives one: the program reaches
the X server through a loopback link that holds every chunk back a while
each way and passes 10 Mbit/s (tests/desktop/links.py), and the frames it
draws a second, the pictures the screen shows a second and the bytes each
frame sends are measured while the pointer goes round an ellipse, button
held. The builds take turns on one Xvfb with openbox, the order rotating
every run; each also runs locally (its Unix socket, no link) as the peer.

usage: bench/slow_link.py LINUX_BINARY [--variant NAME=BINARY ...] [--runs N]
                          [--seconds S] [--out DIR] [--docs PAGE]
Writes raw.tsv (run, link, program, metric, value) into --out, and with
--docs the section between "<!-- slow-link:start -->" and
"<!-- slow-link:end -->" of PAGE.

Metrics, per run, link and program:
  fps          frames the program drew a second (the port's frame counter,
               SKIVORA_STATS_FILE)
  screen_fps   pictures of the status line a second, polled from the server
  kb_per_frame kilobytes the program sent a frame over the link
  kbit_up      kilobits a second from the program to the server
"""

import argparse
import datetime
import shutil
import statistics
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests"))
sys.path.insert(0, str(REPO / "bench"))

import drive  # noqa: E402
from desktop import links  # noqa: E402
from desktop.display import Display  # noqa: E402
from desktop.linux import LinuxLauncher  # noqa: E402
from desktop.program import StartError  # noqa: E402
from page_section import write_section  # noqa: E402

START, END = "<!-- slow-link:start -->", "<!-- slow-link:end -->"

MBIT = 1_000_000 / 8
# (name, delay each way in seconds, bytes a second each way; None: no link)
LINKS = [("local", None, None), ("lan", 0.005, 10 * MBIT), ("internet", 0.025, 10 * MBIT)]
LINK_WORDS = {"local": "locally (Unix socket)",
              "lan": "5 ms each way, 10 Mbit/s (ssh -X on a LAN)",
              "internet": "25 ms each way, 10 Mbit/s (ssh -X over the internet)"}
GOALS = {"lan": 90, "internet": 50}


def note(*args):
    print("slow_link:", *args, file=sys.stderr, flush=True)


class Bench:
    def __init__(self, args, display, work):
        self.args, self.display, self.work = args, display, Path(work)
        self.programs = {"ours": LinuxLauncher(args.linux_binary)}
        for variant in args.variant or []:
            name, _, path = variant.partition("=")
            self.programs[name] = LinuxLauncher(path)
        self.raw = open(Path(args.out) / "raw.tsv", "w")

    def record(self, run, link, program, metric, value):
        if value is not None:
            self.raw.write(f"{run}\t{link}\t{program}\t{metric}\t{value:.4f}\n")
            self.raw.flush()

    def one(self, run, link_name, delay, rate, program):
        link = links.SlowLink(self.display.number, delay, rate) if delay is not None else None
        env = {"DISPLAY": link.name} if link else {}
        try:
            prog = self.programs[program].start(
                self.display, env=env, stats=True, timeout=90,
                workdir=self.work / f"{program}-{link_name}-{time.monotonic_ns()}")
        except StartError as e:
            note(f"run {run}: {program} over {link_name}: {e}")
            if link:
                link.close()
            return
        try:
            time.sleep(1.0)
            thread, stop = drive.drag(self.display, prog, self.args.seconds + 3)
            time.sleep(1.5)  # the drag under way, what waited before it sent
            screen = drive.ScreenChanges(self.display, prog)
            before = prog.stats()
            sent = dict(link.sent) if link else None
            t0 = time.monotonic()
            time.sleep(self.args.seconds)
            after = prog.stats()
            wall = time.monotonic() - t0
            pictures = screen.pictures()
            screen.close()
            stop.set()
            thread.join()
            if before and after and after["t_ms"] > before["t_ms"]:
                frames = after["frames"] - before["frames"]
                self.record(run, link_name, program, "fps",
                            frames * 1000 / (after["t_ms"] - before["t_ms"]))
                if link:
                    up = link.sent["to_server"] - sent["to_server"]
                    self.record(run, link_name, program, "kb_per_frame", up / 1000 / frames)
                    self.record(run, link_name, program, "kbit_up", up * 8 / 1000 / wall)
            self.record(run, link_name, program, "screen_fps", pictures / wall)
        finally:
            prog.kill()
            if link:
                link.close()
            time.sleep(0.5)

    def run(self):
        names = list(self.programs)
        for r in range(1, self.args.runs + 1):
            order = names[r % len(names):] + names[:r % len(names)]
            for link_name, delay, rate in LINKS:
                for program in order:
                    note(f"run {r}/{self.args.runs}: {program} {link_name}")
                    self.one(r, link_name, delay, rate, program)
        self.raw.close()


def section(out, args, programs):
    values = {}
    for line in open(Path(out) / "raw.tsv"):
        run, link, program, metric, value = line.rstrip("\n").split("\t")
        values.setdefault((link, program, metric), []).append(float(value))

    def cell(link, program, metric):
        v = values.get((link, program, metric))
        if not v:
            return "–"
        return f"{statistics.median(v):.3g} ({min(v):.3g}–{max(v):.3g})"

    def med(link, program, metric):
        v = values.get((link, program, metric))
        return statistics.median(v) if v else None

    lines = [
        f"Written by `bench/slow_link.py` on {datetime.date.today()}, {args.runs} runs of "
        f"{args.seconds:g} s a stretch: medians (lowest–highest) over the runs. One Xvfb with "
        "openbox; the program reaches it through a loopback link (tests/desktop/links.py) "
        "that delivers each chunk the given delay after it was read, one way and the other, "
        "and passes 10 Mbit/s each way (a sender that writes faster is held back once "
        "256 KiB wait, as by a TCP window), or locally through its Unix socket. Dragging: "
        "the button held, the pointer round an ellipse in the window, a new point every "
        "10 ms (XTest). *frames drawn*: the port's frame counter; *pictures on screen*: "
        "changes of the status line polled from the server every 2 ms; *KB a frame*: what "
        "the program sent over the link a frame.",
        "",
        "| link | build | frames drawn a second | pictures on screen a second | "
        "KB a frame | kbit/s to the server |",
        "|---|---|---:|---:|---:|---:|",
    ]
    for link, _, _ in LINKS:
        for program in programs:
            lines.append(f"| {LINK_WORDS[link]} | {program} | {cell(link, program, 'fps')} | "
                         f"{cell(link, program, 'screen_fps')} | "
                         f"{cell(link, program, 'kb_per_frame')} | "
                         f"{cell(link, program, 'kbit_up')} |")
    lines += ["", "Goals:", ""]
    for link, goal in GOALS.items():
        fps = med(link, "ours", "fps")
        met = fps is not None and fps >= goal
        lines.append(f"- Dragging {LINK_WORDS[link]} at ≥ {goal} frames a second: "
                     f"{'–' if fps is None else f'{fps:.3g}'} — "
                     f"{'met' if met else '**not met**'}.")
    lines += ["", "Reproduce: `bench/slow_link.py build/linux/skivora --runs 5 "
              "--docs docs/benchmarks.md` (`--variant NAME=BINARY` adds a build)."]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("linux_binary")
    parser.add_argument("--variant", action="append", metavar="NAME=BINARY")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=4.0)
    parser.add_argument("--out")
    parser.add_argument("--docs", help="write the section into this page")
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox"):
        if not shutil.which(tool):
            note(f"{tool} is missing (scripts/deps.sh test)")
            return 2
    work = Path(tempfile.mkdtemp(prefix="skivora-slow-link-"))
    args.out = args.out or str(work / "out")
    Path(args.out).mkdir(parents=True, exist_ok=True)
    with Display(wm="openbox", size=(1024, 768), workdir=work / "display") as display:
        bench = Bench(args, display, work)
        bench.run()
    text = section(args.out, args, list(bench.programs))
    print(text, end="")
    if args.docs:
        write_section(args.docs, f"{START}\n{text}{END}\n", START, END)
    note(f"raw values: {Path(args.out) / 'raw.tsv'}")
    if not args.out.startswith(str(work)):
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
