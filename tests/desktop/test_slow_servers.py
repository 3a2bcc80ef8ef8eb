"""Slow and stalled X servers at start-up. A working display behind a slow
link (every chunk held back 100 ms each way, a remote or VPN link) is used,
and a drag over it is as exact as ever; a server that sends nothing for the
bound is given up with one line after about 5 s, also behind that link; and
a server that stops just after the program has connected (SIGSTOP 30-100 ms
after the launch), or seems to, its link passing the first few chunks of
what it sends and nothing after, or stopping inside a reply longer than 32
bytes, does not hang start-up: the bound covers the whole start-up until
the window shows. A reply larger than a socket holds still comes
whole. The keymap comes after that: over the slow link a key pressed as
soon as the window shows still counts."""

import os
import signal
import time

import pytest

from . import links, pixels, test_default_visuals, test_linux_citizen
from .display import poll
from .program import CLIENT_SIZE
from .test_linux_citizen import set_x_resources

BOUND = 5.0
# What a loaded machine may add to the bound before the line comes.
MARGIN = 3.0


def one_line_exit(app, within, what):
    """Waits for the end; asserts exit 1 with one 'skivora: ' line on stderr
    within `within` seconds. Returns (seconds, the line)."""
    code, seconds = app.wait_exit(within)
    lines = app.stderr().splitlines()
    assert code == 1 and len(lines) == 1 and lines[0].startswith("skivora: "), (
        f"{what}: expected exit 1 with one 'skivora: ' line within {within:.0f} s; seen "
        f"{'still running (killed)' if code is None else f'exit {code}'} after {seconds:.1f} s, "
        f"stderr {lines[:4]}")
    return seconds, lines[0]


def test_a_slow_link_is_used_and_a_drag_over_it_is_exact(linux, make_display, start):
    display = make_display(wm=None)
    with links.SlowLink(display.number, 0.1) as link:
        began = time.monotonic()
        app = start(linux, display, env={"DISPLAY": link.name})
        print(f"100 ms each way: the window on screen after {time.monotonic() - began:.2f} s")
        app.expect_idle("over a 100 ms link: the idle picture")
        app.press_at(60, 80)
        for x, y in ((300, 200), (20, 350), (393, 60)):
            app.move(x, y)
            app.expect_line(60, 80, x, y, f"over a 100 ms link: the line to ({x},{y})")
        app.release()
        app.expect_idle("over a 100 ms link: the release ends the drag")
        app.key("Escape")
        code, seconds = app.wait_exit(10)
        assert code == 0, f"over a 100 ms link: Escape: expected exit 0; seen {code} after {seconds:.1f} s"


# Over a link a frame goes as its changed pixels, in the screen's format and
# at its scale: 16-bit TrueColor, an 8-bit PseudoColor cube, 2 x 2 squares.
REMOTE = [("depth 16", 16, 1, 8), ("depth 8 PseudoColor", 8, 1, 43), ("scale 2", 24, 2, 0)]


