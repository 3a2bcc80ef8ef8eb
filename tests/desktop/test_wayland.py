"""The Linux build on Wayland: the real binary on a headless sway (or weston,
which has no seat), driven by virtual input, judged by the same pixel oracle
as on X11. Its quit keys and drag are test_keys.py's and test_drag.py's, on
every platform."""

import os
import signal
import socket
import subprocess
import threading
import time
from fractions import Fraction

import pytest

from . import links, pixels
from .display import poll
from .program import CLIENT_SIZE, TITLE
from .wayland import APP_ID, CompositorError, StallingLink


def _view_facts(app):
    v = app._view()
    return {"name": v["name"], "app_id": v["app_id"], "type": v["type"],
            "size": (v["window_rect"]["width"], v["window_rect"]["height"])}


def test_window_title_app_id_size_and_idle_picture(wl_app):
    facts = _view_facts(wl_app)
    expected = {"name": TITLE, "app_id": APP_ID, "type": "floating_con", "size": CLIENT_SIZE}
    assert facts == expected, (
        f"expected a floating window titled {TITLE!r}, app_id {APP_ID!r}, client "
        f"{CLIENT_SIZE[0]}x{CLIENT_SIZE[1]} with sway's own decorations; seen {facts}")
    wl_app.expect_idle("idle: white, both text lines in black, nothing else")


# (layout, the key's place as an evdev code, what): the layout's letter
# decides, else the key's US place; AltGr is Ctrl+Alt, so AltGr+X is not a
# system key and quits, as on Windows.
LAYOUT_KEYS = [
    (("us", "dvorak"), 48, (), True, "Dvorak's X, on the US B key"),
    (("us", "dvorak"), 45, (), False, "Dvorak's Q, on the US X key"),
    (("ru",), 45, (), True, "a Cyrillic letter on the US X key: X by its place"),
    (("de",), 45, ("ISO_Level3_Shift",), True, "AltGr+X on a German layout"),
]


@pytest.mark.parametrize("layout, place, modifiers, quits, what", LAYOUT_KEYS,
                         ids=[k[4] for k in LAYOUT_KEYS])
def test_keys_follow_the_layout(make_sway, wayland, tmp_path, layout, place, modifiers, quits,
                                what):
    sway = make_sway(layout=layout)
    app = wayland.start(sway, shots_dir=tmp_path)
    app.key(place, modifiers)
    if quits:
        app.expect_exit(0, what)
    else:
        sent = time.monotonic()
        assert app.frame_ended_after(sent), f"{what}: expected it to keep running; it {app.state()}"


def test_compositor_gone_ends_it_with_1_and_one_line(wl_app):
    wl_app.compositor.process.kill()
    code, seconds = wl_app.wait_exit(5)
    lines = wl_app.stderr().splitlines()
    assert code == 1 and len(lines) == 1 and lines[0].startswith("skivora: "), (
        f"compositor killed: expected exit 1 and one 'skivora: ' line; seen exit {code} after "
        f"{seconds:.1f} s, stderr {lines[:3]}")


def _moving_while(app, stop, steps, ms, lead=0.1):
    """The pointer, button held since (20, 30), swept to (380, 350) in `steps`
    steps `ms` apart, beginning `lead` seconds into `stop()`: what the
    compositor sends meanwhile piles up unless the program reads it."""
    app.expect_idle()
    app.press_at(20, 30)
    stopper = threading.Thread(target=stop)
    stopper.start()
    time.sleep(lead)
    try:
        app.sweep((21, 31), (380, 350), steps, ms)
    except CompositorError:
        pass  # the compositor's end of it shows in the program's
    finally:
        stopper.join(60)


