"""Keyboard layouts other than US on a real window, the Linux build beside the
Windows build under Wine: keys are pressed by place (X keycodes) after
setxkbmap, and what the program does shows which virtual key it was given.
Letters are the layout's, so the key a layout calls X quits wherever it is
(Dvorak puts it on the US B) and the US X place does not when the layout has
another letter there; Cyrillic letters are their US place, so the Russian Che
quits; Esc is Esc everywhere. Alt+X is a system key on every layout, AltGr+X
is Ctrl+Alt+X to Windows, which quits; the Russian layout's right Alt is an
Alt. A layout changed while the program runs counts from the next key."""

import subprocess
import time

import pytest

from Xlib import XK, X
from Xlib.ext import xtest

from .display import Display

# The names the layouts' keysyms have beyond Latin 1.
for _group in ("cyrillic", "xkb"):
    XK.load_keysym_group(_group)

BUILDS = ["linux", pytest.param("wine", marks=pytest.mark.wine)]

# X keycodes are the Linux input-event codes + 8: places, whatever the layout.
PLACE = {
    "Esc": 9, "Q": 24, "W": 25, "Y": 29, "A": 38, "Z": 52, "X": 53, "B": 56,
    "LeftShift": 50, "LeftAlt": 64, "RightAlt": 108,
}

# What each layout has at the places the cases press, checked before the
# program starts, so that a layout that did not take is told apart from a
# wrong key map.
LAYOUTS = {
    "de": {"Y": "z", "Z": "y", "X": "x", "RightAlt": "ISO_Level3_Shift"},
    "fr": {"Q": "a", "A": "q", "W": "z", "X": "x", "RightAlt": "ISO_Level3_Shift"},
    "ru": {"Q": "Cyrillic_shorti", "X": "Cyrillic_che", "RightAlt": "Alt_R"},
    "us(dvorak)": {"X": "q", "B": "x", "Q": "apostrophe"},
}

# Per layout, keys that must leave it running, sent one after another, then the
# key that ends it.
KEPT_THEN_ENDING = [
    ("de", [("Y", ()), ("Z", ()), ("X", ("LeftAlt",))], ("X", ())),
    ("fr", [("Q", ()), ("A", ()), ("W", ()), ("X", ("LeftAlt",))], ("X", ())),
    ("ru", [("Q", ()), ("X", ("LeftAlt",)), ("X", ("RightAlt",))], ("X", ())),
    ("us(dvorak)", [("X", ()), ("Q", ()), ("B", ("LeftAlt",))], ("B", ())),
]

# Keys that end it with 0, each on a fresh program.
ENDING = [
    ("de", "Esc", ()),
    ("de", "X", ("RightAlt",)),
    ("de", "X", ("LeftShift", "RightAlt")),
    ("fr", "Esc", ()),
    ("fr", "X", ("RightAlt",)),
    ("ru", "Esc", ()),
    ("ru", "X", ("LeftShift",)),
    ("us(dvorak)", "Esc", ()),
]


def name_of(key, modifiers):
    return "+".join(modifiers) + ("+" if modifiers else "") + key


def set_layout(display, layout):
    """setxkbmap on the display; `layout` as "de" or "us(dvorak)"."""
    args = ["setxkbmap", "-display", display.name]
    if "(" in layout:
        name, variant = layout.rstrip(")").split("(")
        args += ["-layout", name, "-variant", variant]
    else:
        args += ["-layout", layout, "-variant", ""]
    subprocess.run(args, check=True, timeout=30, capture_output=True)


def keysyms_at(display, places):
    """The level-0 keysym at each place, read on a fresh connection (one
    opened before setxkbmap keeps the old mapping until it reads events)."""
    conn = display.connect()
    try:
        return {place: conn.keycode_to_keysym(PLACE[place], 0) for place in places}
    finally:
        conn.close()


def use_layout(display, layout):
    set_layout(display, layout)
    expected = {place: XK.string_to_keysym(name) for place, name in LAYOUTS[layout].items()}
    seen = keysyms_at(display, expected)
    assert seen == expected, (f"setxkbmap {layout}: the keyboard has {seen}, expected "
                              f"{expected} ({LAYOUTS[layout]})")


def press(display, place, modifiers=()):
    """Presses and releases the key at `place` with the modifier places held."""
    conn = display.conn
    held = [PLACE[m] for m in modifiers]
    for code in held:
        xtest.fake_input(conn, X.KeyPress, code)
    xtest.fake_input(conn, X.KeyPress, PLACE[place])
    xtest.fake_input(conn, X.KeyRelease, PLACE[place])
    for code in reversed(held):
        xtest.fake_input(conn, X.KeyRelease, code)
    conn.sync()


@pytest.fixture(scope="module")
def layout_display(tmp_path_factory):
    """One display for the module, its layout set by each test; no window
    manager, so that none takes keys such as Alt+letters."""
    with Display(wm=None, workdir=tmp_path_factory.mktemp("layouts-display")) as display:
        yield display
        set_layout(display, "us")


@pytest.fixture(params=BUILDS)
def launcher(request):
    return request.getfixturevalue(request.param)


def known_gaps(request, layout):
    """Cases a build is known not to hold: skipped where the build is not the
    reference it stands for."""
    build = request.node.callspec.params["launcher"]
    if build == "wine" and layout == "ru":
        pytest.skip("Wine, in the Japanese locale of these tests, gives the Russian letters no "
                    "Latin virtual key (Windows gives their US place's)")


@pytest.mark.parametrize("layout, kept, ending", KEPT_THEN_ENDING,
                         ids=[c[0] for c in KEPT_THEN_ENDING])
def test_letters_by_layout_and_alt_letters_do_not_end_it(request, launcher, layout_display, start,
                                                         layout, kept, ending):
    known_gaps(request, layout)
    use_layout(layout_display, layout)
    program = start(launcher, layout_display)
    try:
        for place, modifiers in kept:
            press(layout_display, place, modifiers)
            sent = time.monotonic()
            assert program.still_running_after(sent), (
                f"{layout}: the key at the US {name_of(place, modifiers)} place: expected it to "
                f"keep running; it {program.state()}")
        press(layout_display, *ending)
        program.expect_exit(0, f"{layout}: the key at the US {name_of(*ending)} place")
    finally:
        program.kill()


@pytest.mark.parametrize("layout, place, modifiers", ENDING,
                         ids=[f"{c[0]}-{name_of(c[1], c[2])}" for c in ENDING])
def test_quit_keys_on_each_layout_end_it(request, launcher, layout_display, start, layout, place,
                                         modifiers):
    known_gaps(request, layout)
    use_layout(layout_display, layout)
    program = start(launcher, layout_display)
    try:
        press(layout_display, place, modifiers)
        program.expect_exit(0, f"{layout}: the key at the US {name_of(place, modifiers)} place")
    finally:
        program.kill()


def test_a_layout_changed_while_it_runs_counts_from_the_next_key(linux, layout_display, start):
    set_layout(layout_display, "us")
    program = start(linux, layout_display)
    try:
        use_layout(layout_display, "us(dvorak)")
        # The server tells clients of the new mapping; give it a frame.
        assert program.still_running_after(time.monotonic()), program.state()
        press(layout_display, "X")
        sent = time.monotonic()
        assert program.still_running_after(sent), (
            f"Q at the US X place after switching to Dvorak: expected it to keep running; it "
            f"{program.state()}")
        press(layout_display, "B")
        program.expect_exit(0, "X at the US B place after switching to Dvorak")
    finally:
        program.kill()
