"""The keys and the close requests that end the program, and the keys that
do not, on every platform (platforms.py): the Linux build on X11 and on
Wayland, the Windows build under Wine, with openbox and with no window
manager. Esc, X, F9 and F12 end it with 0 whatever else is held, except Alt
without Ctrl: a key pressed with Alt held is a system key that the program
never sees as WM_KEYDOWN, so Alt+X, Alt+F9 and Alt+F12 do not end it (Ctrl+Alt
is AltGr to Windows, no system key); Alt+F4 does, through the close path, as
a close request does."""

import time

import pytest

from . import platforms
from .display import poll

MODIFIERS = {"Shift": "Shift_L", "Ctrl": "Control_L", "Alt": "Alt_L"}

# Keys that must leave it running, sent one after another (not Alt+Escape:
# openbox takes the focus away on it).
KEPT = ["Alt+x", "Alt+F9", "Alt+F12", "Shift+Alt+x", "Shift+Alt+F9", "q", "Return", "F1",
        "Ctrl+q", "F4", "Ctrl+F4", "F10"]

# Keys that end it, each on a fresh program; a space between keys pressed
# one after the other (Caps Lock is locked, then unlocked for the next
# program). Not Ctrl+Alt+F1..F12: X keyboards make those the keys that
# switch virtual terminals.
ENDING = ["Escape", "x", "Shift+x", "Caps_Lock x Caps_Lock", "F9", "F12", "Alt+F4", "Ctrl+x",
          "Ctrl+Alt+x", "Ctrl+F9", "Shift+F12", "Ctrl+Escape"]


def press(program, keys):
    """Presses keys as the tables write them: "Ctrl+Alt+x", "Caps_Lock x"."""
    for chord in keys.split():
        *held, key = chord.split("+")
        program.key(key, tuple(MODIFIERS[m] for m in held))


def where(program):
    return program.display.wm_kind or "no window manager"


def test_system_keys_and_other_keys_do_not_end_it_and_x_right_after_does(program):
    program.expect_idle(f"before the keys ({where(program)})")
    for keys in KEPT:
        press(program, keys)
        sent = time.monotonic()
        assert program.still_running_after(sent), (
            f"{keys} ({where(program)}): expected it to keep running; it {program.state()}")
    program.expect_idle(f"after the keys that do not end it: still drawing ({where(program)})")
    program.key("x")
    program.expect_clean_exit(f"x after the keys that do not end it ({where(program)})")


@pytest.mark.parametrize("keys", ENDING)
def test_quit_keys_end_it_with_0(program, keys):
    # A whole frame first: the loop is running.
    program.expect_idle(f"before {keys} ({where(program)})")
    press(program, keys)
    program.expect_clean_exit(f"{keys} ({where(program)})")


@pytest.mark.parametrize("platform", platforms.params("x11-openbox", "x11-no-wm",
                                                      "wine-openbox", "wine-no-wm"),
                         indirect=True)
def test_the_close_box_ends_it_with_0(program):
    """WM_DELETE_WINDOW, as a window manager sends it when its close box is
    clicked; sway draws none."""
    program.expect_idle(f"before the close box ({where(program)})")
    program.close_box()
    program.expect_clean_exit(f"the close box ({where(program)})")


@pytest.mark.parametrize("platform", platforms.params("x11-openbox", "wayland", "wine-openbox"),
                         indirect=True)
def test_the_window_manager_closing_it_ends_it_with_0(program):
    program.expect_idle(f"before the window manager closes it ({where(program)})")
    program.close_via_wm()
    program.expect_clean_exit(f"closed by the window manager ({where(program)})")


def test_window_menu_takes_two_esc_presses(program):
    """Alt+Space opens the window menu: where the window manager has none
    for it, the program's own (Windows' under Wine, the port's in the Linux
    build), whose popup and then menu each take an Esc, so the third Esc
    ends it; with openbox, openbox's own window menu, which takes one."""
    takes = 1 if program.display.wm_kind == "openbox" else 2
    program.key("space", ("Alt_L",))
    for n in range(1, takes + 2):
        time.sleep(0.3)
        program.key("Escape")
        if n <= takes:
            # Not by the frames: while the menu's loop runs no frame is drawn,
            # on Windows too.
            assert not poll(lambda: not program.running(), 0.7), (
                f"Alt+Space, then Esc {n} ({where(program)}): expected the menu to take it; "
                f"it {program.state()}")
    program.expect_exit(0, f"Alt+Space, then Esc {takes + 1} ({where(program)})")