# A main thread held (busy, or swapped out) while the pointer moves at 1 kHz,
# a gaming mouse's rate, or comes in a burst as fast as the compositor takes
# it: the reader thread keeps the socket drained, and the program picks up
# where the pointer went.
HELD = [
    (1.0, 3000, 1, "held 1 s, 1 kHz"),
    (3.0, 4000, 1, "held 3 s, 1 kHz"),
    (3.0, 20000, 0, "held 3 s, a burst of 20000 motions"),
]


@pytest.mark.parametrize("seconds, steps, ms, what", HELD, ids=[h[3] for h in HELD])
def test_a_busy_main_thread_keeps_the_connection(wl_app, seconds, steps, ms, what):
    _moving_while(wl_app, lambda: wl_app.stop_main_thread(seconds), steps, ms)
    assert wl_app.running() and wl_app.stderr() == "", (
        f"main thread {what}: expected it to keep the connection; it {wl_app.state()}, stderr "
        f"{wl_app.stderr()[:300]!r}")
    wl_app.expect_line(20, 30, 380, 350, f"main thread {what}: the line to where the pointer went")
    wl_app.release()
    wl_app.expect_idle(f"main thread {what}: the release")


def _stop_process(app, seconds):
    app.signal(signal.SIGSTOP)
    time.sleep(seconds)
    app.signal(signal.SIGCONT)


def test_a_short_stop_of_the_whole_process_is_survived(wl_app):
    # What the compositor's buffer for the client holds, the client reads on
    # waking.
    _moving_while(wl_app, lambda: _stop_process(wl_app, 0.2), 1500, 1)
    wl_app.expect_line(20, 30, 380, 350, "stopped 0.2 s at 1 kHz: the line to the end")
    assert wl_app.stderr() == "", f"expected nothing on stderr; seen {wl_app.stderr()[:300]!r}"


def test_a_long_stop_of_the_whole_process_is_dropped_with_one_line(wl_app):
    # SIGSTOP stops every thread, the reader too: once the compositor's
    # buffer for the client is full it drops the client, and the program,
    # woken, ends with one line. No client survives that.
    _moving_while(wl_app, lambda: _stop_process(wl_app, 3.0), 4000, 1)
    code, seconds = wl_app.wait_exit(5)
    lines = wl_app.stderr().splitlines()
    assert code == 1 and len(lines) == 1 and \
        lines[0].startswith("skivora: lost the connection to the Wayland compositor"), (
            f"stopped 3 s at 1 kHz: expected the compositor to drop it, and exit 1 with one line; "
            f"seen {'still running' if code is None else f'exit {code}'}, stderr {lines[:3]}")


