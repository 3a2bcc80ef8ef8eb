"""The Linux build, started as it is."""

import os

from .program import Launcher


class LinuxLauncher(Launcher):
    def __init__(self, binary):
        self.binary = os.path.realpath(binary)

    def command(self, args):
        return [self.binary, *args]
