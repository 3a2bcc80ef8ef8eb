"""The window manager changes under the running program: openbox replaced by
a new openbox (--replace), then killed outright, then started again. After
each change the program keeps running and drawing: frames keep coming, the
window shows the idle picture, a drag still draws its line."""

from .display import poll


def still_drawing(app, stage):
    assert app.running(), f"{stage}: expected it running; it {app.state()} ({app.stderr()[:200]!r})"
    # Liveness, not a rate: frames come every 10 ms when they come at all.
    assert app.frames_resume(5) is not None, f"{stage}: expected frames; seen none for 5 s"
    app.settle_geometry()
    app.expect_idle(f"{stage}: the idle picture")
    app.press_at(40, 200)
    app.move(300, 100)
    app.expect_line(40, 200, 300, 100, f"{stage}: a drag draws its line")
    app.release()
    app.move(200, 300)
    app.expect_idle(f"{stage}: after the drag")


def test_window_manager_replaced_killed_and_started_again(linux, display, start):
    app = start(linux, display)

    old = display.wm
    display.start_wm(args=["--replace"])
    assert poll(lambda: old.poll() is not None, 10), (
        "openbox --replace: expected the old window manager to leave; it is still there")
    still_drawing(app, "openbox replaced by openbox --replace")

    display.kill_wm()
    assert poll(lambda: not display.wm_announced(), 5), (
        "openbox killed: expected no window manager announced; one still is")
    still_drawing(app, "no window manager")

    display.start_wm()
    app.activate()
    still_drawing(app, "a new openbox after none")

    app.key("Escape")
    app.expect_exit(0, "Escape after all that")
