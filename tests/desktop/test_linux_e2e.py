"""The Linux build end to end: the real binary on Xvfb with openbox, driven by
XTest, checked pixel by pixel."""

import os
import subprocess
import time

import pytest

from .program import CLIENT_SIZE, TITLE


@pytest.mark.parametrize("name, env", [
    ("no DISPLAY", {}),
    ("dead DISPLAY", {"DISPLAY": ":9999"}),
])
def test_without_a_display_it_ends_at_once_with_one_line(linux_binary, tmp_path, name, env):
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    environment.update(env)
    start = time.monotonic()
    try:
        done = subprocess.run([str(linux_binary)], env=environment, capture_output=True,
                              timeout=2)
    except subprocess.TimeoutExpired:
        pytest.fail(f"{name}: expected exit 1 within 2 s; seen: still running after 2 s")
    lines = done.stderr.decode(errors="replace").splitlines()
    assert (done.returncode, len(lines)) == (1, 1) and lines[0].startswith("skivora: "), (
        f"{name}: expected exit 1 and one 'skivora: ' line on stderr; seen exit "
        f"{done.returncode} after {time.monotonic() - start:.2f} s, stderr {lines[:4]}")


def test_window_and_idle_picture(app):
    x, y, w, h = app.client_geometry()
    assert (w, h) == CLIENT_SIZE, (
        f'window "{TITLE}": expected a {CLIENT_SIZE[0]}x{CLIENT_SIZE[1]} client area; '
        f"seen {w}x{h} at ({x},{y})")
    app.expect_idle("idle: white, both text lines in black, nothing else")


def test_drag_inside_follows_the_cursor(app, screenshots_wanted, repo):
    # The anchor is where the cursor is when the press is handled, so the
    # press must be seen on screen before the cursor moves on.
    app.press_at(40, 60)
    app.move(330, 200)
    app.expect_line(40, 60, 330, 200, "drag to (330,200): exactly the closed-form line")
    if screenshots_wanted:
        # The window and its frame, for the README.
        left, right, top, bottom = app.frame_extents()
        x, y, w, h = app.client_geometry()
        app.display.screenshot(repo / "docs/screenshot-linux.png",
                               (x - left, y - top, w + left + right, h + top + bottom))
    app.move(100, 360)
    app.expect_line(40, 60, 100, 360, "drag on to (100,360): the line follows the cursor")
    app.release()
    app.expect_idle("release: the line is gone")


def test_drag_outside_the_window_draws_towards_the_outside_point(app):
    app.press_at(200, 300)
    for x, y, where in ((-150, 320, "left of"), (520, -40, "above and right of")):
        app.move(x, y)
        app.expect_line(200, 300, x, y, f"drag {where} the window to ({x},{y})")
    app.release()
    app.move(100, 200)
    app.expect_idle("release outside the window ends the drag")


def test_minimised_and_restored_shows_the_idle_picture_again(app):
    # Idle frames send nothing, so a window that was hidden and shown again
    # must be repainted from what it showed last.
    before = app.expect_idle()
    app.minimise()
    app.restore()
    app.expect_idle("minimised and restored: the idle picture again", reference=before)


def test_keys_that_do_not_quit_then_escape(app):
    for key in ("q", "Return", "F1"):
        app.key(key)
        sent = time.monotonic()
        assert app.frame_ended_after(sent), (
            f"key {key}: expected it to keep running and drawing; it {app.state()}")
    app.key("Escape")
    app.expect_exit(0, "key Escape")
    assert app.stderr() == "", f"expected nothing on stderr in a normal run; seen {app.stderr()[:300]!r}"


@pytest.mark.parametrize("key, modifiers", [
    ("x", ()),
    ("x", ("Shift_L",)),
    ("Caps_Lock+x", ()),
    ("F9", ()),
    ("F12", ()),
])
def test_quit_keys(app, key, modifiers):
    if key == "Caps_Lock+x":
        app.key("Caps_Lock")
        app.key("x")
        app.key("Caps_Lock")
    else:
        app.key(key, modifiers)
    app.expect_exit(0, f"key {'+'.join(modifiers + (key,))}")


@pytest.mark.parametrize("how", ["close_box", "close_via_wm"])
def test_close_box_ends_it_with_0(app, how):
    getattr(app, how)()
    app.expect_exit(0, how)


def test_16_bit_screen_shows_the_same_idle_picture(linux, make_display, start):
    # The window surface is not XRGB8888 there.
    on24 = start(linux, make_display(depth=24))
    reference = on24.expect_idle()
    on24.kill()
    on16 = start(linux, make_display(depth=16))
    on16.expect_idle("16-bit screen: the same idle picture", reference=reference)
