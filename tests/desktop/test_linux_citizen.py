"""The Linux build as a desktop expects of a program: its command line, an
error a user can act on, its icon on the window, and whole-number scaling on
a HiDPI screen."""

import os
import re
import subprocess

import pytest
from Xlib import X, Xatom

from . import pixels
from .display import poll
from .picture import Picture
from .program import CLIENT_SIZE

VERSION = re.compile(r"^project\(skivora VERSION (\S+)", re.M)
ICON_PNG = "packaging/icons/skivora-48.png"


def run(binary, *args, env=None, timeout=5):
    return subprocess.run([str(binary), *args], capture_output=True, text=True, env=env,
                          timeout=timeout)


# --- the command line -------------------------------------------------------


def test_help_prints_usage_and_exits_0(linux_binary):
    done = run(linux_binary, "--help")
    assert done.returncode == 0 and done.stderr == "", (done.returncode, done.stderr)
    assert done.stdout.startswith("Usage: skivora [--help] [--version]\n"), done.stdout
    for text in ("--version", "394 x 375", "SKIVORA_SCALE"):
        assert text in done.stdout, f"--help: expected {text!r} in {done.stdout!r}"


def test_version_is_the_projects(linux_binary, repo):
    version = VERSION.search((repo / "CMakeLists.txt").read_text()).group(1)
    done = run(linux_binary, "--version")
    assert (done.returncode, done.stdout, done.stderr) == (0, f"skivora {version}\n", "")


@pytest.mark.parametrize("args, named", [
    (("--bogus",), "unrecognized option '--bogus'"),
    (("-h",), "unrecognized option '-h'"),
    (("file.txt",), "unexpected argument 'file.txt'"),
    # A good option does not let a bad one through.
    (("--help", "--bogus"), "unrecognized option '--bogus'"),
    (("--version", "-v"), "unrecognized option '-v'"),
])
def test_anything_else_is_an_error_with_a_hint(linux_binary, args, named):
    # With no display either: the command line is judged before a window.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    done = run(linux_binary, *args, env=env)
    assert (done.returncode, done.stdout) == (2, ""), (args, done.returncode, done.stdout)
    assert done.stderr.splitlines() == [
        f"skivora: {named}", "Try 'skivora --help' for more information."], done.stderr


# --- no display -------------------------------------------------------------


@pytest.mark.parametrize("env, tried", [
    ({}, "DISPLAY is not set, WAYLAND_DISPLAY is not set"),
    ({"DISPLAY": ":9999"}, "DISPLAY=:9999 could not be opened, WAYLAND_DISPLAY is not set"),
])
def test_no_display_says_what_was_tried_and_what_to_do(linux_binary, env, tried):
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SKIVORA_HOST")}
    environment.update(env)
    done = run(linux_binary, env=environment)
    lines = done.stderr.splitlines()
    assert done.returncode == 1 and len(lines) == 1, (done.returncode, lines)
    assert f"({tried})" in lines[0], lines[0]
    assert "set DISPLAY or WAYLAND_DISPLAY" in lines[0], lines[0]
    # The user's words, not a list of a library's drivers.
    assert "KMSDRM" not in lines[0] and "x11," not in lines[0], lines[0]


def test_a_host_named_by_the_user_is_named_back(linux_binary):
    environment = dict(os.environ, SKIVORA_HOST="nosuchhost")
    done = run(linux_binary, env=environment)
    lines = done.stderr.splitlines()
    assert done.returncode == 1 and len(lines) == 1, (done.returncode, lines)
    assert "SKIVORA_HOST=nosuchhost" in lines[0] and "unset SKIVORA_HOST" in lines[0]


# --- the window's icon --------------------------------------------------------


def png_argb(path):
    """The PNG's pixels as 0xAARRGGBB values, row by row (ImageMagick)."""
    raw = subprocess.run(["convert", str(path), "-depth", "8", "rgba:-"], check=True,
                         capture_output=True).stdout
    return [raw[i + 3] << 24 | raw[i] << 16 | raw[i + 1] << 8 | raw[i + 2]
            for i in range(0, len(raw), 4)]


