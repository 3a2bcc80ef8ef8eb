"""Robust on every X server: every screen depth and visual draws the right
picture, closed standard descriptors, a window forced larger with no window
manager, a second screen, few descriptors, a display that never answers,
and a flood of motion while the program is stopped."""

import os
import resource
import signal
import subprocess
import time

import pytest
from Xlib import X

from . import links, pixels, xclient
from .program import CLIENT_SIZE

# How far a channel of the line's colour may lie from the generator's where
# the depth quantises it: half a step of the shortest channel (depth 8's
# 2-bit blue; the 6 levels of a PseudoColor cube), one step at 15 and 16 bits.
DEPTHS = [
    # (id, depth, Xvfb arguments, environment, tolerance)
    ("8-truecolor", 8, ("-cc", "4"), {}, 43),
    ("8-pseudocolor", 8, (), {}, 43),
    ("15", 15, (), {}, 8),
    ("16", 16, (), {}, 8),
    ("24", 24, (), {}, 0),
    ("30", 30, (), {}, 0),
]


@pytest.mark.parametrize("depth, xvfb_args, env, tolerance",
                         [d[1:] for d in DEPTHS], ids=[d[0] for d in DEPTHS])
@pytest.mark.parametrize("what", ["idle", "drag"])
def test_every_depth_draws_the_right_picture(linux, make_display, start, depth, xvfb_args, env,
                                             tolerance, what):
    app = start(linux, make_display(wm=None, depth=depth, xvfb_args=xvfb_args), env=env)
    app.expect_idle(f"depth {depth}: the idle picture")
    if what == "drag":
        app.press_at(60, 80, tolerance=tolerance)
        for x, y in ((300, 200), (20, 350), (393, 60)):
            app.move(x, y)
            app.expect_line(60, 80, x, y, f"depth {depth}: the line to ({x},{y})",
                            tolerance=tolerance)
        app.release()
        app.expect_idle(f"depth {depth}: the release ends the drag")
    app.key("Escape")
    app.expect_exit(0, f"depth {depth}: Escape")


# A visual other than the screen's own, forced on the window: drawn in its
# own format, or refused at window creation with one line.
@pytest.mark.parametrize("visual_class, drawn", [
    (X.DirectColor, True),
    (X.StaticColor, False),
    (X.StaticGray, False),
    (X.GrayScale, False),
])
def test_a_forced_visual_is_drawn_or_refused_with_one_line(linux, make_display, start,
                                                           visual_class, drawn):
    display = make_display(wm=None, depth=8, xvfb_args=("-cc", "4"))
    visual = next(v.visual_id for d in display.conn.screen().allowed_depths if d.depth == 8
                  for v in d.visuals if v.visual_class == visual_class)
    env = {"SKIVORA_X11_VISUAL": hex(visual)}
    if drawn:
        app = start(linux, display, env=env)
        app.expect_idle(f"visual class {visual_class}: the idle picture")
        app.press_at(60, 80, tolerance=43)
        app.move(250, 300)
        app.expect_line(60, 80, 250, 300, f"visual class {visual_class}: a line", tolerance=43)
        app.release()
        app.key("Escape")
        app.expect_exit(0, f"visual class {visual_class}: Escape")
        return
    app = start(linux, display, env=env, wait_window=False)
    app.expect_exit(1, f"visual class {visual_class}: a screen it cannot draw on", timeout=10)
    lines = app.stderr().splitlines()
    assert len(lines) == 1 and lines[0].startswith("skivora: cannot draw"), (
        f"visual class {visual_class}: expected one 'skivora: cannot draw' line; seen {lines[:4]}")


def closing(fds):
    def close():
        for fd in fds:
            os.close(fd)
    return close


CLOSED = {"0": (0,), "1": (1,), "2": (2,), "1+2": (1, 2), "0+1+2": (0, 1, 2)}


@pytest.mark.parametrize("server", ["normal", "no-randr"])
@pytest.mark.parametrize("closed", list(CLOSED))
def test_closed_standard_descriptors(linux, make_display, start, closed, server):
    # A server without RANDR too, where the libraries that ask for it warn
    # on stderr: with stderr closed, nothing written there may reach the X
    # socket.
    args = ("-extension", "RANDR") if server == "no-randr" else ()
    display = make_display(wm="openbox", xvfb_args=args)
    began = time.monotonic()
    app = start(linux, display, preexec=closing(CLOSED[closed]))
    print(f"closed {closed}, {server} server: window on screen {time.monotonic() - began:.3f} s "
          "after the start")
    app.expect_idle(f"closed {closed}, {server} server: the idle picture")
    app.key("Escape")
    app.expect_exit(0, f"closed {closed}, {server}: Escape")


def test_few_descriptors_still_give_the_title(linux, make_display, start):
    # Three standard descriptors and the connection leave one: nothing of
    # a locale's files is needed for the title.
    limit = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (5, 5))  # noqa: E731
    app = start(linux, make_display(wm=None), preexec=limit)
    app.expect_idle("ulimit -n 5: the idle picture")
    for atom, kind in (("WM_NAME", "STRING"), ("_NET_WM_NAME", "UTF8_STRING")):
        prop = app.window.get_full_property(app.conn.intern_atom(atom), app.conn.intern_atom(kind))
        value = prop.value if prop else None
        assert value == app.title.encode(), f"ulimit -n 5: {atom} expected {app.title!r}; seen {value!r}"
    app.key("Escape")
    app.expect_exit(0, "ulimit -n 5: Escape")


