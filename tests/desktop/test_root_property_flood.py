"""Another client changes a property of the root window thousands of times a
second (a clipboard manager, a panel, a badly written script): the idle
program costs about what it costs without the flood, since it selects only
the events it needs. Both measured in the same test, on the same program,
as a ratio; the bound is generous (a program woken by each change costs
several times its idle)."""

import subprocess
import sys
import time

import pytest

from . import xclient

RATE = 10000
SECONDS = 5.0
MAX_RATIO = 2.0


def idle_cpu(app, seconds):
    """The share of a CPU it used over `seconds`."""
    before, began = app.cpu_seconds(), time.monotonic()
    time.sleep(seconds)
    after, ended = app.cpu_seconds(), time.monotonic()
    assert before is not None and after is not None, f"the program {app.state()}"
    return (after - before) / (ended - began)


@pytest.mark.timing
def test_a_flood_of_root_property_changes_leaves_idle_cpu_as_it_was(app, tmp_path):
    app.expect_idle()
    time.sleep(1)
    quiet = idle_cpu(app, SECONDS)
    out = tmp_path / "flood.out"
    with open(out, "wb") as log:
        flood = subprocess.Popen([sys.executable, xclient.__file__, "property-flood", str(RATE)],
                                 env=app.display.env(), stdin=subprocess.DEVNULL, stdout=log,
                                 stderr=subprocess.STDOUT)
    try:
        time.sleep(1)
        flooded = idle_cpu(app, SECONDS)
    finally:
        flood.kill()
        flood.wait()
    rates = [int(line.split()[1]) / float(line.split()[3]) for line in
             out.read_text().splitlines() if line.startswith("changed ")]
    after = idle_cpu(app, SECONDS)
    baseline = (quiet + after) / 2
    print(f"idle CPU {quiet:.3%} before, {flooded:.3%} under {max(rates or [0]):.0f} root property "
          f"changes a second, {after:.3%} after: {flooded / baseline:.2f}x")
    assert rates and min(rates[1:] or rates) >= 1000, (
        f"the flood: expected thousands of changes a second; seen {rates} ({out.read_text()[:200]!r})")
    assert flooded <= MAX_RATIO * baseline, (
        f"idle CPU under {RATE} root property changes a second: expected at most {MAX_RATIO}x "
        f"the idle without them ({baseline:.3%}); seen {flooded:.3%} ({flooded / baseline:.2f}x)")
    assert app.running(), f"expected it still running; it {app.state()}"
