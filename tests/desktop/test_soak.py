"""The real program left running under Xvfb and openbox with a randomised
stream of desktop input: drags (in and out of the window), moves outside it,
keys that do not quit, focus going to another window and back, and the
window moved about. Every few seconds: resident memory, open descriptors,
and from the stats file the frames drawn and the device contexts that were
out.

It passes when, after the first 10 s, memory grows by less than 1 MiB and
the descriptor count not at all; no device context was ever out between
frames and no ReleaseDC went unmatched; frames never stopped; and the frame
rate over the last stretch is within 5 % of that over the first.

Its length: --soak-seconds (SKIVORA_SOAK_SECONDS), 120 by default."""

import collections
import os
import random
import subprocess
import sys
import threading
import time

import pytest

from . import xclient
from .display import poll

WARMUP = 10
MAX_GROWTH_KIB = 1024
MAX_FPS_CHANGE_PERCENT = 5
# Keys that do not end the program (Esc, X, F9 and F12 would).
KEYS = [("a",), ("b",), ("q",), ("z",), ("Return",), ("space",), ("Tab",), ("BackSpace",),
        ("F1",), ("F2",), ("F5",), ("F10",), ("F11",), ("Left",), ("Right",), ("Up",),
        ("Down",), ("a", "Shift_L"), ("c", "Control_L"), ("1",), ("9",)]
FIELDS = ("frames", "t_ms", "outstanding_dcs", "min_at_getdc", "unmatched_releases",
          "failed_getdc")


class Driver(threading.Thread):
    """The input stream, until stopped; counts what it did."""

    def __init__(self, app, other, rng):
        super().__init__(daemon=True)
        self.app, self.other, self.rng = app, other, rng
        self.stop = threading.Event()
        self.actions = collections.Counter()
        self.error = None

    def inside(self):
        self.app.move(self.rng.randint(0, 393), self.rng.randint(0, 374))

    def outside(self):
        r = self.rng.randint
        x, y = [((r(-300, -1), r(-100, 500))), ((r(394, 650), r(-100, 500))),
                ((r(-100, 500), r(-200, -1))), ((r(-100, 500), r(375, 500)))][r(0, 3)]
        self.app.move(x, y)

    def step(self):
        app, rng = self.app, self.rng
        choice = rng.randint(0, 9)
        if choice <= 3:  # a drag, partly outside the window
            self.actions["drag"] += 1
            self.inside()
            app.press()
            for _ in range(rng.randint(2, 8)):
                self.outside() if rng.randint(0, 2) == 0 else self.inside()
                time.sleep(rng.randint(1, 9) / 100)
            self.inside()
            app.release()
        elif choice <= 5:
            self.actions["move-outside"] += 1
            self.outside()
        elif choice == 6:
            self.actions["key"] += 1
            name, *modifiers = rng.choice(KEYS)
            app.key(name, modifiers)
        elif choice == 7:  # focus to the other window and back
            self.actions["focus-change"] += 1
            app.display.activate(self.other)
            time.sleep(0.1)
            app.display.activate(app.window)
        elif choice == 8:
            self.actions["window-move"] += 1
            app.move_window(rng.randint(0, 600), rng.randint(0, 350))
        else:
            self.actions["pause"] += 1
            time.sleep(0.2)
        time.sleep(rng.randint(2, 9) / 100)

    def run(self):
        try:
            while not self.stop.is_set():
                self.step()
        except Exception as e:  # reported by the test, which owns the verdict
            self.error = e


def sample(app, t):
    stats = app.stats() or {}
    row = {"t_s": t, "rss_kib": app.rss_kib(), "fds": app.fd_count()}
    row.update({k: stats.get(k) for k in FIELDS})
    return row


def fps(span):
    first, last = span[0], span[-1]
    if None in (first["frames"], last["frames"], first["t_ms"], last["t_ms"]):
        return 0.0
    ms = last["t_ms"] - first["t_ms"]
    return (last["frames"] - first["frames"]) * 1000.0 / ms if ms > 0 else 0.0


def judge(rows, stretch):
    """The problems of a run's samples, and the summary of what was seen."""
    after = [r for r in rows if r["t_s"] >= WARMUP]
    base, last = after[0], after[-1]
    problems, seen = [], []

    rss_max = max(r["rss_kib"] for r in after)
    rss_line = (f"RSS {rows[0]['rss_kib']} KiB at start, {base['rss_kib']} KiB at {WARMUP} s, "
                f"{last['rss_kib']} KiB at the end (peak {rss_max} KiB)")
    if last["rss_kib"] - base["rss_kib"] >= MAX_GROWTH_KIB or rss_max - base["rss_kib"] >= \
            MAX_GROWTH_KIB:
        problems.append(f"memory: expected growth under {MAX_GROWTH_KIB} KiB after {WARMUP} s; "
                        f"seen {rss_line}")
    seen.append(rss_line)

    fds = [r["fds"] for r in after]
    fds_line = (f"descriptors {rows[0]['fds']} at start, {base['fds']} at {WARMUP} s, between "
                f"{min(fds)} and {max(fds)}, {last['fds']} at the end")
    if min(fds) != base["fds"] or max(fds) != base["fds"]:
        problems.append(f"descriptors: expected no change after {WARMUP} s; seen {fds_line}")
    seen.append(fds_line)

    def worst(key):  # the largest value seen; unreadable counts as bad
        return max(10**6 if r[key] is None else r[key] for r in rows)

    dcs_out, min_at_get = worst("outstanding_dcs"), worst("min_at_getdc")
    if dcs_out != 0 or min_at_get != 0:
        problems.append(f"device contexts: expected none out between frames; seen up to "
                        f"{min_at_get} out at every GetDC of a stats period, up to {dcs_out} "
                        "when the stats were written")
    unmatched, failed = worst("unmatched_releases"), worst("failed_getdc")
    if unmatched != 0 or failed != 0:
        problems.append(f"expected no unmatched ReleaseDC and no failed GetDC; seen {unmatched} "
                        f"and {failed}")

    # Between two samples some frame must have ended (the stats file is
    # written at frame ends): else frames stopped.
    stalls = sum(1 for a, b in zip(after, after[1:])
                 if None in (a["frames"], b["frames"]) or b["frames"] <= a["frames"])
    start_fps = fps([r for r in after if r["t_s"] <= base["t_s"] + stretch])
    end_fps = fps([r for r in after if r["t_s"] >= last["t_s"] - stretch])
    fps_line = (f"{start_fps:.2f} fps over the first {stretch} s, {end_fps:.2f} over the last "
                f"({last['frames'] or 0} frames)")
    if stalls:
        problems.append(f"frames: expected a frame between every two samples; seen none "
                        f"between {stalls} pairs")
    elif start_fps <= 0 or abs(end_fps - start_fps) * 100 > MAX_FPS_CHANGE_PERCENT * start_fps:
        problems.append(f"frame rate: expected the last stretch within "
                        f"{MAX_FPS_CHANGE_PERCENT} % of the first; seen {fps_line}")
    seen.append(fps_line)
    return problems, seen