@pytest.mark.parametrize("what, depth, scale, tolerance", REMOTE, ids=[r[0] for r in REMOTE])
def test_over_a_link_the_changed_pixels_make_the_exact_picture(linux, make_display, start, what,
                                                               depth, scale, tolerance):
    display = make_display(wm=None, depth=depth, size=(1920, 1200))
    with links.SlowLink(display.number, 0.01) as link:
        app = start(linux, display, env={"DISPLAY": link.name, "SKIVORA_SCALE": str(scale)})
        app.move_window(400, 40)
        app.settle_geometry()

        def expect(judge, doing):
            if scale == 1:
                app.expect_picture(f"over a link, {what}: {doing}", judge, "the exact picture")
            else:
                test_linux_citizen.expect_scaled(app, scale, judge, f"over a link, {what}: {doing}")

        # Program pixels, each the middle of its device pixels.
        def move(x, y):
            app.move(scale * x + scale // 2, scale * y + scale // 2)

        move(60, 80)
        app.press()
        # Each move some frames after the last: the changes of frames that
        # waited for the one in flight go together.
        for x, y in ((60, 80), (300, 200), (20, 350), (393, 60), (-150, 100)):
            move(x, y)
            expect(test_default_visuals.judge_line(60, 80, x, y, tolerance, None),
                   f"the line to ({x},{y})")
        app.release()
        expect(lambda p: pixels.check_idle(p.rows(), p.width, p.height, None),
               "the release ends the drag")


def test_a_key_pressed_as_the_window_shows_counts(linux, make_display, start):
    display = make_display(wm=None)
    with links.SlowLink(display.number, 0.1) as link:
        # start() returns once the window shows and has the focus.
        app = start(linux, display, env={"DISPLAY": link.name})
        app.key("Escape")
        app.expect_exit(0, "over a 100 ms link: Escape at once", timeout=15)


@pytest.mark.parametrize("behind", ["direct", "a 100 ms link"])
def test_a_server_that_sends_nothing_is_given_up_after_the_bound(linux, make_display, start,
                                                                 behind):
    # A stopped server takes connections (the kernel does) and says nothing.
    display = make_display(wm=None)
    display.xvfb.send_signal(signal.SIGSTOP)
    try:
        if behind == "direct":
            app = start(linux, display, wait_window=False)
            seconds, line = one_line_exit(app, BOUND + MARGIN, f"a stopped server, {behind}")
        else:
            with links.SlowLink(display.number, 0.1) as link:
                app = start(linux, display, env={"DISPLAY": link.name}, wait_window=False)
                seconds, line = one_line_exit(app, BOUND + MARGIN, f"a stopped server, {behind}")
    finally:
        display.xvfb.send_signal(signal.SIGCONT)
    print(f"a stopped server, {behind}: given up after {seconds:.2f} s: {line}")
    assert seconds >= BOUND - 1, (
        f"a stopped server, {behind}: expected it waited about {BOUND:.0f} s before giving up; "
        f"seen {seconds:.2f} s ({line})")


def has_socket(app):
    """True once the program holds a socket (its connection to the server)."""
    try:
        return any(os.readlink(f"/proc/{app.pid}/fd/{fd}").startswith("socket:")
                   for fd in os.listdir(f"/proc/{app.pid}/fd"))
    except OSError:
        return False


# When the server stops: so long after the launch, or after the program's
# socket appears (the handshake follows at once), so that the stop lands in
# start-up on a fast machine too.
STOPS = [("launch", 30), ("launch", 60), ("launch", 100), ("socket", 5), ("socket", 15),
         ("socket", 30)]


@pytest.mark.parametrize("after, ms", STOPS, ids=[f"{ms}ms-after-{a}" for a, ms in STOPS])
def test_a_server_stopped_in_start_up_does_not_hang_it(linux, make_display, start, after, ms):
    display = make_display(wm=None)
    app = start(linux, display, wait_window=False)
    if after == "socket":
        poll(lambda: has_socket(app) or not app.running(), 10, 0.001)
    time.sleep(ms / 1000)
    display.xvfb.send_signal(signal.SIGSTOP)
    after_ms = f"{ms} ms after the {after}"
    stopped = time.monotonic()
    try:
        # Either start-up had ended (its window shown, frames running) before
        # the server stopped, or it ends with the line within the bound.
        while app.running() and time.monotonic() - stopped < BOUND + MARGIN:
            time.sleep(0.05)
        frames = app.frames()
        seconds = time.monotonic() - stopped
        if app.running() and not frames:
            app.kill()
            pytest.fail(f"server stopped {after_ms}: expected exit 1 with "
                        f"one line within {BOUND + MARGIN:.0f} s; seen still running after "
                        f"{seconds:.1f} s with no frame drawn (stderr {app.stderr()[:300]!r})")
    finally:
        display.xvfb.send_signal(signal.SIGCONT)
    if app.running():
        print(f"stopped {after_ms}: start-up had ended ({frames} frames)")
        app.find_window(10)
        app.activate()
        app.expect_idle(f"stopped {after_ms}, then resumed: the idle picture")
        app.key("Escape")
        code, _ = app.wait_exit(5)
        assert code == 0, f"stopped {after_ms}, resumed: Escape gave {code}"
        return
    seconds, line = one_line_exit(app, 1, f"server stopped {after_ms}")
    print(f"stopped {after_ms}: {line}")


# How much of what the server sends after its setup reply reaches the
# program before the server seems to stall, in 32-byte units (an event, a
# short reply): each stops start-up at a different wait.
STALLS = [0, 1, 2, 8, 32, 128]
def stall_outcome(app, began):
    """None when start-up ended with one line or had ended (frames drawn);
    otherwise what was seen."""
    frames = app.frames()
    if app.running():
        return None if frames else (f"still running after {time.monotonic() - began:.1f} s "
                                    f"with no frame drawn")
    code = app.popen.returncode
    lines = app.stderr().splitlines()
    if code == 1 and len(lines) == 1 and lines[0].startswith("skivora: "):
        return None
    return f"exit {code}, stderr {lines[:3]}"


@pytest.mark.parametrize("units", STALLS)
def test_a_server_that_stalls_after_the_handshake_does_not_hang_start_up(linux, make_display,
                                                                         start, units):
    display = make_display(wm=None)
    with links.StallingLink(display.number, units) as link:
        app = start(linux, display, env={"DISPLAY": link.name}, wait_window=False)
        began = time.monotonic()
        while app.running() and time.monotonic() - began < BOUND + MARGIN:
            time.sleep(0.05)
        seen = stall_outcome(app, began)
        app.kill()
    assert seen is None, (
        f"the server silent {units * 32} bytes after its setup reply: expected exit 1 with "
        f"one line within {BOUND + MARGIN:.0f} s (or start-up ended); seen {seen} "
        f"(stderr {app.stderr()[:300]!r})")


# The last waits of start-up (the first present, say): the server falls
# silent so many 32-byte units before the point where, passing everything,
# the program sent its first frame (measured first, on the same display),
# up to 24 of them, and at that point itself.
TAIL = 24


def test_a_server_that_stalls_late_in_start_up_does_not_hang_it(linux, make_display, start):
    display = make_display(wm=None)
    with links.StallingLink(display.number) as counting:
        app = start(linux, display, env={"DISPLAY": counting.name}, wait_window=False)
        assert poll(lambda: app.frames() or not app.running(), 30), "no frame over the link"
        whole = counting.before_frame
        app.kill()
    assert whole is not None and whole >= 32, (
        f"only {whole} bytes after the setup reply before the first frame was sent")
    stalls = []
    try:
        for units in range(min(TAIL, whole // 32) + 1):
            link = links.StallingLink(display.number, whole // 32 - units)
            stalls.append((units, link, start(linux, display, env={"DISPLAY": link.name},
                                              wait_window=False)))
        began = time.monotonic()
        while any(a.running() and not a.frames() for _, _, a in stalls) and \
                time.monotonic() - began < BOUND + MARGIN:
            time.sleep(0.05)
        hung = [(units, seen) for units, _, a in stalls
                if (seen := stall_outcome(a, began)) is not None]
    finally:
        for _, link, a in stalls:
            a.kill()
            link.close()
    assert not hung, (
        f"{whole} bytes came after the setup reply before the first frame was sent; the server "
        f"silent 32 x N bytes before that: expected exit 1 with one line within "
        f"{BOUND + MARGIN:.0f} s (or start-up ended) for every N; seen, for N: "
        + "; ".join(f"{units}: {seen}" for units, seen in hung))


# X resources of 200 KiB, Xft.dpi last: their reply is larger than a
# socket holds at once, so that it comes in many reads.
LARGE_RESOURCES = "".join(f"skivora.filler{i:05d}:\t{'x' * 48}\n" for i in range(3200)) + \
    "Xft.dpi:\t192\n"

# One line of X resources: their reply is 44 bytes.
SHORT_RESOURCES = "Xft.dpi:\t96\n"

# Where the server stops inside a reply longer than 32 bytes, which libxcb,
# once it has the first 32, reads to its end inside itself: the first such
# before the first frame, the X resources' reply (the window's map is told
# by its events, with no reply to wait for).
CUTS = [
    # (what, X resources, bytes of it that pass)
    ("44 bytes of X resources' reply, their first 32", SHORT_RESOURCES, 32),
    ("44 bytes of X resources' reply but a byte", SHORT_RESOURCES, 43),
    ("200 KiB of X resources, half of them", LARGE_RESOURCES, 100 << 10),
]


@pytest.mark.parametrize("over", ["tcp", "unix"])
@pytest.mark.parametrize("what, resources, into", CUTS, ids=[c[0] for c in CUTS])
def test_a_server_that_stops_inside_a_long_reply_is_given_up(linux, make_display, start, over,
                                                             what, resources, into):
    display = make_display(wm=None)
    if resources:
        set_x_resources(display, resources)
    with links.StallingLink(display.number, into_long=(1, into), unix=over == "unix") as link:
        app = start(linux, display, env={"DISPLAY": link.name}, wait_window=False)
        seconds, line = one_line_exit(app, BOUND + MARGIN, f"{what} over {over}, then silence")
        cut = link.cut_at
    print(f"{what} over {over}, cut {cut} bytes after the setup reply: {seconds:.2f} s: {line}")
    assert cut is not None, f"over {over}: no reply longer than 32 bytes came before the end"
    assert "sent nothing for 5 s" in line and seconds >= BOUND - 1, (
        f"{what} over {over}, then silence: expected the line that the server sent nothing "
        f"for 5 s, after about {BOUND:.0f} s; seen {line!r} after {seconds:.2f} s")


@pytest.mark.parametrize("behind", ["direct", "a 100 ms link"])
def test_a_reply_larger_than_a_socket_holds_comes_whole(linux, make_display, start, behind):
    display = make_display(wm=None)
    set_x_resources(display, LARGE_RESOURCES)
    if behind == "direct":
        app = start(linux, display)
    else:
        link = links.SlowLink(display.number, 0.1)
        app = start(linux, display, env={"DISPLAY": link.name})
    try:
        _, _, w, h = app.client_geometry()
        assert (w, h) == (CLIENT_SIZE[0] * 2, CLIENT_SIZE[1] * 2), (
            f"200 KiB of X resources ending in Xft.dpi 192, {behind}: expected the client area "
            f"at scale 2; seen {w}x{h} (stderr {app.stderr()[:300]!r})")
        app.key("Escape")
        app.expect_exit(0, f"200 KiB of X resources, {behind}: Escape")
    finally:
        if behind != "direct":
            link.close()
