"""Skivora's desktop tests: the real programs on a private X server or
Wayland compositor.

display.Display      Xvfb (-displayfd) with openbox, none, or a window manager
                     that drops the first map request
program.Program      a started program: window, pictures, XTest input, exit,
                     stats; program.Launcher starts one from a command, an
                     environment and a clean-up
linux.LinuxLauncher  the Linux binary
wine.WineLauncher    the Windows build under Wine, a wine.WineProgram judged
                     by whole frames; wine.WinePrefix the prefix of a test
                     session and its wineserver
wayland.Sway         headless sway (wayland.Weston: a compositor with no seat);
                     wayland.WaylandLauncher the Linux binary there, a
                     WaylandProgram with the same verbs
platforms            the programs the end-to-end tables run each case on
pixels               the pixel oracle (closed-form line, idle picture, whole
                     drag frames with the status line's glyphs)
wine_frame           the frame judge under Wine, which draws straight to the screen
xclient              other X clients: grabbers, floods, the map-dropping manager
"""

from . import xlib_events  # noqa: F401,E402  (before any connection)
