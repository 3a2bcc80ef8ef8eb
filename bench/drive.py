"""What the side-by-side drivers do to a program as a user would: a drag
round an ellipse, and a count of the pictures the screen shows."""

import hashlib
import math
import threading
import time

from Xlib import X
from Xlib.ext import xtest


def drag_path(display, prog, seconds, stop):
    """The left button held in the client area while the pointer goes round
    an ellipse, a new point every 10 ms, on a connection of its own."""
    conn = display.connect()
    cx, cy, _, _ = prog.client_geometry()
    xtest.fake_input(conn, X.MotionNotify, x=cx + 40, y=cy + 90)
    conn.sync()
    time.sleep(0.2)
    xtest.fake_input(conn, X.ButtonPress, 1)
    conn.sync()
    time.sleep(0.2)
    start = time.monotonic()
    i = 0
    while not stop.is_set() and time.monotonic() - start < seconds:
        a = i / 50.0
        xtest.fake_input(conn, X.MotionNotify, x=cx + int(200 + 150 * math.cos(a)),
                         y=cy + int(200 + 120 * math.sin(a)))
        conn.flush()
        i += 1
        time.sleep(max(0.0, start + i * 0.01 - time.monotonic()))
    xtest.fake_input(conn, X.ButtonRelease, 1)
    conn.sync()
    conn.close()


def drag(display, prog, seconds):
    """drag_path on a thread: (thread, stop event)."""
    stop = threading.Event()
    thread = threading.Thread(target=drag_path, args=(display, prog, seconds, stop),
                              daemon=True)
    thread.start()
    return thread, stop


class ScreenChanges:
    """Counts the pictures the status line shows (it changes with every frame
    of a drag), polling it from the X server every 2 ms on a connection of its
    own: pictures() is how many different ones followed each other so far."""

    def __init__(self, display, prog):
        cx, cy, _, _ = prog.client_geometry()
        self.area = (cx + 10, cy + 10, 320, 16)
        self.conn = display.connect()
        self.changes = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._poll, daemon=True)
        self.thread.start()

    def _poll(self):
        root = self.conn.screen().root
        last = None
        while not self.stop.is_set():
            x, y, w, h = self.area
            seen = hashlib.blake2b(root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data,
                                   digest_size=8).digest()
            if last is not None and seen != last:
                self.changes += 1
            last = seen
            time.sleep(0.002)

    def pictures(self):
        return self.changes

    def close(self):
        self.stop.set()
        self.thread.join()
        self.conn.close()
