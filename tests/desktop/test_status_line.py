"""The status line during a drag on the real Linux window, judged whole: its
digits (negative ones too) against the font's glyphs, and its white cells,
like the instruction line's, covering the rubber-band line where they cross."""

import pytest

from . import pixels

# (anchor, cursor, what)
DRAGS = [
    ((20, 100), (300, 5), "up through both text lines"),
    ((300, 200), (-20, -30), "to the left of and above the window"),
    ((200, 300), (-150, 320), "far left of the window"),
]


@pytest.mark.parametrize("anchor, cursor, what", DRAGS, ids=[d[2] for d in DRAGS])
def test_status_line_shows_both_ends_over_the_line(app, anchor, cursor, what):
    # Room on screen for the cursor left of and above the client area.
    app.move_window(250, 200)
    x, y, _, _ = app.settle_geometry()
    assert x >= 150 and y >= 30, f"expected the window moved away from the corner; seen {x},{y}"
    idle = app.expect_idle()
    app.press_at(*anchor)
    app.move(*cursor)
    status = "Drag:ON x1:%03d y1:%03d x2:%03d y2:%03d" % (*anchor, *cursor)
    app.expect_picture(
        f"drag {what}",
        lambda p: pixels.check_frame(p.rows(), p.width, p.height, *anchor, *cursor, status,
                                     idle.rows()),
        f'"{status}" exactly, the line under the text cells hidden and everywhere else drawn')
    app.release()
    app.expect_idle("release: the idle picture again")
