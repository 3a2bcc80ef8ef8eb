"""A drag with the left button, on every platform (platforms.py): the Linux
build on X11 and on Wayland, the Windows build under Wine. Each frame of it
shows the status line with both ends (negative ones too) over the
closed-form line from the anchor to the cursor, wherever the cursor goes
while the button is held, in a new colour each frame; the release, inside
the window or out, ends the drag, and the next frame is the idle picture
again."""

import time

import pytest

from . import platforms

pytestmark = pytest.mark.parametrize(
    "platform", platforms.params("x11-openbox", "wayland", "wine-openbox"), indirect=True)

# (what, anchor, the points the cursor goes to in turn), in client
# coordinates.
DRAGS = [
    ("inside, then on", (40, 60), [(330, 200), (100, 360)]),
    ("inside, then out to the left", (40, 90), [(300, 210), (-30, 250)]),
    ("up through both text lines", (20, 100), [(300, 5)]),
    ("right of and below the window", (200, 300), [(520, 420)]),
    ("left of and above the window (negative)", (300, 200), [(-20, -30)]),
    ("far left, then above and right of the window", (200, 300), [(-150, 320), (520, -40)]),
]

# The README's pictures: (platform, drag) -> file, at the drag's first point.
README_PICTURES = {
    ("x11-openbox", "inside, then on"): "docs/screenshot-linux.png",
    ("wine-openbox", "inside, then out to the left"): "docs/screenshot-wine.png",
}


def make_room(program):
    """Moves the window to where every point of DRAGS is on the screen."""
    program.move_window(250, 200)
    x, y, _, _ = program.settle_geometry()
    points = [p for _, anchor, cursor in DRAGS for p in [anchor, *cursor]]
    width, height = program.screen_size()
    assert (x + min(p[0] for p in points) >= 0 and y + min(p[1] for p in points) >= 0
            and x + max(p[0] for p in points) < width
            and y + max(p[1] for p in points) < height), (
        f"expected the client area where every point of the drags is on the {width}x{height} "
        f"screen; seen it at ({x},{y})")


def walk(program, start, end, steps=4):
    """The cursor from start to end in a few steps, as a hand moves it."""
    for step in range(1, steps + 1):
        program.move(start[0] + (end[0] - start[0]) * step // steps,
                     start[1] + (end[1] - start[1]) * step // steps)
        time.sleep(0.05)


@pytest.mark.parametrize("what, anchor, points", DRAGS, ids=[d[0] for d in DRAGS])
def test_drag_draws_the_line_and_status_until_the_release(platform, program, repo,
                                                          screenshots_wanted, what, anchor,
                                                          points):
    make_room(program)
    idle = program.expect_idle()
    program.press_at(*anchor)
    program.expect_drag(anchor, anchor, f"{what}: press at {anchor}", idle)
    at = anchor
    for n, point in enumerate(points):
        walk(program, at, point)
        at = point
        picture = README_PICTURES.get((platform, what)) if n == 0 else None
        colours = [program.expect_drag(anchor, point, f"{what}: drag to {point}", idle,
                                       keep=repo / picture if picture and screenshots_wanted
                                       else None)]
        if n > 0:
            continue
        # A new colour every frame: two whole frames a picture apart differ.
        while len(set(colours)) < 2 and len(colours) < 6:
            colours.append(program.expect_drag(anchor, point, f"{what}: held at {point}", idle))
        assert len(set(colours)) >= 2, (
            f"{what}: expected the line to change colour between frames; seen one colour over "
            f"{len(colours)} whole frames: {colours}")
    program.release()
    program.expect_idle(f"{what}: released at {at}: the idle picture again", reference=idle)
    program.move(100, 200)
    program.expect_idle(f"{what}: released at {at}, then moved: no line", reference=idle)
    assert program.running(), (
        f"{what}: expected it to keep running after the drag; it {program.state()}")
