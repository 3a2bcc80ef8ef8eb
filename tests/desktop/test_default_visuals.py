"""Screens whose default visual is not TrueColor. A DirectColor default at
depth 16 (Xvfb -cc 5), with no window manager and under icewm and fluxbox,
and at depth 24: the idle picture and a drag exact, as on the PseudoColor
default, with the screen's default colour map installed too (as when
another window has the focus). A GrayScale default at depth 8 (-cc 1),
drawn through a TrueColor visual in a colour map of the program's own,
which it installs itself where no window manager does. Depth 8
PseudoColor where another client has taken the colour map first, leaving 7
free cells or none (but the server's own read-only cube and greys), or where
every cell is a read-only colour of someone else's, and the DirectColor
default with every free entry taken: the window shows, black and white
exact, the line in a colour it can share near the generator's, never
white."""

import pytest
from Xlib import error

from . import pixels

# Half a step of a 6-level cube, as on the PseudoColor default.
CUBE_TOLERANCE = 43


def judge_line(x1, y1, x2, y2, tolerance, allowed):
    """The closed-form line in one colour within tolerance of a generator
    colour, and, with `allowed`, one of those colours."""
    def judge(p):
        problems = pixels.check_line(p.rows(), p.width, p.height, x1, y1, x2, y2, tolerance)
        if allowed is not None:
            seen = {p.pixel(x, y) for x, y in pixels.closed_form_line(x1, y1, x2, y2)
                    if 0 <= x < p.width and 0 <= y < p.height and not pixels.in_text_rows(y)}
            if not seen <= allowed:
                problems.append(f"line colours {sorted(seen)[:3]}, expected one of "
                                f"{sorted(allowed)[:4]}")
        return problems
    return judge


def drag(app, what, tolerance, allowed=None):
    app.press_at(60, 80, tolerance=255)
    for x, y in ((300, 200), (20, 350), (393, 60)):
        app.move(x, y)
        app.expect_picture(f"{what}: the line to ({x},{y})",
                           judge_line(60, 80, x, y, tolerance, allowed),
                           f"exactly the closed-form line (60,80)-({x},{y}) in one colour near "
                           f"a generator colour (within {tolerance} a channel)"
                           + (f", one of {sorted(allowed)}" if allowed else ""))
    app.release()
    app.expect_idle(f"{what}: the release ends the drag")


@pytest.mark.parametrize("what", ["idle", "drag"])
@pytest.mark.parametrize("depth, wm", [(16, None), (16, "icewm"), (16, "fluxbox"), (24, None)])
def test_a_directcolor_default_draws_the_right_picture(linux, make_display, start, depth, wm,
                                                       what):
    name = f"DirectColor default at depth {depth}, {wm or 'no window manager'}"
    display = make_display(wm=wm, depth=depth, xvfb_args=("-cc", "5"))
    app = start(linux, display)
    app.expect_idle(f"{name}: the idle picture")
    # A manager installs the focused window's colour map; once another
    # window has the focus the screen shows the default map again, and the
    # picture must hold there too.
    display.conn.screen().default_colormap.install_colormap()
    display.conn.sync()
    app.expect_idle(f"{name}, the default colour map installed: the idle picture")
    if what == "drag":
        drag(app, name, CUBE_TOLERANCE)
    app.key("Escape")
    code, seconds = app.wait_exit(5)
    assert code == 0, f"{name}: Escape: expected exit 0; seen {code} after {seconds:.1f} s"


# 3-3-2 TrueColor: half a step of the 2-bit blue.
GREY_TOLERANCE = 43


@pytest.mark.parametrize("wm", [None, "openbox"])
def test_a_grayscale_default_shows_the_picture_in_colour(linux, make_display, start, wm):
    name = f"GrayScale default at depth 8, {wm or 'no window manager'}"
    display = make_display(wm=wm, depth=8, xvfb_args=("-cc", "1"))
    app = start(linux, display)
    app.expect_idle(f"{name}: the idle picture")
    drag(app, name, GREY_TOLERANCE)
    app.key("Escape")
    code, seconds = app.wait_exit(5)
    assert code == 0, f"{name}: Escape: expected exit 0; seen {code} after {seconds:.1f} s"


def take_cells(conn, leave):
    """Allocates read-write cells of the default colour map until `leave`
    are free (read-write cells cannot be shared). Returns how many it took,
    and the colours of the cells that were taken before it came (Xvfb's
    map starts with a read-only cube and greys, which anyone may share)."""
    cmap = conn.screen().default_colormap
    taken = []
    while True:
        try:
            taken += cmap.alloc_color_cells(False, 1, 0).pixels
        except error.BadAlloc:
            break
    conn.sync()
    shared = None
    if conn.screen().root_depth == 8:
        before = sorted(set(range(256)) - set(taken))
        shared = {(c.red >> 8, c.green >> 8, c.blue >> 8) for c in cmap.query_colors(before)}
    if leave:
        cmap.free_colors(taken[-leave:], 0)
        conn.sync()
    return len(taken) - leave, shared


def share_a_cube(conn, levels):
    """Read-only colours of a cube of `levels` levels a channel, then every
    cell left taken read-write: nothing free, every colour one to share."""
    cmap = conn.screen().default_colormap
    steps = [round(i * 65535 / (levels - 1)) for i in range(levels)]
    cube = set()
    for r in steps:
        for g in steps:
            for b in steps:
                got = cmap.alloc_color(r, g, b)
                cube.add((got.red >> 8, got.green >> 8, got.blue >> 8))
    taken, shared = take_cells(conn, 0)
    return taken, shared | cube


# (case, depth, Xvfb arguments, what another client took first: returns how
# many cells it took and the colours the line may be drawn in, None for
# any; how far from a generator colour the line may be)
SCARCE = [
    ("7 free cells", 8, (), lambda conn: (take_cells(conn, 7)[0], None), CUBE_TOLERANCE),
    ("no free cell, the server's own colours to share", 8, (), lambda conn: take_cells(conn, 0),
     CUBE_TOLERANCE),
    ("read-only colours everywhere (a 5-level cube), no free cell", 8, (),
     lambda conn: share_a_cube(conn, 5), CUBE_TOLERANCE),
    # What is left to share there is the server's: the line is only never white.
    ("DirectColor default, no free cell", 16, ("-cc", "5"),
     lambda conn: (take_cells(conn, 0)[0], None), 255),
]


@pytest.mark.parametrize("case, depth, xvfb_args, take, tolerance", SCARCE,
                         ids=[c[0] for c in SCARCE])
def test_with_the_colour_map_taken_the_nearest_colours_are_shared(linux, make_display, start, case,
                                                                  depth, xvfb_args, take,
                                                                  tolerance):
    display = make_display(wm=None, depth=depth, xvfb_args=xvfb_args)
    hog = display.connect()
    try:
        taken, shared = take(hog)
        print(f"{case}: another client took {taken} read-write cells first")
        app = start(linux, display)
        app.expect_idle(f"depth {depth}, {case}: the idle picture")
        # Only white stays white: a line is never drawn in it.
        allowed = shared - {pixels.WHITE} if shared else None
        drag(app, f"depth {depth}, {case}", tolerance, allowed)
        app.key("Escape")
        code, _ = app.wait_exit(5)
        assert code == 0, f"depth {depth}, {case}: Escape: expected exit 0; seen {code}"
    finally:
        hog.close()
