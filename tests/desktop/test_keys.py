"""Keys with Shift, Ctrl and Alt on a real window, the Linux build beside the
Windows build under Wine, with openbox and with no window manager: a key
pressed with Alt held (without Ctrl) is a system key that the program never
sees as WM_KEYDOWN, so Alt+X, Alt+F9 and Alt+F12 do not end it; Alt+F4 does,
through the close path; every other way of pressing a quit key does."""

import time

import pytest

from .display import Display, poll

BUILDS = ["linux", pytest.param("wine", marks=pytest.mark.wine)]
WMS = ["openbox", None]

# Combinations that must leave it running, sent one after another (not
# Alt+Escape: openbox takes the focus away on it).
KEPT = [
    ("x", ("Alt_L",)),
    ("F9", ("Alt_L",)),
    ("F12", ("Alt_L",)),
    ("x", ("Shift_L", "Alt_L")),
    ("F9", ("Shift_L", "Alt_L")),
    ("q", ()),
    ("q", ("Control_L",)),
    ("F4", ()),
    ("F4", ("Control_L",)),
    ("F10", ()),
]

# Combinations that end it with 0, each on a fresh program: Ctrl+Alt is
# AltGr to Windows, no system key. (Not Ctrl+Alt+F1..F12: X keyboards make
# those the keys that switch virtual terminals.)
ENDING = [
    ("x", ("Shift_L",)),
    ("x", ("Control_L",)),
    ("x", ("Control_L", "Alt_L")),
    ("F9", ("Control_L",)),
    ("F12", ("Shift_L",)),
    ("Escape", ("Control_L",)),
]


def name_of(key, modifiers):
    return "+".join(m.split("_")[0] for m in modifiers) + ("+" if modifiers else "") + key


@pytest.fixture(scope="module", params=WMS, ids=lambda wm: wm or "no-wm")
def key_display(request, tmp_path_factory):
    """One display per window manager for the module: Wine's server binds to
    the display it meets first, and each change costs a restart."""
    with Display(wm=request.param, workdir=tmp_path_factory.mktemp("keys-display")) as display:
        yield display


@pytest.fixture(params=BUILDS)
def launcher(request):
    return request.getfixturevalue(request.param)


@pytest.fixture
def program(launcher, key_display, start):
    started = start(launcher, key_display)
    yield started
    started.kill()


def where(program):
    return "openbox" if program.display.wm_kind == "openbox" else "no window manager"


def test_system_keys_do_not_end_it_and_plain_x_right_after_does(program):
    for key, modifiers in KEPT:
        program.key(key, modifiers)
        sent = time.monotonic()
        assert program.still_running_after(sent), (
            f"{name_of(key, modifiers)} ({where(program)}): expected it to keep running; "
            f"it {program.state()}")
    program.key("x")
    program.expect_exit(0, f"x after the system keys ({where(program)})")


@pytest.mark.parametrize("key, modifiers", ENDING, ids=[name_of(*c) for c in ENDING])
def test_quit_keys_with_other_modifiers_end_it(program, key, modifiers):
    program.key(key, modifiers)
    program.expect_exit(0, f"{name_of(key, modifiers)} ({where(program)})")


def test_alt_f4_ends_it_with_0(program):
    program.key("F4", ("Alt_L",))
    program.expect_exit(0, f"Alt+F4 ({where(program)})")


def test_window_menu_takes_two_esc_presses(program):
    """Alt+Space opens the window menu: with no window manager the program's
    own (Windows' under Wine, the port's in the Linux build), whose popup and
    then menu each take an Esc, so the third Esc ends it; with openbox its own
    window menu, which takes one."""
    takes = 2 if program.display.wm_kind != "openbox" else 1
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
