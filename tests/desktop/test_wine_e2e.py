"""The Windows build end to end under Wine: skivora.exe on Xvfb with openbox
in one prefix, under a Japanese locale (code page 932), driven by XTest and
judged from whole frames against what the same GDI draws for its text lines."""

import os
import time
from pathlib import Path

import pytest

from . import wine_frame
from .display import Display
from .program import CLIENT_SIZE, TITLE

pytestmark = pytest.mark.wine

INSTRUCTION = "ウィンドウを左クリックしたままカーソルを移動"
ANCHOR = (40, 90)
INSIDE = (300, 210)
# Left of the window, which is moved right first to leave room for it.
OUTSIDE = (-30, 250)
STATUS_AT, INSTRUCTION_AT = (10, 10), (10, 30)


def status_on(x2, y2):
    return "Drag:ON x1:%03d y1:%03d x2:%03d y2:%03d" % (*ANCHOR, x2, y2)


# Each state's status line, drawn by the text reference program.
STATUS_LINES = {
    "off": "Drag:OFF",
    "on_start": status_on(*ANCHOR),
    "on_in": status_on(*INSIDE),
    "on_out": status_on(*OUTSIDE),
}


@pytest.fixture(scope="module")
def wine_display(tmp_path_factory):
    """One display for the module: Wine's desktop process binds to the display
    it meets first, and each new one costs a restart of the server."""
    with Display(wm="openbox", workdir=tmp_path_factory.mktemp("wine-display")) as display:
        yield display


@pytest.fixture(scope="module")
def text_reference(wine_exe, wine, wine_prefix, wine_display, tmp_path_factory):
    """{name: (Picture, "face charset=N")} for each status line and the
    instruction line, as skivora_text_reference.exe draws them under Wine in
    the locale the program runs in."""
    exe = Path(os.environ.get("SKIVORA_TEXT_REFERENCE") or
               wine_exe.parent / "tests/windows/skivora_text_reference.exe")
    if not exe.is_file():
        pytest.fail(f"no text reference program at {exe} (it is built with the Windows build)")
    work = tmp_path_factory.mktemp("text-reference")
    args = [exe, f"ins=x:{INSTRUCTION.encode('cp932').hex()}", f"insw=w:{INSTRUCTION}"]
    args += [f"{name}=a:{text}" for name, text in STATUS_LINES.items()]
    done = wine_prefix.run(args, wine_display, env=wine_prefix.locale_env() if wine.japanese
                           else {}, cwd=work, capture=True, timeout=120)
    output = done.stdout.decode(errors="replace").replace("\r", "")
    assert done.returncode == 0, (f"the text reference program: expected exit 0; seen "
                                  f"{done.returncode}, output {output!r} "
                                  f"{done.stderr.decode(errors='replace')[-300:]!r}")
    fonts = {}
    for line in output.splitlines():
        name, _, _, face = line.split(" ", 3)
        fonts[name] = face
    return {name: (wine_frame.read_ppm(work / f"{name}.ppm"), fonts.get(name, "?"))
            for name in ("ins", "insw", *STATUS_LINES)}


@pytest.fixture
def program(request, wine, wine_display, start):
    """skivora.exe on the module's display, focused; ended after the test."""
    # A failure keeps this display's screen, as with the harness's displays.
    request.node.skivora_displays = [wine_display]
    started = start(wine, wine_display)
    yield started
    started.kill()


def expect_frame(program, refs, what, state, line=None, timeout=10.0, keep=None):
    """Pictures of the client area until one shows a whole frame of state
    (its status line and the instruction line exactly as the reference draws
    them), which must then be right. Returns (message, colour). With keep,
    that frame is saved there as a PNG with the window's frame around it."""
    texts = [(*STATUS_AT, refs[state][0]), (*INSTRUCTION_AT, refs["ins"][0])]
    expected = f'a whole frame of "{STATUS_LINES[state]}"' + (
        f", the closed-form line {line} in one colour" if line else ", white but for the text")
    x, y, w, h = program.client_geometry()
    # The area grabbed: the client area, or with keep the window and its
    # frame with a margin, from which the client area is judged.
    left, right, top, bottom = program.frame_extents() if keep else (0, 0, 0, 0)
    margin = 12 if keep else 0
    area = (max(x - left - margin, 0), max(y - top - margin, 0))
    area += (min(w + left + right + 2 * margin, program.display.size[0] - area[0]),
             min(h + top + bottom + 2 * margin, program.display.size[1] - area[1]))
    deadline = time.monotonic() + timeout
    while True:
        grabbed = program.display.grab(*area)
        shot = grabbed.crop(x - area[0], y - area[1], w, h)
        verdict, message, colour = wine_frame.judge(shot, texts, line)
        if verdict == wine_frame.WHOLE:
            if keep:
                grabbed.save_png(keep)
            return message, colour
        if verdict == wine_frame.WRONG or time.monotonic() >= deadline:
            break
        time.sleep(0.02)
    path = program.keep_screen(what)
    if verdict != wine_frame.WRONG:
        message = f"no whole frame in {timeout:.0f} s ({message})"
    raise AssertionError(f"{what}: expected {expected}; seen: {message} (screen kept as {path})")


