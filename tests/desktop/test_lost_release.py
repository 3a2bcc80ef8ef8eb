"""A release the window never hears of (the button let go while the window
is minimised, or while another client holds the pointer grab), then a new
press in the window: every press is a WM_LBUTTONDOWN, so the drag starts
over at the new point, and the status line shows it as x1/y1."""

import time

import pytest

from . import xclient

FIRST, SECOND, ON_TO = (60, 80), (150, 200), (300, 120)


def lose_by_minimising(app, tmp_path):
    app.minimise()
    app.release()
    app.restore()


def lose_under_another_grab(app, tmp_path):
    with xclient.grab_held_by_another(app.display.env(), tmp_path):
        app.release()
    app.activate()


LOSSES = {"released while minimised": lose_by_minimising,
          "released while another client holds the grab": lose_under_another_grab}


@pytest.mark.parametrize("how", list(LOSSES))
def test_a_press_after_a_lost_release_anchors_anew(app, tmp_path, how):
    idle = app.expect_idle()
    app.press_at(*FIRST)
    app.move(200, 250)
    app.expect_drag(FIRST, (200, 250), "the first drag", idle)
    LOSSES[how](app, tmp_path)
    # Back in the window and drawing before the press: what is checked is
    # the press after the lost release, not a press in the moment of the
    # restore.
    app.settle_geometry()
    assert app.frame_ended_after(time.monotonic()), f"{how}: it stopped drawing; it {app.state()}"
    app.move(*SECOND)
    app.press()
    app.expect_drag(SECOND, SECOND, f"{how}, then a press at {SECOND}: a new anchor", idle)
    app.move(*ON_TO)
    app.expect_drag(SECOND, ON_TO, f"{how}: the new drag follows the pointer", idle)
    app.release()
    app.expect_idle(f"{how}: the release in the window ends the new drag")
    app.key("Escape")
    code, _ = app.wait_exit(5)
    assert code == 0, f"{how}: Escape: expected exit 0; seen {code}"
