"""A private X server (Xvfb) with a window manager of the test's choice."""

import ctypes
import os
import select
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from Xlib import X, Xatom, display, error, protocol

from . import picture, xclient

WINDOW_MANAGERS = ("openbox", None, "drop-first-map", "icewm", "fluxbox")
# The managers that announce themselves and place windows on their own.
PLACING = {"openbox": ["openbox", "--sm-disable"], "icewm": ["icewm"], "fluxbox": ["fluxbox"]}


class DisplayError(RuntimeError):
    pass


_libc = ctypes.CDLL(None, use_errno=True)
_libc.shmat.restype = ctypes.c_void_p
_libc.shmat.argtypes = (ctypes.c_int, ctypes.c_void_p, ctypes.c_int)
_libc.shmget.argtypes = (ctypes.c_int, ctypes.c_size_t, ctypes.c_int)
_libc.shmdt.argtypes = (ctypes.c_void_p,)
CLONE_NEWIPC = 0x08000000


def _check(result):
    if result in (-1, None, ctypes.c_void_p(-1).value):
        err = ctypes.get_errno()
        raise OSError(err, os.strerror(err))
    return result


def private_ipc(filled=None):
    """A preexec that gives the process an IPC namespace of its own, as a
    container has (flatpak, docker, toolbox). With `filled` = (size, byte),
    its first SysV segment (id 0 there) is made and filled with the byte
    and kept."""
    def enter():
        _check(_libc.unshare(CLONE_NEWIPC))
        if filled is not None:
            size, byte = filled
            segment = _check(_libc.shmget(0, size, 0o1000 | 0o600))
            at = _check(_libc.shmat(segment, None, 0))
            ctypes.memset(at, byte, size)
            _check(_libc.shmdt(at))
    return enter