def test_instruction_line_draws_as_japanese_in_a_japanese_font(wine, text_reference):
    assert wine.japanese, ("instruction line: expected a ja_JP.UTF-8 locale to show it in; seen "
                           "none, and localedef could not make one (Debian: locales)")
    face = text_reference["ins"][1]
    assert face.endswith("charset=128"), (
        "instruction line: expected the system font under ja_JP to be a Japanese (Shift-JIS, "
        f"charset 128) font; seen {face}")
    bytes_drawn, text_drawn = text_reference["ins"][0], text_reference["insw"][0]
    assert (bytes_drawn.width, bytes_drawn.height, bytes_drawn.rgb) == (
        text_drawn.width, text_drawn.height, text_drawn.rgb), (
        "instruction line: expected its code page 932 bytes to draw as the Japanese text; seen "
        f"{bytes_drawn.width}x{bytes_drawn.height} against {text_drawn.width}x{text_drawn.height}"
        " pixels that differ")


def test_window_and_first_frame(program, text_reference):
    name = program.window.get_wm_name()
    x, y, w, h = program.client_geometry()
    assert (name, (w, h)) == (TITLE, CLIENT_SIZE), (
        f'expected window "{TITLE}" with a {CLIENT_SIZE[0]}x{CLIENT_SIZE[1]} client area; '
        f'seen "{name}" with {w}x{h} at ({x},{y})')
    expect_frame(program, text_reference, "first frame", "off")


@pytest.mark.parametrize("key", ["q", "Return", "F1"])
def test_keys_that_do_not_quit(program, text_reference, key):
    expect_frame(program, text_reference, "before the key", "off")
    program.key(key)
    # Time for a quit key to have ended it.
    time.sleep(0.7)
    assert program.running(), (
        f"key {key}: expected the program to keep running; seen it {program.state()}")
    expect_frame(program, text_reference, f"after key {key}: still drawing", "off")


def test_drag_inside_then_outside_then_release(program, text_reference, screenshots_wanted,
                                               repo):
    refs = text_reference
    program.move_window(200, 150)
    geometry = program.settle_geometry()
    assert geometry[0] >= -OUTSIDE[0], (
        f"expected the window moved right to leave room for the cursor at {OUTSIDE}; "
        f"seen its client area at {geometry}")
    program.move(*ANCHOR)
    time.sleep(0.3)
    program.press()
    # The anchor is where the cursor is when the press is handled, so the
    # cursor stays until a frame shows the press handled.
    expect_frame(program, refs, f"press at {ANCHOR}", "on_start", (*ANCHOR, *ANCHOR))
    for step in (1, 2, 3, 4):
        program.move(ANCHOR[0] + (INSIDE[0] - ANCHOR[0]) * step // 4,
                     ANCHOR[1] + (INSIDE[1] - ANCHOR[1]) * step // 4)
        time.sleep(0.05)
    inside = (*ANCHOR, *INSIDE)
    # The README's picture, when asked for.
    expect_frame(program, refs, f"drag to {INSIDE}", "on_in", inside,
                 keep=repo / "docs/screenshot-wine.png" if screenshots_wanted else None)

    # A new colour on every frame: two whole frames a picture apart differ.
    colours = []
    for _ in range(6):
        colours.append(expect_frame(program, refs, f"drag held at {INSIDE}", "on_in", inside)[1])
        if len(set(colours)) >= 2:
            break
    assert len(set(colours)) >= 2, (
        "expected the line to change colour between frames; seen one colour over "
        f"{len(colours)} whole frames: {[wine_frame.hexcolour(c) for c in colours if c]}")

    program.move(*OUTSIDE)
    expect_frame(program, refs, f"drag outside to {OUTSIDE}", "on_out", (*ANCHOR, *OUTSIDE))
    program.release()
    expect_frame(program, refs, "release", "off")
    assert program.running(), (
        f"expected it to keep running after the drag; seen it {program.state()}")


@pytest.mark.parametrize("how", ["Escape", "x", "shift+x", "F9", "F12", "close box"])
def test_ways_to_end_it_with_exit_code_0(program, text_reference, how):
    # A whole frame first: the loop is running.
    expect_frame(program, text_reference, "before ending it", "off")
    if how == "close box":
        program.close_via_wm()
    elif how == "shift+x":
        program.key("x", ("Shift_L",))
    else:
        program.key(how)
    program.expect_exit(0, how)