def _blocks_uniform(shot, n):
    """Places where an n x n block of the output's pixels is not one colour."""
    bad = []
    for y in range(0, shot.height, n):
        for x in range(0, shot.width, n):
            first = shot.pixel(x, y)
            if any(shot.pixel(x + i, y + j) != first for j in range(n) for i in range(n)):
                bad.append((x // n, y // n))
                if len(bad) > 5:
                    return bad
    return bad


# (output scale, SKIVORA_SCALE, output size, the window's logical size, the
# output's pixels a program pixel takes, what): SKIVORA_SCALE in place of the
# output's scale, the buffer padded to whole logical pixels, and the window
# never larger than the output, as on X11.
SCALES = [
    (2, None, (1600, 1200), (394, 375), 2, "output-2"),
    (2, "2", (1600, 1200), (394, 375), 2, "output-2-SKIVORA_SCALE-2"),
    (1, "2", (1600, 1200), (788, 750), 2, "output-1-SKIVORA_SCALE-2"),
    (2, "3", (1600, 1300), (591, 563), 3, "output-2-SKIVORA_SCALE-3"),
    (3, "2", (1800, 1500), (263, 250), 2, "output-3-SKIVORA_SCALE-2"),
    (2, "1", (1600, 1200), (197, 188), 1, "output-2-SKIVORA_SCALE-1"),
    (1, "8", (1100, 800), (788, 750), 2, "output-1100x800-SKIVORA_SCALE-8-capped"),
]


@pytest.mark.parametrize("output_scale, asked, size, logical, per_pixel, what", SCALES,
                         ids=[c[5] for c in SCALES])
def test_scale_shows_each_pixel_as_a_crisp_square(make_sway, wayland, tmp_path, output_scale,
                                                   asked, size, logical, per_pixel, what):
    # Room for the whole window, its title bar too, at either scale.
    sway = make_sway(scale=output_scale, size=size)
    env = {"SKIVORA_SCALE": asked} if asked else {}
    app = wayland.start(sway, env=env, shots_dir=tmp_path,
                        scale=Fraction(per_pixel, output_scale))
    # sway centres a window on half a logical pixel where the sizes differ
    # by an odd number; a whole one puts the output's pixels on the grab's.
    rect = app._view()["rect"]
    left, top = [(o - r) // 2 for o, r in zip(sway.logical_size, (rect["width"], rect["height"]))]
    sway.msg(f"[pid={app.pid}] move position {left} {top}")
    poll(lambda: (app._view()["rect"]["x"], app._view()["rect"]["y"]) == (left, top), 5, 0.05)
    seen = _view_facts(app)["size"]
    assert seen == logical, (
        f"output scale {output_scale}, SKIVORA_SCALE={asked}: expected {logical[0]}x{logical[1]} "
        f"logical; seen {seen[0]}x{seen[1]}")
    idle = app.expect_idle(f"output scale {output_scale}: the idle picture, pixel for pixel")
    x, y, w, h = app.client_geometry()
    full = sway.grab(x, y, w, h)
    # Padded by less than a logical pixel, right and below.
    assert 394 * per_pixel <= full.width < 394 * per_pixel + output_scale and \
        375 * per_pixel <= full.height < 375 * per_pixel + output_scale, (
            f"{what}: expected {394 * per_pixel}x{375 * per_pixel} output pixels (and less than "
            f"a logical pixel of padding); seen {full.width}x{full.height}")
    bad = _blocks_uniform(full.crop(0, 0, 394 * per_pixel, 375 * per_pixel), per_pixel)
    assert not bad, (
        f"{what}: expected every program pixel as a {per_pixel}x{per_pixel} square; not at {bad}")
    app.press_at(40, 60)
    app.move(-7, 300)
    status = "Drag:ON x1:040 y1:060 x2:-07 y2:300"
    app.expect_picture(
        "drag at scale", lambda p: pixels.check_frame(p.rows(), p.width, p.height, 40, 60, -7, 300,
                                                      status, idle.rows()),
        f'"{status}" and the closed-form line')
    app.release()


def test_client_side_frame_caption_close_box_and_move(make_sway, wayland, tmp_path):
    sway = make_sway(csd=True)
    app = wayland.start(sway, shots_dir=tmp_path)
    wx, wy, ww, wh = app.window_rect()
    assert (ww, wh) == (400, 400), (
        f"sway leaving decorations to the client: expected our 400x400 classic frame; "
        f"seen {ww}x{wh}")
    idle = app.expect_idle("inside our frame: the idle picture")
    # The caption: the title's white ink on the gradient, left of the close box.
    caption = sway.grab(wx + 3, wy + 3, 394, 19)
    ink = sum(1 for y in range(caption.height) for x in range(150)
              if caption.pixel(x, y) == (255, 255, 255))
    assert ink > 50, f"expected the title drawn in the caption; {ink} white pixels seen"
    # A drag inside the client is unchanged by the frame.
    app.press_at(30, 40)
    app.move(-3, 380)
    app.expect_line(30, 40, -3, 380, "drag inside the framed client, out over the frame")
    app.release()
    app.expect_idle(reference=idle)
    # The caption moves the window (xdg_toplevel.move).
    app.move_layout(wx + 100, wy + 10)
    app.press()
    # The move is asked for when the program handles the press: a frame later.
    assert app.frame_ended_after(time.monotonic())
    app.move_layout(wx + 40, wy + 60)
    app.release()
    moved = app.window_rect()
    assert (moved[0], moved[1]) == (wx - 60, wy + 50), (
        f"caption dragged by (-60,+50): expected the window at ({wx - 60},{wy + 50}); "
        f"seen ({moved[0]},{moved[1]})")
    # The close box asks to close.
    x, y, _, _ = app.window_rect()
    app.move_layout(x + 400 - 3 - 2 - 8, y + 3 + 9)
    app.press()
    app.release()
    app.expect_exit(0, "close box")


# Our frame's close box, 16 x 14 at (379, 5) of the 400 x 400 window: its
# corners raised (face top-left, dark shadow bottom-right) or pushed in (the
# colours swapped).
RAISED = ((0xD4, 0xD0, 0xC8), (0x40, 0x40, 0x40))
PUSHED = ((0x40, 0x40, 0x40), (0xFF, 0xFF, 0xFF))


def test_client_side_close_box_is_pushed_in_while_held_over_it(make_sway, wayland, tmp_path):
    sway = make_sway(csd=True)
    app = wayland.start(sway, shots_dir=tmp_path)
    x, y, _, _ = app.window_rect()

    def corners():
        box = sway.grab(x + 379, y + 5, 16, 14)
        return box.pixel(0, 0), box.pixel(15, 13)

    def shows(look, what):
        assert poll(lambda: corners() == look, 5, 0.05), (
            f"{what}: expected the close box's corners {look}; seen {corners()}")

    shows(RAISED, "at rest")
    app.move_layout(x + 387, y + 12)
    app.press()
    shows(PUSHED, "held over it")
    sway.screenshot(tmp_path / "close-box-pushed.png", (x, y, 400, 40))
    app.move_layout(x + 200, y + 200)
    shows(RAISED, "held, the pointer moved off it")
    app.move_layout(x + 390, y + 8)
    shows(PUSHED, "held, the pointer back over it")
    app.move_layout(x + 200, y + 10)
    app.release()
    shows(RAISED, "let go over the caption")
    assert app.frame_ended_after(time.monotonic()), (
        f"let go off the close box: expected it to keep running; it {app.state()}")


def test_a_press_in_the_client_while_a_frame_button_is_held(make_sway, wayland, tmp_path):
    # Each press goes where it is: the middle button pressed on the caption
    # and held does not take the left button's press in the client.
    sway = make_sway(csd=True)
    app = wayland.start(sway, shots_dir=tmp_path)
    idle = app.expect_idle("inside our frame: the idle picture")
    x, y, _, _ = app.window_rect()
    app.move_layout(x + 100, y + 10)
    app.press(2)
    app.press_at(40, 60)
    app.move(300, 200)
    app.expect_line(40, 60, 300, 200, "the middle button held from the caption: the drag")
    app.release()
    app.release(2)
    app.expect_idle("both let go", reference=idle)


def test_compositor_without_a_seat_shows_the_window(make_weston, wayland, tmp_path):
    # weston 10 headless has no wl_seat at all: nothing to read input from.
    weston = make_weston()
    app = wayland.start(weston, wait_window=False, workdir=tmp_path / "program")
    grew = app.frames_resume(10)
    assert grew is not None and app.running(), (
        f"weston headless (no wl_seat): expected it to run and draw frames; it {app.state()} "
        f"(stderr: {app.stderr()[:300]!r})")
    # weston's screenshooter takes the x byte of XRGB for alpha, so colours
    # come out washed; black stays black. The black ink from the close box's
    # cross (caption) down to the instruction line spans 377 x 60 in our frame.
    def black_box():
        shot = weston.screenshot_picture()
        black = [(x, y) for y in range(40, shot.height) for x in range(shot.width)
                 if shot.pixel(x, y) == (0, 0, 0)]
        return (min(x for x, _ in black), min(y for _, y in black),
                max(x for x, _ in black) + 1, max(y for _, y in black) + 1) if black else None

    box = poll(black_box, 10, 0.5)
    assert box is not None and (box[2] - box[0], box[3] - box[1]) == (377, 60), (
        f"no seat: expected the framed window's black ink in a 377x60 box on weston's output; "
        f"seen {box}")
    app.signal(15)
    app.expect_exit(-15, "SIGTERM (its default action)")


def _run(binary, env, timeout):
    start = time.monotonic()
    try:
        done = subprocess.run([str(binary)], env=env, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, timeout, []
    return done.returncode, time.monotonic() - start, \
        done.stderr.decode(errors="replace").splitlines()


def _bare_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SKIVORA_HOST")}
    env.update(extra)
    return env


@pytest.mark.parametrize("name, extra, names", [
    ("nothing set", {}, ("WAYLAND_DISPLAY", "DISPLAY")),
    ("dead Wayland socket", {"WAYLAND_DISPLAY": "/nonexistent/wayland-9"}, ("WAYLAND_DISPLAY",)),
])
def test_no_display_ends_at_once_with_one_line(wayland_binary, name, extra, names):
    code, seconds, lines = _run(wayland_binary, _bare_env(**extra), 2)
    assert code == 1 and len(lines) == 1 and lines[0].startswith("skivora: ") and all(
        n in lines[0] for n in names), (
        f"{name}: expected exit 1 within 2 s and one 'skivora: ' line naming {names}; seen "
        f"exit {code} after {seconds:.2f} s, stderr {lines[:4]}")


def _env_i(binary, variables, timeout, pass_fds=()):
    """The program started as `env -i NAME=VALUE ... skivora` starts it: an
    environment of those variables alone. (exit code, seconds, stderr lines)."""
    start = time.monotonic()
    command = ["env", "-i", *(f"{k}={v}" for k, v in variables.items()), str(binary)]
    try:
        done = subprocess.run(command, capture_output=True, timeout=timeout, pass_fds=pass_fds)
    except subprocess.TimeoutExpired:
        return None, timeout, []
    return done.returncode, time.monotonic() - start, \
        done.stderr.decode(errors="replace").splitlines()


# (what, variables, words the one line holds): libwayland's own reason in
# our line, and nothing of its own beside it.
ENV_I = [
    ("no XDG_RUNTIME_DIR", {"WAYLAND_DISPLAY": "wayland-1"},
     ("WAYLAND_DISPLAY=wayland-1", "XDG_RUNTIME_DIR is invalid or not set", "DISPLAY is not set")),
    ("a socket path past what a socket takes",
     {"XDG_RUNTIME_DIR": "/tmp", "WAYLAND_DISPLAY": "w" * 120},
     ("WAYLAND_DISPLAY=", "exceeds 108 bytes", "DISPLAY is not set")),
    ("a socket that is not there", {"XDG_RUNTIME_DIR": "/tmp", "WAYLAND_DISPLAY": "nowhere-1"},
     ("WAYLAND_DISPLAY=nowhere-1", "No such file or directory", "DISPLAY is not set")),
]


@pytest.mark.parametrize("what, variables, words", ENV_I, ids=[e[0] for e in ENV_I])
def test_start_up_line_with_env_i(wayland_binary, what, variables, words):
    code, seconds, lines = _env_i(wayland_binary, variables, 3)
    assert code == 1 and len(lines) == 1 and lines[0].startswith("skivora: ") and all(
        w in lines[0] for w in words), (
        f"env -i, {what}: expected exit 1 at once with one 'skivora: ' line holding {words}; "
        f"seen exit {code} after {seconds:.2f} s, stderr {lines[:4]}")


def test_no_xdg_runtime_dir_opens_on_x11_without_a_word(wayland_binary, make_display):
    x = make_display(wm=None)
    command = ["env", "-i", "WAYLAND_DISPLAY=wayland-1", f"DISPLAY={x.name}", str(wayland_binary)]
    program = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        shown = poll(lambda: x.find_window(TITLE), 10, 0.05)
    finally:
        program.kill()
        _, err = program.communicate()
    assert shown is not None and err == b"", (
        f"env -i with WAYLAND_DISPLAY unreachable and DISPLAY: expected the window on X11 and "
        f"nothing on stderr; seen window {shown}, stderr {err[:300]!r}")


def test_a_silent_wayland_socket_is_named_as_the_socket(wayland_binary):
    ours, theirs = socket.socketpair()
    try:
        code, seconds, lines = _env_i(wayland_binary, {"WAYLAND_SOCKET": str(theirs.fileno())},
                                      15, pass_fds=(theirs.fileno(),))
    finally:
        ours.close()
        theirs.close()
    assert code == 1 and 4 <= seconds <= 8 and len(lines) == 1 and \
        "WAYLAND_SOCKET=" in lines[0] and "WAYLAND_DISPLAY=" not in lines[0], (
            f"WAYLAND_SOCKET at a server that never answers: expected exit 1 after about 5 s with "
            f"one line naming WAYLAND_SOCKET; seen exit {code} after {seconds:.1f} s, stderr "
            f"{lines[:3]}")


BOUND = 5.0
# What a loaded machine may add to the bound before the line comes.
MARGIN = 3.0
# Long enough for many programs starting at once to draw a first frame.
AT_ONCE = 2.5


def _stall_outcome(app, launched, frames_by):
    """None when the program ended with one line naming Wayland, or drew
    frames soon after its launch (start-up had ended before the stall);
    otherwise what was seen."""
    if app.running():
        if frames_by is not None and frames_by - launched <= AT_ONCE:
            return None
        return (f"still running {time.monotonic() - launched:.1f} s after the launch, frames "
                f"{'never' if frames_by is None else f'from {frames_by - launched:.1f} s'}")
    code = app.popen.returncode
    lines = app.stderr().splitlines()
    if code == 1 and len(lines) == 1 and lines[0].startswith("skivora: ") and \
            "Wayland" in lines[0]:
        return None
    return f"exit {code}, stderr {lines[:3]}"


def test_a_compositor_that_stalls_in_start_up_does_not_hang_it(make_sway, wayland, tmp_path):
    # The compositor, behind a link, seems to stop after each number of its
    # messages up to those that bring the first frame: every wait of start-up
    # is bounded, the last ones (mapping, the first frame) too.
    sway = make_sway()
    with StallingLink(sway) as counting:
        app = wayland.start(sway, env={"WAYLAND_DISPLAY": counting.name}, wait_window=False,
                            workdir=tmp_path / "counting")
        assert poll(lambda: app.frames() or not app.running(), 30), "no frame over the link"
        whole = counting.passed
        app.kill()
    cuts = sorted(set(range(0, whole, max(1, whole // 12))) | set(range(max(0, whole - 12), whole)))
    stalls = []
    try:
        for n in cuts:
            link = StallingLink(sway, n)
            stalls.append([n, link, wayland.start(sway, env={"WAYLAND_DISPLAY": link.name},
                                                  wait_window=False, workdir=tmp_path / f"cut-{n}"),
                           time.monotonic(), None])
        began = time.monotonic()
        while time.monotonic() - began < BOUND + MARGIN:
            for stall in stalls:
                if stall[4] is None and stall[2].running() and stall[2].frames():
                    stall[4] = time.monotonic()
            if not any(a.running() and frames_by is None for _, _, a, _, frames_by in stalls):
                break
            time.sleep(0.05)
        hung = [(n, seen) for n, _, a, launched, frames_by in stalls
                if (seen := _stall_outcome(a, launched, frames_by)) is not None]
    finally:
        for _, link, a, _, _ in stalls:
            a.kill()
            link.close()
    assert not hung, (
        f"{whole} messages of the compositor's came before the first frame; the compositor "
        f"silent after N of them: expected exit 1 with one line naming Wayland within "
        f"{BOUND + MARGIN:.0f} s (or frames at once) for every N; seen, for N: "
        + "; ".join(f"{n}: {seen}" for n, seen in hung))


def test_silent_wayland_socket_gives_up_after_about_5_s(wayland_binary, tmp_path):
    path = tmp_path / "silent"
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(str(path))
    server.listen(4)
    accepted = []
    threading.Thread(target=lambda: accepted.append(server.accept()), daemon=True).start()
    try:
        code, seconds, lines = _run(wayland_binary, _bare_env(WAYLAND_DISPLAY=str(path)), 15)
    finally:
        server.close()
    assert code == 1 and 4 <= seconds <= 8 and len(lines) == 1 and "Wayland" in lines[0], (
        f"a Wayland socket that never answers: expected exit 1 after about 5 s with one line "
        f"naming Wayland; seen exit {code} after {seconds:.1f} s, stderr {lines[:3]}")


def test_a_silent_wayland_socket_and_a_silent_x_server_are_both_named(wayland_binary, tmp_path):
    path = tmp_path / "silent"
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(str(path))
    server.listen(4)
    listener, number = links.listen()  # takes connections, never answers
    try:
        code, seconds, lines = _run(wayland_binary, _bare_env(
            WAYLAND_DISPLAY=str(path), DISPLAY=f"127.0.0.1:{number}"), 20)
    finally:
        server.close()
        listener.close()
    said = lines[0] if lines else ""
    assert code == 1 and len(lines) == 1 and "WAYLAND_DISPLAY=" in said and \
        f"DISPLAY=127.0.0.1:{number}" in said, (
            f"a Wayland socket and an X server that never answer: expected exit 1 with one line "
            f"naming both; seen exit {code} after {seconds:.1f} s, stderr {lines[:3]}")


def test_both_variables_set_wayland_is_chosen(make_sway, make_display, wayland, linux,
                                              wayland_binary, tmp_path):
    sway = make_sway()
    x = make_display(wm="openbox")
    app = wayland.start(sway, env={"DISPLAY": x.name}, shots_dir=tmp_path)
    assert x.find_window(TITLE) is None, "both set: expected no window on the X server"
    app.expect_idle("both set: the window on Wayland")


@pytest.mark.parametrize("forced", ["x11", "wayland"])
def test_skivora_host_forces_one(make_sway, make_display, wayland, linux, wayland_binary, start,
                                 tmp_path, forced):
    sway = make_sway()
    x = make_display(wm="openbox")
    both = {"SKIVORA_HOST": forced}
    if forced == "x11":
        both.update(WAYLAND_DISPLAY=sway.socket, XDG_RUNTIME_DIR=str(sway.runtime))
        app = start(linux, x, env=both)
        assert not [v for v in sway.views() if v.get("name") == TITLE], (
            "SKIVORA_HOST=x11: expected no window on the Wayland compositor")
    else:
        both["DISPLAY"] = x.name
        app = wayland.start(sway, env=both, shots_dir=tmp_path)
        assert x.find_window(TITLE) is None, "SKIVORA_HOST=wayland: expected none on X"
    app.expect_idle(f"SKIVORA_HOST={forced}: the window there")


def test_skivora_host_forced_to_a_missing_one_ends_with_one_line(wayland_binary, make_display):
    x = make_display(wm=None)
    code, seconds, lines = _run(wayland_binary, _bare_env(DISPLAY=x.name,
                                                          SKIVORA_HOST="wayland"), 3)
    assert code == 1 and len(lines) == 1 and "SKIVORA_HOST=wayland" in lines[0], (
        f"SKIVORA_HOST=wayland with only DISPLAY: expected exit 1 and one line naming "
        f"SKIVORA_HOST=wayland; seen exit {code} after {seconds:.1f} s, stderr {lines[:3]}")