def test_the_window_shows_the_packaged_icon(app, repo):
    atom = app.conn.intern_atom("_NET_WM_ICON")
    prop = app.window.get_full_property(atom, Xatom.CARDINAL, sizehint=100000)
    assert prop is not None, "expected _NET_WM_ICON on the window; there is none"
    # Several sizes, each its width, its height and its pixels: the packaged
    # 48 x 48 first.
    icons, values = [], list(prop.value)
    while len(values) >= 2:
        w, h = values[0], values[1]
        icons.append((w, h, values[2:2 + w * h]))
        values = values[2 + w * h:]
    assert not values and all(len(a) == w * h for w, h, a in icons), "a truncated icon"
    sizes = [(w, h) for w, h, _ in icons]
    assert sizes[0] == (48, 48) and len(sizes) >= 3 and (16, 16) in sizes, sizes
    argb = icons[0][2]
    expected = png_argb(repo / ICON_PNG)
    differ = [i for i, (a, b) in enumerate(zip(argb, expected)) if a != b]
    assert not differ, (f"icon pixels differ from {ICON_PNG} at {len(differ)} places, first "
                        f"({differ[0] % 48},{differ[0] // 48}): 0x{argb[differ[0]]:08x} "
                        f"instead of 0x{expected[differ[0]]:08x}")


def test_the_window_class_is_the_desktop_entrys(app, repo):
    # Task bars match a window to its desktop entry (and its icon) by class.
    entry = (repo / "packaging/skivora.desktop").read_text().splitlines()
    wm_class = next(line.split("=", 1)[1] for line in entry
                    if line.startswith("StartupWMClass="))
    assert app.window.get_wm_class()[1] == wm_class, app.window.get_wm_class()


# --- HiDPI: whole-number scaling ---------------------------------------------


def set_x_resources(display, text):
    """RESOURCE_MANAGER on the root window, as xrdb -load leaves it."""
    display.conn.screen().root.change_property(
        display.conn.intern_atom("RESOURCE_MANAGER"), Xatom.STRING, 8, text.encode())
    display.conn.sync()


@pytest.mark.parametrize("env, resources, scale", [
    ({"SKIVORA_SCALE": "2"}, None, 2),
    ({}, "Xft.dpi:\t192\n", 2),
    ({}, "Xcursor.size:\t24\nXft.dpi:\t144\n", 1),
    ({"GDK_SCALE": "2"}, None, 2),
    # GDK_SCALE comes before Xft.dpi; SKIVORA_SCALE before both.
    ({"GDK_SCALE": "1"}, "Xft.dpi:\t192\n", 1),
    ({"SKIVORA_SCALE": "1", "GDK_SCALE": "2"}, "Xft.dpi:\t192\n", 1),
    ({"SKIVORA_SCALE": "2", "GDK_SCALE": "1"}, None, 2),
])
def test_scale_comes_from_the_user_then_the_desktop(linux, display, start, env, resources,
                                                      scale):
    if resources is not None:
        set_x_resources(display, resources)
    program = start(linux, display, env=env)
    _, _, w, h = program.client_geometry()
    assert (w, h) == (CLIENT_SIZE[0] * scale, CLIENT_SIZE[1] * scale), (
        f"{env} {resources!r}: expected the client area at scale {scale}; seen {w}x{h}")


def test_a_scale_it_cannot_use_is_reported_and_ignored(linux, display, start):
    program = start(linux, display, env={"SKIVORA_SCALE": "1.5"})
    _, _, w, h = program.client_geometry()
    assert (w, h) == CLIENT_SIZE
    assert "SKIVORA_SCALE=1.5 is not a whole number" in program.stderr(), program.stderr()


