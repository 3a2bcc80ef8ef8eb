"""Where the program believes its client area is on the screen, and where
the pointer is. A window manager's frame moved by another client (a pager,
a script: the frame is configured directly, no request reaches the
manager), or the window moved through the manager: a press at a known
client point after the move reads as that point in the status line. With
the pointer on another X screen of the display, the position stays the last
one on the program's screen (never a point of the other screen's root read
as ours), and follows again once the pointer is back."""

import time

import pytest

from .display import poll

POINT = (121, 336)


def top_level(conn, window):
    """The child of the root that holds window (the manager's frame)."""
    while True:
        parent = window.query_tree().parent
        if parent.id == conn.screen().root.id:
            return window
        window = parent


def move_frame_directly(app, x, y):
    other = app.display.connect()
    try:
        frame = top_level(other, other.create_resource_object("window", app.window.id))
        frame.configure(x=x, y=y)
        other.sync()
    finally:
        other.close()


def move_through_the_manager(app, x, y):
    app.move_window(x, y)


MOVES = {"frame moved by another client": move_frame_directly,
         "moved through the window manager": move_through_the_manager}


@pytest.mark.parametrize("how", list(MOVES))
@pytest.mark.parametrize("wm", ["icewm", "fluxbox"])
def test_a_press_after_a_move_reads_the_client_point(linux, make_display, start, wm, how):
    app = start(linux, make_display(wm=wm))
    idle = app.expect_idle()
    before = app.settle_geometry()
    MOVES[how](app, before[0] + 137, before[1] + 151)
    assert poll(lambda: app.client_geometry()[:2] != before[:2], 5), (
        f"{wm}, {how}: expected the client area to move from {before[:2]}; it stayed")
    after = app.settle_geometry()
    app.move(*POINT)
    app.press()
    app.expect_drag(POINT, POINT,
                    f"{wm}, {how} from {before[:2]} to {after[:2]}: a press at client {POINT}",
                    idle)
    app.move(300, 100)
    app.expect_drag(POINT, (300, 100), f"{wm}, {how}: the drag to (300,100)", idle)
    app.release()
    app.expect_idle(f"{wm}, {how}: the release ends the drag")


def to_other_screen(app, x, y):
    app.conn.screen(1).root.warp_pointer(x, y)
    app.conn.sync()


def test_the_pointer_on_another_screen_is_not_read_as_ours(linux, make_display, start):
    display = make_display(wm=None, screens=2)
    app = start(linux, display)
    assert app.screen_number() == 0, "expected the window on screen 0"
    app.move_window(300, 250)
    app.settle_geometry()
    idle = app.expect_idle()
    app.press_at(60, 80)
    app.move(200, 250)
    app.expect_drag((60, 80), (200, 250), "the drag on our screen", idle)
    # Far from the window's place on the other screen too: a mix of that
    # root's point and our origin would read as a point up and left.
    for x, y in ((5, 5), (1000, 900)):
        to_other_screen(app, x, y)
        assert not display.conn.screen().root.query_pointer().same_screen, (
            f"expected the pointer on screen 1 after the warp to ({x},{y}); it is on screen 0")
        ended = app.frame_ended_after(time.monotonic())
        assert ended, f"the pointer on screen 1 at ({x},{y}): the program stopped drawing"
        app.expect_drag((60, 80), (200, 250),
                        f"the pointer on screen 1 at ({x},{y}): the last position on ours", idle)
    for cursor in ((300, 120), (20, 350)):
        app.move(*cursor)
        app.expect_drag((60, 80), cursor, f"back on our screen at {cursor}: followed", idle)
    app.release()
    app.expect_idle("the release on our screen ends the drag")
    app.key("Escape")
    code, _ = app.wait_exit(5)
    assert code == 0, f"Escape: expected exit 0; seen {code}"