def frame_and_beyond(app, width, height):
    """The frame's 394x375 and whether everything beyond it is white."""
    x, y, _, _ = app.client_geometry()
    shot = app.display.grab(x, y, width, height)
    beyond = [(px, py) for py in range(height) for px in range(width)
              if (px >= CLIENT_SIZE[0] or py >= CLIENT_SIZE[1]) and shot.pixel(px, py) != pixels.WHITE]
    return shot.crop(0, 0, *CLIENT_SIZE), beyond


def expect_large(app, width, height, judge, what):
    """judge(frame) finds nothing and all beyond the frame is white, and it
    stays so across frames drawn after the resize (a black surface beyond
    would come with them)."""
    deadline = time.monotonic() + 10
    good_since = None
    while True:
        frame, beyond = frame_and_beyond(app, width, height)
        problems = judge(frame)
        if beyond:
            problems.append(f"{len(beyond)} pixels beyond the frame are not white, "
                            f"first {pixels.describe(beyond)}")
        now = time.monotonic()
        good_since = (good_since or now) if not problems else None
        if (good_since is not None and now - good_since >= 0.5) or now > deadline:
            break
        time.sleep(0.1)
    assert not problems, f"{what}: {'; '.join(problems[:4])} (screen {app.keep_screen(what)})"


def test_a_window_forced_larger_shows_white_beyond_the_frame(linux, make_display, start):
    app = start(linux, make_display(wm=None))
    app.expect_idle("before the resize")
    app.window.configure(width=800, height=700)
    app.conn.sync()
    idle = lambda p: pixels.check_idle(p.rows(), p.width, p.height, None)  # noqa: E731
    expect_large(app, 800, 700, idle, "forced to 800x700: the idle picture, white beyond")
    app.move(60, 80)
    app.press()
    anchor = lambda p: pixels.check_line(p.rows(), p.width, p.height, 60, 80, 60, 80)  # noqa: E731
    expect_large(app, 800, 700, anchor, "forced to 800x700: the press draws the anchor")
    app.move(390, 370)
    line = lambda p: pixels.check_line(p.rows(), p.width, p.height, 60, 80, 390, 370)  # noqa: E731
    expect_large(app, 800, 700, line, "forced to 800x700: a drag draws as before")
    app.release()
    app.window.configure(width=CLIENT_SIZE[0], height=CLIENT_SIZE[1])
    app.conn.sync()
    app.expect_idle("shrunk back: the idle picture")
    app.key("Escape")
    app.expect_exit(0, "forced larger: Escape")


def test_the_window_opens_on_the_screen_display_names(linux, make_display, start):
    display = make_display(wm=None, screens=2)
    app = start(linux, display, env={"DISPLAY": f"{display.name}.1"})
    assert app.screen_number() == 1, f"DISPLAY={display.name}.1: expected the window on screen 1"
    app.expect_idle("screen 1: the idle picture")
    app.press_at(50, 60)
    for x, y in ((300, 200), (10, 340)):
        app.move(x, y)
        app.expect_line(50, 60, x, y, f"screen 1: the line follows the pointer to ({x},{y})")
    app.release()
    app.key("Escape")
    app.expect_exit(0, "screen 1: Escape")


def test_a_display_that_never_answers_is_given_up_with_one_line(linux_binary):
    listener, number = links.listen()  # takes connections, never answers
    env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
    env["DISPLAY"] = f"127.0.0.1:{number}"
    began = time.monotonic()
    try:
        done = subprocess.run([str(linux_binary)], env=env, capture_output=True, timeout=20)
    except subprocess.TimeoutExpired:
        pytest.fail("a display that never answers: still waiting after 20 s")
    finally:
        listener.close()
    seconds = time.monotonic() - began
    lines = done.stderr.decode(errors="replace").splitlines()
    print(f"a display that never answers: given up after {seconds:.2f} s")
    assert done.returncode == 1 and len(lines) == 1 and lines[0].startswith("skivora: "), (
        f"expected exit 1 and one 'skivora: ' line; seen {done.returncode} after {seconds:.1f} s, "
        f"stderr {lines[:4]}")


# Kept as they come, 80,000 motions cost about 70 MiB; the newest alone costs
# nothing worth measuring.
FLOOD = 80000
MAX_FLOOD_GROWTH_KIB = 16 * 1024


def test_a_stopped_program_keeps_no_backlog_of_motion(linux, make_display, start):
    app = start(linux, make_display(wm=None))
    app.press_at(30, 50)
    before = app.rss_kib()
    cx, cy, _, _ = app.client_geometry()
    app.signal(signal.SIGSTOP)
    try:
        _, (lx, ly) = xclient.flood(app.display.name, FLOOD, cx + 20, cy + 60, 350, 300)
    finally:
        app.signal(signal.SIGCONT)
    resumed = app.frames_resume(10)
    app.expect_line(30, 50, 20 + lx, 60 + ly, "after the flood: the line ends where it left the pointer")
    after = app.rss_kib()
    print(f"stopped flood of {FLOOD} motions: RSS {before} KiB before, {after} KiB after, "
          f"frames resumed in {resumed:.2f} s" if resumed is not None else "frames did not resume")
    assert after - before <= MAX_FLOOD_GROWTH_KIB, (
        f"a stopped program flooded with {FLOOD} motions: expected RSS to grow by at most "
        f"{MAX_FLOOD_GROWTH_KIB} KiB; seen {after - before} KiB (from {before} KiB)")
    app.release()
    app.key("Escape")
    app.expect_exit(0, "after the stop: Escape")
