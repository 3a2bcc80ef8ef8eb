"""A window manager that drops the program's first request to map its window
(openbox does that with requests that come while it starts up): the program
must not hang before its first frame, but ask again and run."""


def test_window_comes_up_although_the_first_map_was_dropped(linux, make_display, start):
    display = make_display(wm="drop-first-map")
    app = start(linux, display)
    dropped = display.wm_log().count("dropped")
    assert dropped >= 1, (
        f"expected the window manager to have dropped a map request; seen its log: "
        f"{display.wm_log()!r}")
    assert app.frames_resume(5) is not None, "expected frames coming; seen none for 5 s"
    app.expect_idle()
    # No window manager gives it the focus: start() gave it directly.
    app.key("Escape")
    app.expect_exit(0, "Escape")
