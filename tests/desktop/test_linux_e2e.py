"""The Linux build on X11 as it starts: with no display, on Xvfb with openbox
(its window, the idle picture, minimised and restored) and on a 16-bit
screen, checked pixel by pixel. Its keys and drag are test_keys.py's and
test_drag.py's, on every platform."""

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


def test_minimised_and_restored_shows_the_idle_picture_again(app):
    # Idle frames send nothing, so a window that was hidden and shown again
    # must be repainted from what it showed last.
    before = app.expect_idle()
    app.minimise()
    app.restore()
    app.expect_idle("minimised and restored: the idle picture again", reference=before)


def test_16_bit_screen_shows_the_same_idle_picture(linux, make_display, start):
    # The window surface is not XRGB8888 there.
    on24 = start(linux, make_display(depth=24))
    reference = on24.expect_idle()
    on24.kill()
    on16 = start(linux, make_display(depth=16))
    on16.expect_idle("16-bit screen: the same idle picture", reference=reference)
