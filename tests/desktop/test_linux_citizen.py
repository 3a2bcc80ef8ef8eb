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
    assert done.stdout.startswith("Usage: skivora [--scale N] [-h|--help] [--version]\n"), (
        done.stdout)
    for text in ("--version", "--scale N", "394 x 375", "SKIVORA_SCALE", "SKIVORA_HOST"):
        assert text in done.stdout, f"--help: expected {text!r} in {done.stdout!r}"
    # GNU's convention: it ends with where to report bugs and the home page.
    last = done.stdout.splitlines()[-2:]
    assert last[0].startswith("Report bugs to: http") and "home page: <http" in last[1], last
    # -h, as GTK and Qt programs answer it.
    short = run(linux_binary, "-h")
    assert (short.returncode, short.stdout, short.stderr) == (0, done.stdout, ""), short


def test_version_is_the_projects_with_its_copyright_and_licences(linux_binary, repo):
    version = VERSION.search((repo / "CMakeLists.txt").read_text()).group(1)
    done = run(linux_binary, "--version")
    assert (done.returncode, done.stderr) == (0, ""), (done.returncode, done.stderr)
    lines = done.stdout.splitlines()
    assert lines[0] == f"skivora {version}", lines
    assert lines[1].startswith("Copyright (C) "), lines
    text = " ".join(lines)
    assert "GNU GPL version 2 or later" in text and "MIT" in text, text


@pytest.mark.parametrize("args, output", [
    (("--hel",), "Usage: skivora"),
    (("--h",), "Usage: skivora"),
    (("--vers",), "skivora "),
    # --version ignores what follows it, as GNU asks.
    (("--version", "--bogus"), "skivora "),
    (("--version", "-v", "file.txt"), "skivora "),
])
def test_prefixes_and_what_follows_version(linux_binary, args, output):
    done = run(linux_binary, *args)
    assert (done.returncode, done.stderr) == (0, ""), (args, done.returncode, done.stderr)
    assert done.stdout.startswith(output), (args, done.stdout)


def test_double_dash_ends_the_options(linux_binary):
    # "--" alone is no argument at all: past the command line, it fails only
    # for want of a display.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    done = run(linux_binary, "--", env=env)
    assert done.returncode == 1 and "no display" in done.stderr, (done.returncode, done.stderr)


@pytest.mark.parametrize("option", ["--help", "--version"])
def test_output_that_cannot_be_written_is_an_error(linux_binary, option):
    with open("/dev/full", "w") as full:
        done = subprocess.run([str(linux_binary), option], stdout=full, stderr=subprocess.PIPE,
                              text=True, timeout=5)
    assert done.returncode == 1, f"{option} >/dev/full: exit {done.returncode}"
    assert done.stderr == "skivora: write error: No space left on device\n", done.stderr


def test_an_unknown_argument_is_echoed_safely(linux_binary):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    raw = subprocess.run([str(linux_binary), b"--\xff\x1b[2J"], capture_output=True, env=env,
                         timeout=5)
    assert raw.returncode == 2
    assert raw.stderr.splitlines()[0] == rb"skivora: unrecognized option '--\xff\x1b[2J'", raw.stderr
    long = run(linux_binary, "x" * 120_000, env=env)
    first = long.stderr.splitlines()[0]
    assert long.returncode == 2 and len(first) < 200, (long.returncode, len(first))
    assert first.endswith("... (120000 bytes)'"), first


@pytest.mark.parametrize("args, named", [
    (("--bogus",), "unrecognized option '--bogus'"),
    (("-v",), "unrecognized option '-v'"),
    # A scale it cannot use is refused here, where the variable's is ignored.
    (("--scale", "9"), "--scale=9 is not a whole number from 1 to 8"),
    (("--scale=1.5",), "--scale=1.5 is not a whole number from 1 to 8"),
    (("--scale",), "option '--scale' requires an argument"),
    (("file.txt",), "unexpected argument 'file.txt'"),
    # A good option does not let a bad one through.
    (("--help", "--bogus"), "unrecognized option '--bogus'"),
    (("--bogus", "--version"), "unrecognized option '--bogus'"),
    # An operand ends the options; "--" does too.
    (("file.txt", "--version"), "unexpected argument 'file.txt'"),
    (("--", "--help"), "unexpected argument '--help'"),
    (("--help=yes",), "option '--help=yes' takes no value"),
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


def test_a_long_or_binary_display_name_is_shown_safely(linux_binary):
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SKIVORA_HOST")}
    for value, shown in ((":" + "9" * 5000, ":" + "9" * 39 + "... (5001 bytes)"),
                         (":1\x1b[2J", ":1\\x1b[2J")):
        done = run(linux_binary, env=dict(environment, DISPLAY=value))
        lines = done.stderr.splitlines()
        assert done.returncode == 1 and len(lines) == 1, (done.returncode, lines)
        assert len(lines[0]) < 400 and f"DISPLAY={shown} " in lines[0], lines[0][:400]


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
    # Task bars match a window to its desktop entry (and its icon) by class:
    # the entry's StartupWMClass is the app id, as the package tests check.
    project = (repo / "packaging/project.cmake").read_text()
    app_id = re.search(r'^set\(SKIVORA_APP_ID "([^"]+)"\)', project, re.M).group(1)
    assert app.window.get_wm_class() == ("skivora", app_id), app.window.get_wm_class()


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


@pytest.mark.parametrize("args, env, scale", [
    (("--scale", "2"), {}, 2),
    # The option takes the variable's place, whatever the variable holds.
    (("--scale=1",), {"SKIVORA_SCALE": "2"}, 1),
    (("--scale", "2"), {"SKIVORA_SCALE": "bogus", "GDK_SCALE": "1"}, 2),
])
def test_the_scale_option_wins_over_the_variable(linux, display, start, args, env, scale):
    program = start(linux, display, env=env, args=args)
    _, _, w, h = program.client_geometry()
    assert (w, h) == (CLIENT_SIZE[0] * scale, CLIENT_SIZE[1] * scale), (
        f"{args} {env}: expected the client area at scale {scale}; seen {w}x{h}")
    assert "SKIVORA_SCALE" not in program.stderr(), program.stderr()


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
