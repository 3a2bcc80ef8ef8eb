"""Skivora's desktop tests: the real programs on a private X server.

display.Display      Xvfb (-displayfd) with openbox, none, or a window manager
                     that drops the first map request
program.Program      a started program: window, pictures, XTest input, exit,
                     stats; program.Launcher starts one from a command, an
                     environment and a clean-up
linux.LinuxLauncher  the Linux binary
wine.WineLauncher    the Windows build under Wine (desktop/wine.py, beside
                     the Wine tests)
pixels               the pixel oracle (closed-form line, idle picture)
xclient              other X clients: grabbers, floods, the map-dropping manager
"""