def poll(condition, timeout, interval=0.02):
    """condition()'s first true value within timeout seconds, else None."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


class Display:
    """Xvfb on a number it picks itself (-displayfd: no races with the other
    servers on the machine), with openbox, icewm or fluxbox, with no window
    manager, or with a window manager that drops the first request to map
    each window.

    Use it as a context manager; everything it started (the server, the
    window manager, programs started on it) ends with it."""

    def __init__(self, wm="openbox", depth=24, size=(1280, 1024), screens=1, xvfb_args=(),
                 workdir=None, server_preexec=None):
        if wm not in WINDOW_MANAGERS:
            raise ValueError(f"wm must be one of {WINDOW_MANAGERS}")
        self.wm_kind, self.depth, self.size = wm, depth, tuple(size)
        self.screens, self.xvfb_args = screens, tuple(xvfb_args)
        # Runs in the server's process before Xvfb (a namespace of its own).
        self.server_preexec = server_preexec
        self.workdir = Path(workdir or tempfile.mkdtemp(prefix="skivora-display-"))
        self.workdir.mkdir(parents=True, exist_ok=True)
        self.number = None
        self.xvfb = None
        self.wm = None
        self._wms = []
        self.conn = None
        self.programs = []
        self._wm_logs = 0

    # --- the server -------------------------------------------------------

    @property
    def name(self):
        return f":{self.number}"

    def env(self, extra=None):
        """The environment for a child on this display (no Wayland, and
        no HiDPI scale from the desktop the tests run on)."""
        env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "SKIVORA_SCALE", "GDK_SCALE"):
            env.pop(name, None)
        env["DISPLAY"] = self.name
        env.update(extra or {})
        return env

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()

    def start(self):
        last = None
        # A server can fail to start on a busy machine; a new try picks a new number.
        for _ in range(3):
            try:
                self._start_server()
                if self.wm_kind is not None:
                    self.start_wm()
                return self
            except DisplayError as e:
                last = e
                self._stop_children()
        raise last

    def _start_server(self):
        read_fd, write_fd = os.pipe()
        screens = []
        for i in range(self.screens):
            screens += ["-screen", str(i), f"{self.size[0]}x{self.size[1]}x{self.depth}"]
        log = open(self.workdir / "xvfb.log", "wb")
        try:
            # -noreset: by default the server starts over when its last client
            # leaves, and drops a client still in its connection setup then (a
            # probe leaving as the program connects): one generation for life.
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), *screens, "-nolisten", "tcp", "-noreset",
                 *self.xvfb_args],
                pass_fds=(write_fd,), stdout=log, stderr=subprocess.STDOUT,
                stdin=subprocess.DEVNULL, preexec_fn=self.server_preexec)
        finally:
            os.close(write_fd)
            log.close()
        text = b""
        deadline = time.monotonic() + 30
        try:
            while not text.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([read_fd], [], [], 0.1)
                if ready:
                    chunk = os.read(read_fd, 64)
                    if not chunk:
                        break
                    text += chunk
        finally:
            os.close(read_fd)
        if not text.strip().isdigit():
            raise DisplayError(f"Xvfb gave no display number: {self._log_tail('xvfb.log')}")
        self.number = int(text)
        self.conn = poll(self._connect, 10, 0.05)
        if self.conn is None:
            raise DisplayError(f"Xvfb on {self.name} does not answer")

    def _connect(self):
        try:
            return display.Display(self.name)
        except Exception:
            return None

    def connect(self):
        """A connection of its own (for a client that must be another one)."""
        return display.Display(self.name)

    def _log_tail(self, name):
        try:
            return (self.workdir / name).read_text(errors="replace")[-300:].strip()
        except OSError:
            return "(no log)"

    def server_running(self):
        return self.xvfb is not None and self.xvfb.poll() is None

    def kill_server(self):
        """SIGKILL the X server, as a crash would; forget its lock and socket."""
        pid = self.xvfb.pid
        self.xvfb.kill()
        self.xvfb.wait()
        self._forget_server(pid)
        self.conn = None

    def _forget_server(self, pid):
        # A killed server leaves its lock file and socket behind; remove ours
        # only, and only while the lock still names the dead server.
        lock = Path(f"/tmp/.X{self.number}-lock")
        try:
            if int(lock.read_text().strip()) == pid:
                lock.unlink()
                Path(f"/tmp/.X11-unix/X{self.number}").unlink(missing_ok=True)
        except (OSError, ValueError):
            pass

    # --- window managers --------------------------------------------------

    def wm_announced(self):
        """A window manager's check window is on the root window and exists
        (a killed one leaves the property, but its window goes)."""
        atom = self.conn.intern_atom("_NET_SUPPORTING_WM_CHECK")
        try:
            prop = self.conn.screen().root.get_full_property(atom, Xatom.WINDOW)
            if not prop or not prop.value:
                return False
            self.conn.create_resource_object("window", prop.value[0]).get_geometry()
            return True
        except error.XError:
            return False

    def start_wm(self, kind=None, args=()):
        """Starts a window manager (openbox by default, icewm, fluxbox, or the
        map-dropping one) and waits until it maps windows it is asked to map."""
        kind = kind or self.wm_kind or "openbox"
        self._wm_logs += 1
        log = open(self.workdir / f"wm-{self._wm_logs}.log", "wb")
        env = self.env()
        if kind in PLACING:
            command = [*PLACING[kind], *args]
            # A home of its own: fluxbox and icewm write their settings there
            # on first start.
            home = self.workdir / f"home-{kind}"
            home.mkdir(exist_ok=True)
            env["HOME"] = str(home)
            if kind == "fluxbox":
                # fluxbox sets a wallpaper through fbsetbg, which finds no
                # tool for it here and puts up an xmessage window over the
                # screen: the style overlay tells it to leave the root alone.
                settings = home / ".fluxbox"
                settings.mkdir(exist_ok=True)
                (settings / "overlay").write_text("background: none\n")
                (settings / "init").write_text(f"session.styleOverlay:\t{settings}/overlay\n")
                command += ["-rc", str(settings / "init")]
        elif kind == "drop-first-map":
            command = [sys.executable, xclient.__file__, "lazy-wm"]
        else:
            raise ValueError(f"no window manager {kind!r}")
        with log:
            self.wm = subprocess.Popen(command, env=env, stdout=log,
                                       stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self._wms.append(self.wm)
        if kind in PLACING:
            # A manager announces itself before it maps windows, and may drop
            # map requests meanwhile: wait for both.
            ready = poll(lambda: self.wm_announced() and xclient.wm_ready(self.name, 0.5), 30)
        else:
            ready = poll(lambda: b"managing" in (self.workdir / f"wm-{self._wm_logs}.log")
                         .read_bytes(), 30)
        if not ready:
            raise DisplayError(f"{kind} did not start on {self.name}: "
                               f"{self._log_tail(f'wm-{self._wm_logs}.log')}")
        return self.wm

    def wm_log(self):
        """What the last window manager started printed."""
        if not self._wm_logs:
            return ""
        return (self.workdir / f"wm-{self._wm_logs}.log").read_text(errors="replace")

    def kill_wm(self):
        if self.wm is not None:
            self.wm.kill()
            self.wm.wait()

    # --- windows ----------------------------------------------------------

    def _titled(self, window, title):
        try:
            name = window.get_wm_name()
            if name is None:
                prop = window.get_full_property(self.conn.intern_atom("_NET_WM_NAME"),
                                                X.AnyPropertyType)
                name = prop.value if prop else None
            if isinstance(name, bytes):
                name = name.decode(errors="replace")
            return name == title and window.get_attributes().map_state == X.IsViewable
        except error.XError:
            return False

    def find_window(self, title, window=None):
        """The first visible window titled `title` (a window manager's frame
        holds the client, so the whole tree is searched), or None."""
        if window is None:
            for screen in range(self.conn.screen_count()):
                found = self.find_window(title, self.conn.screen(screen).root)
                if found is not None:
                    return found
            return None
        if self._titled(window, title):
            return window
        try:
            children = window.query_tree().children
        except error.XError:
            return None
        for child in children:
            found = self.find_window(title, child)
            if found is not None:
                return found
        return None

    def root_message(self, window, atom, data):
        """A client message about `window` to the root window, where the window
        manager hears it (EWMH / ICCCM requests)."""
        root = self.conn.screen().root
        event = protocol.event.ClientMessage(
            window=window, client_type=self.conn.intern_atom(atom),
            data=(32, (list(data) + [0] * 5)[:5]))
        root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.conn.sync()

    def activate(self, window):
        """Asks the window manager to raise and focus window, as a task bar does."""
        self.root_message(window, "_NET_ACTIVE_WINDOW", [2, X.CurrentTime, 0])

    # --- pictures ---------------------------------------------------------

    def grab(self, x=0, y=0, width=None, height=None, screen=0):
        """The screen's pixels (the whole screen by default) as a Picture."""
        width = self.size[0] - x if width is None else width
        height = self.size[1] - y if height is None else height
        return picture.grab(self.conn, x, y, width, height, screen)

    def screenshot(self, path, area=None):
        """The screen (or area (x, y, w, h), clipped to it) as a PNG."""
        x, y, w, h = area or (0, 0, *self.size)
        x0, y0 = max(x, 0), max(y, 0)
        x1, y1 = min(x + w, self.size[0]), min(y + h, self.size[1])
        self.grab(x0, y0, x1 - x0, y1 - y0).save_png(path)
        return path

    # --- the end ----------------------------------------------------------

    def _stop_children(self):
        for program in reversed(self.programs):
            program.kill()
        self.programs.clear()
        for wm in self._wms:
            if wm.poll() is None:
                wm.send_signal(signal.SIGKILL)
                wm.wait()
        self._wms.clear()
        if self.conn is not None:
            try:
                self.conn.close()
            except Exception:
                pass
            self.conn = None
        if self.xvfb is not None and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()

    def close(self):
        self._stop_children()
