"""The scale from the desktop's Xft.dpi resource, read as X resource matching
reads it: a loose binding (Xft*dpi, *dpi) or a wildcard component (?.dpi)
matches too, the more specific entry wins over the looser one whatever
their order, and of two entries for the same name the later one counts (as
xrdb -merge leaves it). A value that is not a finite positive number is
refused (the scale stays 1); a very large one gives no window larger than
the screen."""

import pytest

from .program import CLIENT_SIZE
from .test_linux_citizen import set_x_resources

RESOURCES = [
    # (RESOURCE_MANAGER, scale)
    ("Xft*dpi:\t192\n", 2),
    ("*dpi:\t192\n", 2),
    ("?.dpi:\t192\n", 2),
    ("*Xft.dpi:\t192\n", 2),
    ("Xft.dpi:\t96\n*dpi:\t192\n", 1),
    ("*dpi:\t96\nXft.dpi:\t192\n", 2),
    ("Xft*dpi:\t288\nXft.dpi:\t192\n", 2),
    ("Xft.dpi:\t96\nXft.dpi:\t192\n", 2),
    ("Xftdpi:\t192\nOther.dpi:\t192\nXft.dpi.more:\t192\n", 1),
    ("Xft.dpi:\tinf\n", 1),
    ("Xft.dpi:\tnan\n", 1),
    # 1000 dpi is a number, ten times 96: as large as the screen takes.
    ("Xft.dpi:\t1e3\n", "fit"),
    ("Xft.dpi:\t-192\n", 1),
    ("Xft.dpi:\t0\n", 1),
]


@pytest.mark.parametrize("resources, scale", RESOURCES, ids=[r[0].replace("\n", " ").strip()
                                                            for r in RESOURCES])
def test_the_dpi_resource_is_matched_as_x_resources_are(linux, display, start, resources, scale):
    set_x_resources(display, resources)
    if scale == "fit":
        scale = max(n for n in range(1, 9) if CLIENT_SIZE[0] * n <= display.size[0]
                    and CLIENT_SIZE[1] * n <= display.size[1])
    program = start(linux, display)
    _, _, w, h = program.client_geometry()
    assert (w, h) == (CLIENT_SIZE[0] * scale, CLIENT_SIZE[1] * scale), (
        f"RESOURCE_MANAGER {resources!r}: expected the client area at scale {scale} "
        f"({CLIENT_SIZE[0] * scale}x{CLIENT_SIZE[1] * scale}); seen {w}x{h}")
    lines = program.stderr().splitlines()
    assert len(lines) <= 1 and all("dpi" in line for line in lines), (
        f"RESOURCE_MANAGER {resources!r}: expected at most one line, about the dpi; seen "
        f"{lines[:4]}")
