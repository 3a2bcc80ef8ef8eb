"""Skivora's desktop tests: the real programs on a private X server.

display.Display      Xvfb (-displayfd) with openbox, none, or a window manager
                     that drops the first map request
program.Program      a started program: window, pictures, XTest input, exit,
                     stats; program.Launcher starts one from a command, an
                     environment and a clean-up
linux.LinuxLauncher  the Linux binary
wine.WineLauncher    the Windows build under Wine; wine.WinePrefix the prefix
                     of a test session and its wineserver
pixels               the pixel oracle (closed-form line, idle picture, whole
                     drag frames with the status line's glyphs)
wine_frame           the frame judge under Wine, which draws straight to the screen
xclient              other X clients: grabbers, floods, the map-dropping manager
"""

from . import xlib_events  # noqa: F401,E402  (before any connection)
