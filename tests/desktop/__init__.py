"""Skivora's desktop tests: the real programs on a private X server.

display.Display   Xvfb (-displayfd) with openbox, none, or a window manager
                  that drops the first map request
program.Program   a started program: window, pictures, XTest input, exit, stats
linux.LinuxLauncher  the Linux binary; wine.WineLauncher the Windows build
pixels            the pixel oracle (closed-form line, idle picture)
xclient           other X clients: grabbers, floods, the map-dropping manager
"""

from . import xlib_events  # noqa: F401,E402  (before any connection)
