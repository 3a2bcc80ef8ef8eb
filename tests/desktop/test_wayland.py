"""The Linux build on Wayland: the real binary on a headless sway (or weston,
which has no seat), driven by virtual input, judged by the same pixel oracle
as on X11. Its quit keys and drag are test_keys.py's and test_drag.py's, on
every platform."""

import os
import socket
import subprocess
import threading
import time

import pytest

from . import pixels
from .display import poll
from .program import CLIENT_SIZE, TITLE
from .wayland import APP_ID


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


@pytest.mark.parametrize("output_scale, asked, logical, per_pixel", [
    (2, None, (394, 375), 2),  # crisp 2x from the output's scale
    (2, "2", (394, 375), 2),   # SKIVORA_SCALE in place of it, not on top of it
    (1, "2", (788, 750), 2),   # SKIVORA_SCALE alone, as on X11
], ids=["output-2", "output-2-SKIVORA_SCALE-2", "output-1-SKIVORA_SCALE-2"])
def test_scale_shows_each_pixel_as_a_crisp_square(make_sway, wayland, tmp_path, output_scale,
                                                   asked, logical, per_pixel):
    # Room for the whole window, its title bar too, at either scale.
    sway = make_sway(scale=output_scale, size=(1600, 1200))
    env = {"SKIVORA_SCALE": asked} if asked else {}
    app = wayland.start(sway, env=env, shots_dir=tmp_path, scale=logical[0] // CLIENT_SIZE[0])
    seen = _view_facts(app)["size"]
    assert seen == logical, (
        f"output scale {output_scale}, SKIVORA_SCALE={asked}: expected {logical[0]}x{logical[1]} "
        f"logical; seen {seen[0]}x{seen[1]}")
    idle = app.expect_idle(f"output scale {output_scale}: the idle picture, pixel for pixel")
    x, y, w, h = app.client_geometry()
    full = sway.grab(x, y, w, h)
    assert (full.width, full.height) == (394 * per_pixel, 375 * per_pixel)
    bad = _blocks_uniform(full, per_pixel)
    assert not bad, f"expected every program pixel as a {per_pixel}x{per_pixel} square; not at {bad}"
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


def test_compositor_without_a_seat_shows_the_window(make_weston, wayland, tmp_path):
    # weston 10 headless has no wl_seat at all: no pointer, no keyboard.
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
