"""The programs the end-to-end tables run each case on, as a user meets
them: the Linux build on X11 (Xvfb) and on Wayland (headless sway), and the
Windows build under Wine on X11; on X11 with openbox or with no window
manager. The conftest's `platform`, `desktop` and `program` fixtures start
them; each is a Program, with the same verbs."""

import pytest

# name: (the launcher fixture, the window manager)
PLATFORMS = {
    "x11-openbox": ("linux", "openbox"),
    "x11-no-wm": ("linux", None),
    "wayland": ("wayland", "sway"),
    "wine-openbox": ("wine", "openbox"),
    "wine-no-wm": ("wine", None),
}


def params(*names):
    """The named platforms (all by default) as pytest parameters, those
    under Wine marked `wine`, as scripts/test.sh runs them apart."""
    return [pytest.param(name, id=name,
                         marks=[pytest.mark.wine] if PLATFORMS[name][0] == "wine" else [])
            for name in names or PLATFORMS]
