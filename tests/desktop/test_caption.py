"""The caption of a WS_CAPTION | WS_SYSMENU window on X11: the Motif hints
offer move and close and ask for border, title and window menu. icewm and
fluxbox honour them and offer neither minimise nor maximise, which they offer
a plain window; openbox keeps its buttons whatever the hints say."""

import subprocess

import pytest
from Xlib import X, Xatom

from .display import poll

# _MOTIF_WM_HINTS as Motif defines it: flags (functions, decorations),
# functions (move, close), decorations (border, title, menu).
MOTIF_HINTS = [0x3, 0x4 | 0x20, 0x2 | 0x8 | 0x10]
HONOURING = {"icewm": ["icewm"], "fluxbox": ["fluxbox"]}


def allowed_actions(conn, window):
    prop = window.get_full_property(conn.intern_atom("_NET_WM_ALLOWED_ACTIONS"), Xatom.ATOM)
    return {conn.get_atom_name(a) for a in prop.value} if prop else set()


def test_motif_hints_offer_move_and_close_only(app):
    prop = app.window.get_full_property(app.conn.intern_atom("_MOTIF_WM_HINTS"),
                                        X.AnyPropertyType)
    seen = list(prop.value)[:3] if prop else None
    assert seen == MOTIF_HINTS, (
        f"_MOTIF_WM_HINTS: expected flags, functions, decorations {MOTIF_HINTS}; seen {seen}")


@pytest.mark.parametrize("wm", sorted(HONOURING))
def test_window_managers_that_honour_the_hints_offer_close_only(wm, linux, make_display, start,
                                                                 tmp_path):
    display = make_display(wm=None)
    # A home of its own: fluxbox writes its settings there on first start.
    manager = subprocess.Popen(HONOURING[wm], env=display.env({"HOME": str(tmp_path)}),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        assert poll(display.wm_announced, 20), f"{wm} did not announce itself within 20 s"
        # A plain window first: what the manager offers without hints.
        conn = display.conn
        plain = conn.screen().root.create_window(20, 20, 200, 100, 0, X.CopyFromParent)
        plain.set_wm_name("plain")
        plain.map()
        conn.sync()
        assert poll(lambda: "_NET_WM_ACTION_CLOSE" in allowed_actions(conn, plain), 10), (
            f"{wm}: expected it to publish _NET_WM_ALLOWED_ACTIONS for a plain window")
        plain_actions = allowed_actions(conn, plain)
        assert "_NET_WM_ACTION_MAXIMIZE_HORZ" in plain_actions, (
            f"{wm}: expected a plain window to be offered maximise; seen {sorted(plain_actions)}")

        program = start(linux, display)
        assert poll(lambda: "_NET_WM_ACTION_CLOSE" in allowed_actions(conn, program.window), 10)
        actions = allowed_actions(conn, program.window)
        offered = sorted(a for a in actions if a.startswith(
            ("_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE", "_NET_WM_ACTION_RESIZE")))
        assert not offered and "_NET_WM_ACTION_MOVE" in actions, (
            f"{wm}: expected move and close without minimise, maximise or resize; seen "
            f"{sorted(actions)}")
        program.kill()
    finally:
        manager.terminate()
        try:
            manager.wait(5)
        except subprocess.TimeoutExpired:  # fluxbox may sit on SIGTERM
            manager.kill()
            manager.wait(5)
