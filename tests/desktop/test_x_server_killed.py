"""The X server goes away while the program runs, idle and in the middle of a
drag (pointer grabbed): it ends within 2 s with a non-zero status, and does
not spin on the dead connection meanwhile."""

import time

import pytest

# A process that ends within 2 s cannot have spun for longer than that; a
# well-behaved one uses next to no CPU once its server is gone.
MAX_CPU_SECONDS = 0.3
LIMIT_SECONDS = 2.0


@pytest.mark.timing
@pytest.mark.parametrize("when, depth", [("idle", 24), ("dragging", 24), ("idle", 16)])
def test_x_server_killed(linux, make_display, start, when, depth):
    display = make_display(depth=depth)
    app = start(linux, display)
    if when == "dragging":
        app.press_at(50, 60)
        app.move(250, 300)
        app.expect_line(50, 60, 250, 300, "dragging before the server goes")
    else:
        app.expect_idle()
    cpu_before = app.cpu_seconds()
    display.kill_server()
    killed = time.monotonic()
    # The last CPU reading while it still runs.
    cpu_after = cpu_before
    while app.running() and time.monotonic() - killed < LIMIT_SECONDS + 1:
        now = app.cpu_seconds()
        if now is not None:
            cpu_after = now
        time.sleep(0.01)
    code, _ = app.wait_exit(1)
    elapsed = time.monotonic() - killed
    assert code not in (None, 0) and elapsed <= LIMIT_SECONDS, (
        f"{when}, {depth}-bit: expected a non-zero status within {LIMIT_SECONDS} s of the X "
        f"server's end; seen status {code} (None: still running) after {elapsed:.2f} s")
    cpu = cpu_after - cpu_before
    assert cpu <= MAX_CPU_SECONDS, (
        f"{when}, {depth}-bit: expected at most {MAX_CPU_SECONDS * 1000:.0f} ms of CPU between "
        f"the server's death and the end (no spin); seen {cpu * 1000:.0f} ms")
