"""The window menu where no one else shows one, on X11 with no window
manager and on a Wayland compositor (sway, with its decorations and with
ours): the program shows the port's menu as a popup of its own at the
client area's top-left, drawn as the page draws it, and the menu's loop
handles the keys and the pointer as Windows handles them
(tests/win32_orders.h has the messages, measured under Wine). Move is a
keyboard move on X11; Wayland lets no client move its window, and keeps
it greyed."""

import time

import pytest

from . import pixels
from .display import poll

FACE = (0xD4, 0xD0, 0xC8)
LIT = (0x0A, 0x24, 0x6A)
ITEMS = ["Restore", "Move", "Size", "Minimize", "Maximize", None, "Close"]
# The popup's rows: 4 px of frame and padding, 22 px an item, 8 the separator.
POPUP_WIDTH = 180


def item_middle(name):
    y = 4
    for item in ITEMS:
        height = 8 if item is None else 22
        if item == name:
            return 60, y + height // 2
        y += height
    raise KeyError(name)


def popup(program):
    """What shows at the window's top-left: "lit:NAME" when the popup is
    there with that item lit, else "none"."""
    shot = program.snap()
    # The right end of each row is the face colour, or the lit colour.
    colours = {name: shot.pixel(POPUP_WIDTH - 10, item_middle(name)[1])
               for name in ITEMS if name}
    if any(c not in (FACE, LIT) for c in colours.values()):
        return "none"
    lit = [name for name, c in colours.items() if c == LIT]
    return f"lit:{','.join(lit)}" if lit else "open"


def expect_popup(program, wanted, what):
    seen = poll(lambda: popup(program) == wanted and wanted, 3)
    if not seen:
        path = program.keep_screen(what)
        raise AssertionError(f"{what}: expected the popup {wanted}; it is {popup(program)} "
                             f"(screen kept as {path})")


def drag_off(shot):
    return pixels.read_text(shot.rows(), 8) == "Drag:OFF"


def on_x11(linux, make_display, make_sway, wayland, start):
    return start(linux, make_display(wm=None))


def on_sway(linux, make_display, make_sway, wayland, start):
    return start(wayland, make_sway())


def on_sway_with_our_frame(linux, make_display, make_sway, wayland, start):
    return start(wayland, make_sway(csd=True))


HOSTS = {"x11-no-wm": on_x11, "sway": on_sway, "sway-our-frame": on_sway_with_our_frame}


def started(launch, request):
    program = launch(*(request.getfixturevalue(n)
                       for n in ("linux", "make_display", "make_sway", "wayland", "start")))
    # Away from the popup, once a frame is on screen.
    program.expect_idle("the first frames")
    program.move(200, 250)
    return program


@pytest.fixture(params=list(HOSTS))
def program(request):
    p = started(HOSTS[request.param], request)
    yield p
    p.kill()


@pytest.fixture
def x11_program(request):
    p = started(on_x11, request)
    yield p
    p.kill()


def alt_space(program):
    program.key("space", ("Alt_L",))
    expect_popup(program, "lit:Restore", "Alt+Space")


def test_alt_space_shows_the_menu_and_the_keys_drive_it(program):
    alt_space(program)
    program.key("Down")
    expect_popup(program, "lit:Move", "Alt+Space, Down")
    program.key("Escape")
    assert poll(lambda: popup(program) == "none", 3), "Esc: the popup stayed"
    program.key("Escape")
    # The second Esc left the menu: the third is the program's.
    assert program.still_running_after(time.monotonic()), f"the menu's Esc: it {program.state()}"
    program.key("Escape")
    program.expect_exit(0, "Alt+Space, Down, Esc, Esc, then Esc")


def test_a_click_on_close_ends_the_program(program):
    alt_space(program)
    program.move(*item_middle("Close"))
    program.press()
    program.release()
    program.expect_exit(0, "a click on Close")


def test_a_click_on_a_greyed_item_keeps_the_menu(program):
    alt_space(program)
    program.move(*item_middle("Size"))
    program.press()
    program.release()
    time.sleep(0.3)
    assert popup(program).startswith("lit"), "a click on the greyed Size closed the menu"
    program.key("c")
    program.expect_exit(0, "C after a click on Size")


def test_a_press_in_the_window_leaves_the_menu_and_starts_a_drag(program):
    alt_space(program)
    program.move(250, 300)
    program.press()
    program.expect_line(250, 300, 250, 300, "a press at (250,300) with the menu open")
    program.move(300, 320)
    program.expect_line(250, 300, 300, 320, "the drag on to (300,320)")
    program.release()
    program.expect_picture("the release", lambda p: [] if drag_off(p) else ["not Drag:OFF"],
                           "Drag:OFF")


def test_the_release_of_a_drag_leaves_the_menu_and_ends_the_drag(program):
    program.press_at(250, 300)
    alt_space(program)
    program.move(280, 320)
    program.release()
    program.expect_picture("the release with the menu open",
                           lambda p: [] if drag_off(p) else ["still dragging"], "Drag:OFF")
    # The pointer moves on with no button held: no line follows it.
    program.move(150, 200)
    program.expect_idle("a move after the release")


def test_a_right_click_keeps_the_menu_and_a_press_beside_the_window_closes_it(program):
    alt_space(program)
    program.move(250, 300)
    program.press(3)
    program.release(3)
    time.sleep(0.3)
    assert popup(program) == "lit:Restore", "a right click in the window closed the menu"
    # Beside the window (the screen is larger than it): closed, no drag.
    program.move(600, 500)
    program.press()
    program.release()
    assert poll(lambda: popup(program) == "none", 3), "a press beside the window: popup stayed"
    program.move(200, 250)
    program.expect_idle("after the press beside the window")
    program.key("Escape")
    program.expect_exit(0, "Esc after the menu closed")


def test_move_moves_the_window_by_keys_and_esc_puts_it_back(x11_program):
    program = x11_program
    x0, y0, _, _ = program.client_geometry()
    alt_space(program)
    program.key("m")
    for key in ("Right", "Right", "Down"):
        program.key(key)
    assert poll(lambda: program.client_geometry()[:2] == (x0 + 16, y0 + 8), 3), (
        f"Move, Right, Right, Down: the window is at {program.client_geometry()[:2]}, "
        f"expected {(x0 + 16, y0 + 8)}")
    program.key("Escape")
    assert poll(lambda: program.client_geometry()[:2] == (x0, y0), 3), (
        f"Esc: the window is at {program.client_geometry()[:2]}, expected it back at {(x0, y0)}")
    assert program.still_running_after(time.monotonic()), f"Esc in the move: it {program.state()}"
    program.key("Escape")
    program.expect_exit(0, "Esc after the move")


def test_move_then_enter_keeps_the_window_where_it_went(x11_program):
    program = x11_program
    x0, y0, _, _ = program.client_geometry()
    alt_space(program)
    program.key("Down")
    program.key("Return")
    program.key("Right")
    program.key("Return")
    assert poll(lambda: program.client_geometry()[:2] == (x0 + 8, y0), 3), (
        f"Move, Right, Enter: the window is at {program.client_geometry()[:2]}")
    program.expect_idle("the moved window's next frames")
