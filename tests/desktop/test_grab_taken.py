"""Another client takes the pointer grab in the middle of a drag (it takes
the focus, which makes the program's capture go, then grabs). The drag goes
on: the line keeps following the pointer while the other client holds the
grab, and after it lets go the drag ends on the next button release in the
window, and not before."""

from . import xclient


def test_grab_taken_mid_drag(app, tmp_path):
    app.press_at(60, 80)
    app.move(200, 250)
    app.expect_line(60, 80, 200, 250, "drag under way")
    assert not xclient.try_grab(app.display.name), (
        "expected the program to hold the pointer grab during its drag; another client got it")

    with xclient.grab_held_by_another(app.display.env(), tmp_path) as grabber:
        app.move(330, 120)
        app.expect_line(60, 80, 330, 120,
                        "while the other client holds the grab the line follows the pointer")
        # Outside the window: the line goes on towards the pointer.
        app.move(-120, 200)
        app.expect_line(60, 80, -120, 200, "and outside the window too")
        assert grabber.poll() is None, "the other client let go before the checks were done"

    # Released outside the window, with no capture: the window does not hear
    # of it, so the drag goes on.
    app.release()
    app.move(150, 300)
    app.expect_line(60, 80, 150, 300,
                    "a release outside the window after the grab went does not end the drag")
    app.press()
    app.release()
    app.move(180, 320)
    app.expect_idle("the next release in the window ends the drag")
    assert app.running(), f"expected it still running; it {app.state()}"