def downscale(picture, n):
    """(the picture at 1/n, the places where an n x n block is not one colour)."""
    w, h = picture.width // n, picture.height // n
    out = bytearray()
    broken = []
    for y in range(h):
        for x in range(w):
            colour = picture.pixel(x * n, y * n)
            if any(picture.pixel(x * n + i, y * n + j) != colour
                   for j in range(n) for i in range(n)):
                broken.append((x, y))
            out += bytes(colour)
    return Picture(w, h, out), broken


# Room for the 788 x 750 window, and for the pointer 150 program pixels left
# of it.
BIG_SCREEN = (1920, 1200)


def start_scaled(linux, make_display, start, env, depth=24):
    program = start(linux, make_display(size=BIG_SCREEN, depth=depth), env=env)
    program.move_window(400, 40)
    program.settle_geometry()
    return program


def expect_scaled(program, n, judge, what, timeout=10):
    """Snaps until the picture is whole n x n blocks and its 1/n picture
    passes judge; AssertionError with what was seen otherwise."""
    seen = []

    def good():
        shot = program.snap()
        if (shot.width, shot.height) != (CLIENT_SIZE[0] * n, CLIENT_SIZE[1] * n):
            seen[:] = [f"client area {shot.width}x{shot.height}"]
            return None
        small, broken = downscale(shot, n)
        seen[:] = ([f"{len(broken)} blocks of more than one colour, first {broken[:4]}"]
                   if broken else []) + judge(small)
        return None if seen else small

    small = poll(good, timeout, 0.1)
    if small is None:
        path = program.keep_screen(what)
        raise AssertionError(f"{what}: {'; '.join(seen[:4])} (screen kept as {path})")
    return small


# At 16 bits the window surface is not XRGB8888 and the squares are converted;
# at 30 and 8 (PseudoColor) they go through the visual's own format.
@pytest.mark.parametrize("depth", [24, 16, 30, 8])
def test_at_scale_2_every_pixel_is_a_2x2_block_of_the_1x_picture(linux, make_display, start,
                                                                   depth):
    at1 = start(linux, make_display(depth=depth))
    reference = at1.expect_idle()
    at1.kill()
    at2 = start_scaled(linux, make_display, start, {"SKIVORA_SCALE": "2"}, depth)
    expect_scaled(at2, 2, lambda p: pixels.check_idle(p.rows(), p.width, p.height,
                                                      reference.rows()),
                  "scale 2, idle: the 1x idle picture, each pixel a 2x2 block")


@pytest.mark.parametrize("depth", [24, 16, 30, 8])
def test_at_scale_2_a_drag_is_exact_in_program_coordinates(linux, make_display, start, depth):
    program = start_scaled(linux, make_display, start, {"SKIVORA_SCALE": "2"}, depth)

    def line(x1, y1, x2, y2):
        def judge(p):
            problems = pixels.check_line(p.rows(), p.width, p.height, x1, y1, x2, y2)
            # A 16-bit screen rounds the generator's colours: the pixels'
            # places and their one colour are still judged.
            return [m for m in problems if depth == 24 or not m.startswith("colour ")]
        return judge

    # Device pixels: the odd one of each 2x2 block is still the block's
    # program pixel; left of and above the window, -301 is -151, not -150.
    program.move(2 * 40 + 1, 2 * 60 + 1)
    program.press()
    expect_scaled(program, 2, line(40, 60, 40, 60), "scale 2, press at (81,121)")
    for device, client in (((2 * 330 + 1, 2 * 200 + 1), (330, 200)),
                           ((-301, 2 * 320 + 1), (-151, 320)),
                           ((-1, -1), (-1, -1))):
        program.move(*device)
        expect_scaled(program, 2, line(40, 60, *client),
                      f"scale 2, drag to device {device}: the line to {client}")
    program.release()
    expect_scaled(program, 2, lambda p: pixels.check_idle(p.rows(), p.width, p.height, None),
                  "scale 2, release: idle again")
