"""Where the window opens, and what it tells the window manager. A scaled
window (3x on 2560 x 1440, 2x on 1024 x 768) opens with all of its client
area on screen that the manager's frame leaves room for, with no window
manager and under each one tried; it asks for no place of its own (no
user-position hint), so a manager that places windows puts two instances
side by side, not one exactly on top of the other. It names its icon
(WM_ICON_NAME) and gives the icon in several sizes."""

import time

import pytest
from Xlib import X, Xatom, error

from .display import poll
from .program import CLIENT_SIZE, TITLE
from .test_linux_citizen import png_argb

US_POSITION = 1  # WM_NORMAL_HINTS flags: USPosition
PLACING = ["openbox", "icewm", "fluxbox"]
SCALED = [(3, (2560, 1440)), (2, (1024, 768))]


def on_screen(app, screen_size):
    """(the client rectangle, the part of it on screen as a fraction, the
    most of it that can be on screen beside the manager's frame)."""
    x, y, w, h = app.client_geometry()
    # The frame as the tree has it (not every manager publishes
    # _NET_FRAME_EXTENTS): the child of the root that holds the window.
    frame, root = app.window, app.window.get_geometry().root
    while (parent := frame.query_tree().parent).id != root.id:
        frame = parent
    outer = frame.get_geometry()
    left, top = x - outer.x, y - outer.y
    right = outer.x + outer.width + 2 * outer.border_width - x - w
    bottom = outer.y + outer.height + 2 * outer.border_width - y - h
    width, height = screen_size
    seen_w = max(0, min(x + w, width) - max(x, 0))
    seen_h = max(0, min(y + h, height) - max(y, 0))
    room = min(w, width - left - right) * min(h, height - top - bottom)
    return (x, y, w, h), seen_w * seen_h / (w * h), room / (w * h)


@pytest.mark.parametrize("wm", [None, *PLACING])
@pytest.mark.parametrize("scale, size", SCALED, ids=[f"{s}x-on-{w}x{h}" for s, (w, h) in SCALED])
def test_a_scaled_window_opens_on_screen(linux, make_display, start, wm, scale, size):
    name = f"scale {scale} on {size[0]}x{size[1]}, {wm or 'no window manager'}"
    app = start(linux, make_display(wm=wm, size=size), env={"SKIVORA_SCALE": str(scale)})
    app.settle_geometry(still=0.5)
    rect, seen, room = on_screen(app, size)
    print(f"{name}: client area {rect}, {seen:.0%} on screen (room for {room:.0%})")
    problems = []
    if rect[2:] != (CLIENT_SIZE[0] * scale, CLIENT_SIZE[1] * scale):
        problems.append(f"expected a {CLIENT_SIZE[0] * scale}x{CLIENT_SIZE[1] * scale} client "
                        f"area; seen {rect[2]}x{rect[3]}")
    if seen < room - 1e-9:
        problems.append(f"expected {room:.0%} of the client area on screen (all the frame "
                        f"leaves room for); seen {seen:.0%}, the client area at {rect[:2]} size "
                        f"{rect[2]}x{rect[3]}")
    hints = app.window.get_wm_normal_hints()
    flags = hints.flags if hints else 0
    if flags & US_POSITION:
        problems.append(f"expected no user-position hint; WM_NORMAL_HINTS flags 0x{flags:x} "
                        "have USPosition, and nobody asked for a place")
    assert not problems, f"{name}: {'; '.join(problems)}"


def windows_titled(conn, title):
    """Every viewable window titled `title`, in the whole tree."""
    found, stack = [], [conn.screen().root]
    while stack:
        window = stack.pop()
        try:
            if window.get_wm_name() == title and \
                    window.get_attributes().map_state == X.IsViewable:
                found.append(window)
            stack.extend(window.query_tree().children)
        except error.XError:
            pass
    return found


@pytest.mark.parametrize("wm", PLACING)
def test_two_instances_do_not_open_on_top_of_each_other(linux, make_display, start, wm):
    display = make_display(wm=wm)
    first = start(linux, display)
    first.settle_geometry(still=0.5)
    second = start(linux, display, wait_window=False)
    pair = poll(lambda: len(w := windows_titled(display.conn, TITLE)) == 2 and w, 30)
    assert pair, f"{wm}: expected two windows of two instances; seen {second.state()}"
    time.sleep(0.5)
    places = []
    for window in pair:
        where = display.conn.screen().root.translate_coords(window, 0, 0)
        places.append((where.x, where.y))
    assert places[0] != places[1], (
        f"{wm}: expected the manager to place two instances apart; both client areas at "
        f"{places[0]}")


def icons(prop):
    """[(width, height, argb values)] of a _NET_WM_ICON value."""
    out, data = [], list(prop.value)
    while len(data) >= 2:
        w, h = data[0], data[1]
        out.append((w, h, data[2:2 + w * h]))
        data = data[2 + w * h:]
    return out


def test_the_window_names_its_icon_and_gives_it_in_several_sizes(app, repo):
    icon_name = app.window.get_wm_icon_name()
    assert icon_name == TITLE, f"WM_ICON_NAME: expected {TITLE!r}; seen {icon_name!r}"
    prop = app.window.get_full_property(app.conn.intern_atom("_NET_WM_ICON"), Xatom.CARDINAL,
                                        sizehint=1 << 20)
    assert prop is not None, "expected _NET_WM_ICON on the window; there is none"
    images = icons(prop)
    sizes = [(w, h) for w, h, _ in images]
    broken = [(w, h) for w, h, argb in images if w * h == 0 or len(argb) != w * h]
    assert not broken, f"_NET_WM_ICON: images whose data do not fill their size: {broken}"
    assert len(set(sizes)) >= 3 and (48, 48) in sizes, (
        f"_NET_WM_ICON: expected several sizes (at least three, 48 x 48 among them); "
        f"seen {sizes}")
    for w, h, argb in images:
        png = repo / f"packaging/icons/skivora-{w}.png"
        if w == h and png.is_file():
            differ = sum(a != b for a, b in zip(argb, png_argb(png)))
            assert not differ, f"the {w} px icon: {differ} pixels differ from {png.name}"