@pytest.mark.parametrize("rows, expected", [
    # A steady run: nothing to say.
    ([{"t_s": t, "rss_kib": 5000, "fds": 9, "frames": t * 100, "t_ms": t * 1000,
       "outstanding_dcs": 0, "min_at_getdc": 0, "unmatched_releases": 0, "failed_getdc": 0}
      for t in range(0, 60, 2)], []),
    # Memory creeping up, a descriptor leaked, frames that stop.
    ([{"t_s": t, "rss_kib": 5000 + t * 40, "fds": 9 + (t > 40), "frames": min(t, 30) * 100,
       "t_ms": t * 1000, "outstanding_dcs": 0, "min_at_getdc": 0, "unmatched_releases": 0,
       "failed_getdc": 0} for t in range(0, 60, 2)], ["memory", "descriptors", "frames"]),
    # A DC left out, a stats file that could not be read once.
    ([{"t_s": t, "rss_kib": 5000, "fds": 9, "frames": t * 100, "t_ms": t * 1000,
       "outstanding_dcs": 1 if t == 20 else 0, "min_at_getdc": 0,
       "unmatched_releases": None if t == 30 else 0, "failed_getdc": 0}
      for t in range(0, 60, 2)], ["device contexts", "expected no unmatched"]),
    # The frame rate halving.
    ([{"t_s": t, "rss_kib": 5000, "fds": 9, "frames": t * 100 if t < 30 else 3000 + (t - 30) * 50,
       "t_ms": t * 1000, "outstanding_dcs": 0, "min_at_getdc": 0, "unmatched_releases": 0,
       "failed_getdc": 0} for t in range(0, 60, 2)], ["frame rate"]),
])
def test_judge_of_the_samples(rows, expected):
    problems, _ = judge(rows, 12)
    assert [next((e for e in expected if p.startswith(e)), p) for p in problems] == expected


@pytest.mark.timing
@pytest.mark.soak
def test_soak(pytestconfig, app, tmp_path):
    seconds = pytestconfig.getoption("soak_seconds")
    assert seconds >= 40, f"--soak-seconds {seconds}: at least 40"
    interval = 5 if seconds >= 300 else 2
    # The frame rate is compared over the first and the last stretch of this
    # length after the warm-up: long enough to average the input mix out.
    stretch = (seconds - WARMUP) // 4
    seed = int(os.environ.get("SKIVORA_SOAK_SEED", random.randrange(2**32)))

    other_process = subprocess.Popen(
        [sys.executable, xclient.__file__, "window", "skivora-soak-other", "700", "500"],
        env=app.display.env(), stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    try:
        other = poll(lambda: app.display.find_window("skivora-soak-other"), 20)
        assert other is not None, "the other window did not come up"
        app.activate()

        driver = Driver(app, other, random.Random(seed))
        rows = []
        start = time.monotonic()
        driver.start()
        t = 0
        while t <= seconds and app.running() and driver.is_alive():
            rows.append(sample(app, t))
            time.sleep(interval)
            t = int(time.monotonic() - start)
        driver.stop.set()
        driver.join(30)
    finally:
        other_process.kill()
        other_process.wait()
    with open(tmp_path / "samples.tsv", "w") as f:
        keys = list(rows[0])
        f.write("\t".join(keys) + "\n")
        f.writelines("\t".join(str(r[k]) for k in keys) + "\n" for r in rows)
    app.release()

    assert driver.error is None, f"the input stream failed (seed {seed}): {driver.error!r}"
    assert app.running(), (f"expected it running through the soak (seed {seed}); it "
                           f"{app.state()} (stderr: {app.stderr()[:300]!r})")
    actions = ", ".join(f"{n} {a}" for a, n in sorted(driver.actions.items()))
    print(f"ran {t} s under the input stream (seed {seed}): {actions}")

    # Whatever the stream left behind (a drag whose capture went), a click in
    # the window ends it; then the picture must be the idle one.
    app.move(200, 200)
    app.press()
    app.release()
    app.expect_idle("the idle picture after the soak")

    problems, seen = judge(rows, stretch)
    print("\n".join(seen))
    assert not problems, (f"soak of {t} s (seed {seed}, samples in {tmp_path}/samples.tsv):\n"
                          + "\n".join(problems))

    app.activate()
    app.key("Escape")
    app.expect_exit(0, "Escape at the end")
    assert app.stderr() == "", f"expected nothing on stderr; seen {app.stderr()[:300]!r}"
