"""The Wine frame judge on made-up pictures: a judge that passes everything
would let every Wine end-to-end check pass."""

import pytest

from . import wine_frame
from .picture import Picture
from .pixels import closed_form_line

W, H = 394, 375
LINE = (40, 90, 300, 210)
RED, BLUE, GREY = (200, 0, 0), (0, 0, 200), (128, 128, 128)


def text(width, height):
    """A text line's picture: black strokes on white."""
    rgb = bytearray(b"\xff" * (width * height * 3))
    for x in range(0, width, 3):
        rgb[(height // 2 * width + x) * 3 : (height // 2 * width + x) * 3 + 3] = b"\0\0\0"
    return Picture(width, height, rgb)


STATUS, INSTRUCTION = text(64, 18), text(352, 18)
TEXTS = [(10, 10, STATUS), (10, 30, INSTRUCTION)]


def frame(line=None, colour=RED, edit=None):
    """A whole frame: white, the two text lines, the line in one colour;
    edit(pixels) changes it before it is packed."""
    pixels = {}
    for tx, ty, ref in TEXTS:
        for y in range(ref.height):
            for x in range(ref.width):
                pixels[(tx + x, ty + y)] = ref.pixel(x, y)
    if line:
        for x, y in closed_form_line(*line):
            if 0 <= x < W and 0 <= y < H and (x, y) not in pixels:
                pixels[(x, y)] = colour
    if edit:
        edit(pixels)
    rgb = bytearray(b"\xff" * (W * H * 3))
    for (x, y), c in pixels.items():
        rgb[(y * W + x) * 3 : (y * W + x) * 3 + 3] = bytes(c)
    return Picture(W, H, rgb)


def set_pixel(x, y, c):
    return lambda pixels: pixels.__setitem__((x, y), c)


def second_colour(pixels):
    for x, y in closed_form_line(*LINE)[:10]:
        pixels[(x, y)] = BLUE


@pytest.mark.parametrize("name, shot, line, verdict, says", [
    ("idle", frame(), None, wine_frame.WHOLE, "white but for the text"),
    ("the line", frame(LINE), LINE, wine_frame.WHOLE, "261 line pixels in #c80000"),
    ("a line pixel left white", frame(LINE, edit=set_pixel(100, 117, (255, 255, 255))), LINE,
     wine_frame.WRONG, "1 line pixels are white, first (100, 117)"),
    ("a pixel off the line", frame(LINE, edit=set_pixel(200, 300, RED)), LINE,
     wine_frame.WRONG, "1 pixels off the line are not white, first (200, 300)"),
    ("a line where none should be", frame(LINE), None, wine_frame.WRONG,
     "261 pixels off the line are not white"),
    ("two colours in the line", frame(LINE, edit=second_colour), LINE, wine_frame.WRONG,
     "the line has colours"),
    ("the status line half drawn", frame(LINE, edit=set_pixel(13, 19, GREY)), LINE,
     wine_frame.NOT_WHOLE, "text at (10, 10) differs from its reference in 1 pixels"),
    ("the instruction line cleared", frame(edit=lambda p: [p.pop(k) for k in list(p)
                                                           if k[1] >= 30]), None,
     wine_frame.NOT_WHOLE, "text at (10, 30) differs"),
])
def test_judge(name, shot, line, verdict, says):
    seen, message, _ = wine_frame.judge(shot, TEXTS, line)
    assert (seen, says in message) == (verdict, True), (
        f"{name}: expected {verdict} saying {says!r}; seen {seen}: {message!r}")


def test_judge_gives_the_line_colour_of_a_whole_frame():
    assert wine_frame.judge(frame(LINE, colour=BLUE), TEXTS, LINE)[2] == BLUE


def test_read_ppm_reads_the_text_reference_format(tmp_path):
    # What text_reference.cpp writes: a header, then rows of RGB.
    path = tmp_path / "t.ppm"
    path.write_bytes(b"P6\n2 1\n255\n" + bytes([1, 2, 3, 4, 5, 6]))
    ref = wine_frame.read_ppm(path)
    assert (ref.width, ref.height, ref.pixel(1, 0)) == (2, 1, (4, 5, 6))
    path.write_bytes(b"P6\n2 2\n255\n" + bytes(6))
    with pytest.raises(ValueError, match="truncated"):
        wine_frame.read_ppm(path)
