"""A burst of 10,000 pointer motions (XTest, as fast as the server takes
them), idle and during a drag: the queue drains, frames resume within 1 s of
the server having taken the burst, memory stays bounded, and the picture
afterwards is right for where the pointer ended."""

import pytest

from . import xclient

COUNT = 10000
# The host keeps only the newest of a run of motions and the port one
# pending move: a burst may cost a few MiB of buffers, not more.
MAX_GROWTH_KIB = 8 * 1024
# The burst covers this rectangle of the client area and ends at its last point.
FX, FY, FW, FH = 20, 60, 350, 300


@pytest.mark.timing
@pytest.mark.parametrize("when", ["idle", "dragging"])
def test_motion_flood(app, when):
    if when == "dragging":
        app.press_at(30, 50)
    assert app.frames_resume(5) is not None, f"{when}: expected frames before the burst"
    rss_before = app.rss_kib()
    cx, cy, _, _ = app.client_geometry()
    taken, (lx, ly) = xclient.flood(app.display.name, COUNT, cx + FX, cy + FY, FW, FH)
    resumed = app.frames_resume(1)
    assert resumed is not None, (
        f"{when}: expected a frame within 1 s of the server taking {COUNT} motions "
        f"(in {taken * 1000:.0f} ms); seen none")
    growth = app.rss_kib() - rss_before
    assert growth <= MAX_GROWTH_KIB, (
        f"{when}: expected RSS to grow by at most {MAX_GROWTH_KIB} KiB; seen {growth} KiB "
        f"(from {rss_before} KiB)")
    if when == "idle":
        app.expect_idle(f"{when}: the idle picture after the burst")
    else:
        last = FX + lx, FY + ly
        app.expect_line(30, 50, *last, f"{when}: the line ends where the burst left the pointer")
        app.release()
        app.expect_idle(f"{when}: the release after the burst ends the drag")
    app.key("Escape")
    code, seconds = app.wait_exit(5)
    assert code == 0, f"Escape after the burst: expected exit 0; seen {code} after {seconds:.1f} s"
