"""SIGTERM and SIGINT end the program at once, idle and in the middle of a
drag; a drag's pointer grab goes with the process, so another client can
grab the pointer right after."""

import signal

import pytest

from . import xclient

# "At once": well within one 10 ms frame and its sleep, plus the time the
# kernel and the test take to notice.
LIMIT_SECONDS = 0.5


@pytest.mark.timing
@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT], ids=["TERM", "INT"])
@pytest.mark.parametrize("when", ["idle", "dragging"])
def test_signal_ends_it_at_once(linux, display, start, sig, when):
    app = start(linux, display)
    if when == "dragging":
        app.press_at(50, 60)
        app.move(300, 200)
        app.expect_line(50, 60, 300, 200, "dragging before the signal")
    name = sig.name
    app.signal(sig)
    app.expect_exit(-sig, f"{name} {when}", timeout=LIMIT_SECONDS)
    if when == "dragging":
        assert xclient.try_grab(display.name), (
            f"{name} {when}: expected the pointer free for other clients after the end; "
            "seen it still grabbed")
