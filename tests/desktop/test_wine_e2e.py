"""The Windows build under Wine as it starts: skivora.exe on Xvfb with
openbox in one prefix, under a Japanese locale (code page 932), its window
and first frame judged whole against what the same GDI draws for its text
lines. Its keys and drag are test_keys.py's and test_drag.py's, on every
platform."""

import pytest

from . import platforms
from .pixels import INSTRUCTION
from .program import CLIENT_SIZE, TITLE
from .wine import INSTRUCTION_BYTES

pytestmark = [pytest.mark.wine,
              pytest.mark.parametrize("platform", platforms.params("wine-openbox"), indirect=True)]


def test_instruction_line_draws_as_japanese_in_a_japanese_font(wine, desktop):
    assert wine.japanese, ("instruction line: expected a ja_JP.UTF-8 locale to show it in; seen "
                           "none, and localedef could not make one (Debian: locales)")
    texts = wine.texts(desktop, [INSTRUCTION_BYTES, f"w:{INSTRUCTION}"])
    (bytes_drawn, face), (text_drawn, _) = texts[INSTRUCTION_BYTES], texts[f"w:{INSTRUCTION}"]
    assert face.endswith("charset=128"), (
        "instruction line: expected the system font under ja_JP to be a Japanese (Shift-JIS, "
        f"charset 128) font; seen {face}")
    assert (bytes_drawn.width, bytes_drawn.height, bytes_drawn.rgb) == (
        text_drawn.width, text_drawn.height, text_drawn.rgb), (
        "instruction line: expected its code page 932 bytes to draw as the Japanese text; seen "
        f"{bytes_drawn.width}x{bytes_drawn.height} against {text_drawn.width}x{text_drawn.height}"
        " pixels that differ")


def test_window_and_first_frame(program):
    name = program.window.get_wm_name()
    x, y, w, h = program.client_geometry()
    assert (name, (w, h)) == (TITLE, CLIENT_SIZE), (
        f'expected window "{TITLE}" with a {CLIENT_SIZE[0]}x{CLIENT_SIZE[1]} client area; '
        f'seen "{name}" with {w}x{h} at ({x},{y})')
    program.expect_idle("first frame")
