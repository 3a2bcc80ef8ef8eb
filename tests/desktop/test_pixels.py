"""The pixel oracle rejects the pictures a broken program would show: each
case is a right picture with one fault put in."""

import pytest

from . import pixels

W, H = 394, 375
WHITE, BLACK = pixels.WHITE, pixels.BLACK
# The first colour the line-colour generator makes.
COLOUR = next(iter(pixels.generator_colours(1)))


def idle():
    rows = [[WHITE] * W for _ in range(H)]
    for y in range(12, 24):  # "Drag:OFF" and the instruction line, as blocks of ink
        for x in range(10, 70):
            rows[y][x] = BLACK
    for y in range(32, 44):
        for x in range(10, 360):
            rows[y][x] = BLACK
    return rows


def with_line(x1, y1, x2, y2, colour=COLOUR):
    rows = idle()
    for x, y in pixels.closed_form_line(x1, y1, x2, y2):
        if 0 <= x < W and 0 <= y < H and not pixels.in_text_rows(y):
            rows[y][x] = colour
    return rows


def put(rows, x, y, colour):
    rows[y][x] = colour
    return rows


@pytest.mark.parametrize("rows, problem", [
    (idle(), None),
    (put(idle(), 200, 200, COLOUR), "outside the text rows"),
    (put(idle(), 20, 15, (128, 128, 128)), "neither black nor white"),
    ([[WHITE] * W for _ in range(H)], "no black pixels in the status rows"),
    (put(idle(), 380, 35, BLACK), "instruction text spans"),
])
def test_idle(rows, problem):
    problems = pixels.check_idle(rows, W, H, None)
    assert (problem is None and not problems) or any(problem in p for p in problems), problems


def test_idle_against_a_reference():
    assert pixels.check_idle(idle(), W, H, idle()) == []
    moved = put(put(idle(), 10, 12, WHITE), 71, 12, BLACK)
    assert any("differ from the reference" in p for p in pixels.check_idle(moved, W, H, idle()))


@pytest.mark.parametrize("rows, line, problem", [
    (with_line(40, 60, 330, 200), (40, 60, 330, 200), None),
    # Clipped at the window's edges, drawn towards a point outside.
    (with_line(200, 300, -150, 320), (200, 300, -150, 320), None),
    (with_line(40, 60, 40, 60), (40, 60, 40, 60), None),
    # One pixel a row off: a rounding fault of the rasteriser.
    (put(put(with_line(40, 60, 330, 200), 53, 66, WHITE), 53, 67, COLOUR), (40, 60, 330, 200),
     "extra [(53,67)]"),
    # The line to the old cursor position.
    (with_line(40, 60, 329, 200), (40, 60, 330, 200), "missing"),
    (put(with_line(40, 60, 330, 200), 330, 200, (1, 2, 3)), (40, 60, 330, 200), "2 colours"),
    (with_line(40, 60, 330, 200, (1, 2, 3)), (40, 60, 330, 200), "none the line-colour generator"),
])
def test_line(rows, line, problem):
    problems = pixels.check_line(rows, W, H, *line)
    assert (problem is None and not problems) or any(problem in p for p in problems), problems
