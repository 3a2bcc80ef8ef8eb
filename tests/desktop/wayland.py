"""A private Wayland compositor for the desktop tests: sway 1.7 headless
(pixman, no GPU, no input devices) in namespaces of its own, with virtual
input from our own client, grim screenshots and sway's tree for the window's
place; or weston headless, which has no seat at all.

sway refuses to run as root, and wlroots takes the lowest free X display for
XWayland from :0 whatever else runs: so each compositor runs as user 1000 of
a user namespace, in a mount and network namespace of its own with a /tmp of
its own (an outer namespace where we are root mounts it, an inner one maps
1000). Its runtime folder lies outside /tmp, where the test's clients reach
its sockets."""

import ctypes
import json
import math
import os
import re
import shutil
import select
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from .display import poll
from .picture import Picture
from .program import CLIENT_SIZE, TITLE, Launcher, Program, StartError

REPO = Path(__file__).resolve().parents[2]
# The desktop entry's name, which shells find the window's icon by.
APP_ID = re.search(r'^set\(SKIVORA_APP_ID "([^"]+)"\)',
                   (REPO / "packaging/project.cmake").read_text(), re.M).group(1)


def _input_client_path(binary):
    """The virtual input client built beside the program."""
    return Path(binary).resolve().parent / "skivora_wayland_input"


def write_blank_cursor_theme(icons):
    """A cursor theme whose arrows are one transparent pixel: grim's
    pictures include the pointer sprite (headless outputs have no cursor
    plane), and a blank one needs no mask."""
    cursors = icons / "blank" / "cursors"
    cursors.mkdir(parents=True, exist_ok=True)
    image = struct.pack("<9I", 36, 0xFFFD0002, 24, 1, 1, 1, 0, 0, 0) + b"\0\0\0\0"
    data = struct.pack("<4sIII", b"Xcur", 16, 0x10000, 1) + struct.pack("<III", 0xFFFD0002, 24,
                                                                           28) + image
    for name in ("left_ptr", "default", "arrow", "top_left_arrow"):
        (cursors / name).write_bytes(data)
    (icons / "blank" / "index.theme").write_text("[Icon Theme]\nName=blank\n")


def read_ppm(path):
    data = Path(path).read_bytes()
    # Four header fields, each ended by one whitespace byte; the pixels may
    # begin with bytes that look like whitespace.
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end + 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not an 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    return Picture(width, height, data[at:at + width * height * 3])


def read_png(path):
    """An 8-bit RGB or RGBA PNG (weston-screenshooter's) as a Picture."""
    import zlib
    data = Path(path).read_bytes()
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: not an 8-bit RGB(A) PNG")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    out, previous = bytearray(), bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        previous = line
        for x in range(width):
            out += line[x * bpp:x * bpp + 3]
    return Picture(width, height, out)


class CompositorError(RuntimeError):
    pass


class Sway:
    """sway headless on one output of `size` at `scale`. csd: sway leaves the
    decorations to the client (border csd). xwayland: with XWayland, for the
    X11 host through it."""

    name = "sway"
    # A compositor is its own window manager.
    wm_kind = "sway"

    def __init__(self, workdir, size=(1024, 768), scale=1, csd=False, xwayland=False,
                 input_client=None, layout=("us",)):
        self.workdir = Path(workdir)
        self.workdir.mkdir(parents=True, exist_ok=True)
        self.size, self.scale, self.csd, self.xwayland = tuple(size), scale, csd, xwayland
        self.input_client = input_client
        self.layout = tuple(layout)
        # Outside /tmp, which is the compositor's own.
        self.runtime = Path(tempfile.mkdtemp(prefix="skivora-wl-", dir="/dev/shm"))
        os.chmod(self.runtime, 0o700)
        self.icons = self.runtime / "icons"
        write_blank_cursor_theme(self.icons)
        self.process = None
        self.socket = None
        self.input = None
        self.programs = []

    # --- the compositor ---------------------------------------------------

    @property
    def logical_size(self):
        return (self.size[0] // self.scale, self.size[1] // self.scale)

    def _config(self):
        lines = [
            f"output HEADLESS-1 mode {self.size[0]}x{self.size[1]} position 0 0 scale {self.scale}",
            f"xwayland {'enable' if self.xwayland else 'disable'}",
            "seat * xcursor_theme blank 24",
            "focus_follows_mouse no",
        ]
        if self.csd:
            lines.append(f'for_window [app_id="{APP_ID}"] border csd')
        return "\n".join(lines) + "\n"

    def _base_env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK",
                            "SKIVORA_SCALE", "SKIVORA_HOST", "GDK_SCALE")}
        env.update(XDG_RUNTIME_DIR=str(self.runtime), XCURSOR_PATH=str(self.icons),
                   XCURSOR_THEME="blank", XCURSOR_SIZE="24")
        return env

    def start(self):
        # Where sway, behind its own /tmp, can read it; a copy stays with the logs.
        config = self.runtime / "sway.conf"
        config.write_text(self._config())
        (self.workdir / "sway.conf").write_text(self._config())
        env = self._base_env()
        env.update(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman",
                   WLR_HEADLESS_OUTPUTS="1")
        inner = f"mount -t tmpfs tmpfs /tmp && exec unshare --user --map-user=1000 " \
                f"--map-group=1000 sway -c {config}"
        log = open(self.workdir / "sway.log", "wb")
        self.process = subprocess.Popen(
            ["unshare", "--user", "--map-root-user", "--mount", "--net", "sh", "-c", inner],
            env=env, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        log.close()

        def ready():
            if self.process.poll() is not None:
                raise CompositorError(f"sway ended ({self.process.returncode}): "
                                      f"{(self.workdir / 'sway.log').read_text()[-600:]}")
            sockets = [p.name for p in self.runtime.glob("wayland-*")
                       if not p.name.endswith(".lock")]
            ipc = list(self.runtime.glob("sway-ipc.*.sock"))
            return (sockets[0], ipc[0]) if sockets and ipc else None

        found = poll(ready, 20, 0.05)
        if not found:
            self.close()
            raise CompositorError("sway made no socket within 20 s")
        self.socket, self.ipc = found
        # The output's mode and scale are applied once the config is read.
        if not poll(lambda: self._output_ready(), 10, 0.05):
            raise CompositorError("sway's output never came up")
        if self.input_client is not None:
            self.start_input()
        return self

    def _output_ready(self):
        try:
            outputs = self.msg("-t", "get_outputs")
        except CompositorError:
            return False
        return any(o.get("active") and o.get("scale") == self.scale for o in outputs)

    def env(self, extra=None):
        """The environment of a client of this compositor."""
        env = self._base_env()
        env["WAYLAND_DISPLAY"] = self.socket
        env.update(extra or {})
        return env

    def msg(self, *args):
        done = subprocess.run(["swaymsg", "-s", str(self.ipc), "-r", *args],
                              capture_output=True, timeout=10, env=self.env())
        if done.returncode != 0:
            raise CompositorError(f"swaymsg {' '.join(args)}: {done.stderr.decode()[:200]}")
        return json.loads(done.stdout or b"null")

    def views(self):
        """Every window sway shows, as its tree's nodes."""
        found = []

        def walk(node):
            if node.get("pid") is not None:
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.msg("-t", "get_tree"))
        return found

    def server_running(self):
        return self.process is not None and self.process.poll() is None

    def signal(self, sig):
        """sway itself: its namespaces' start-up execs it in the first process."""
        os.kill(self.process.pid, sig)

    def close(self):
        for p in reversed(self.programs):
            p.kill()
        if self.process is not None and self.process.poll() is None:
            self.signal(signal.SIGCONT)
        if self.input is not None:
            self.input.kill()
            self.input.wait()
            self.input = None
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)

    # --- pictures ---------------------------------------------------------

    def grab(self, x, y, width, height):
        """Layout pixels (x, y, width, height) as the output shows them, at
        the output's scale: width * scale pixels wide."""
        path = self.workdir / "grab.ppm"
        done = subprocess.run(["grim", "-t", "ppm", "-g", f"{x},{y} {width}x{height}", str(path)],
                              env=self.env(), capture_output=True, timeout=10)
        if done.returncode != 0:
            raise CompositorError(f"grim: {done.stderr.decode()[:200]}")
        return read_ppm(path)

    def screenshot(self, path, area=None):
        width, height = self.logical_size
        x, y, w, h = area or (0, 0, width, height)
        shot = self.grab(x, y, w, h)
        shot.save_png(path)
        return path

    # --- input ------------------------------------------------------------

    def start_input(self):
        width, height = self.logical_size
        self.input = subprocess.Popen([str(self.input_client), str(width), str(height),
                                       *self.layout],
                                      env=self.env(), stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                      bufsize=1)
        line = self.input.stdout.readline()
        if line.strip() != "ready":
            raise CompositorError(f"input client: {line!r} {self.input.stderr.read()[:300]}")

    def send(self, *commands):
        """Input commands (see wayland_input.c), then a round trip: the
        compositor has handled them when this returns."""
        for c in commands:
            self.input.stdin.write(c + "\n")
        self.input.stdin.write("sync\n")
        self.input.stdin.flush()
        line = self.input.stdout.readline()
        if line.strip() != "ok":
            raise CompositorError(f"input client: {line!r}")


class Weston:
    """weston 10 headless with the pixman renderer: no wl_seat at all, no
    xdg-decoration. weston runs as root, so only the private /tmp is needed
    (its XWayland is not loaded)."""

    name = "weston"

    def __init__(self, workdir):
        self.workdir = Path(workdir)
        self.workdir.mkdir(parents=True, exist_ok=True)
        self.runtime = Path(tempfile.mkdtemp(prefix="skivora-wl-", dir="/dev/shm"))
        os.chmod(self.runtime, 0o700)
        self.socket = "wayland-weston"
        self.process = None
        self.programs = []

    def env(self, extra=None):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SKIVORA_SCALE", "SKIVORA_HOST")}
        env.update(XDG_RUNTIME_DIR=str(self.runtime), WAYLAND_DISPLAY=self.socket)
        env.update(extra or {})
        return env

    def start(self):
        log = open(self.workdir / "weston.log", "wb")
        env = self.env()
        del env["WAYLAND_DISPLAY"]
        self.process = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={self.socket}",
             "--idle-time=0", "--width=1024", "--height=768", "--debug"],
            env=env, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        log.close()
        if not poll(lambda: (self.runtime / self.socket).exists() or self.process.poll()
                    is not None, 20, 0.05) or self.process.poll() is not None:
            raise CompositorError(f"weston did not start: "
                                  f"{(self.workdir / 'weston.log').read_text()[-600:]}")
        return self

    def server_running(self):
        return self.process is not None and self.process.poll() is None

    def screenshot_picture(self):
        """The whole output through weston's screenshooter (--debug)."""
        folder = Path(tempfile.mkdtemp(dir=self.workdir))
        subprocess.run(["weston-screenshooter"], cwd=folder, env=self.env(), timeout=10,
                       capture_output=True, check=True)
        return read_png(next(folder.glob("*.png")))

    def close(self):
        for p in reversed(self.programs):
            p.kill()
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)


class StallingLink:
    """A socket of its own in front of a compositor's: it passes the first
    `messages` messages the compositor sends (every one when None), and what
    the client sends until then, then nothing either way while it holds the
    connection: a compositor that seems to stop at that point. `passed`
    counts the compositor's messages passed so far; `name` is the link's
    WAYLAND_DISPLAY."""

    _MAX_FDS = 28

    def __init__(self, compositor, messages=None):
        self.target = str(compositor.runtime / compositor.socket)
        self.limit = messages
        self.passed = 0
        self._listen = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.name = tempfile.mktemp(prefix="link-", dir=compositor.runtime)
        self._listen.bind(self.name)
        self._listen.listen(1)
        self._sockets = [self._listen]
        self._closed = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        try:
            client, _ = self._listen.accept()
        except OSError:
            return
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.connect(self.target)
        self._sockets += [client, server]
        pending = b""  # the compositor's bytes not yet a whole message
        while not self._closed:
            ready, _, _ = select.select([client, server], [], [], 0.2)
            for source in ready:
                try:
                    data, fds, _, _ = socket.recv_fds(source, 65536, self._MAX_FDS)
                except OSError:
                    return
                if not data:
                    return
                if source is client:
                    if self.limit is None or self.passed < self.limit:
                        socket.send_fds(server, [data], fds)
                    continue
                pending += data
                out = b""
                while len(pending) >= 8 and (self.limit is None or self.passed < self.limit):
                    size = struct.unpack_from("<I", pending, 4)[0] >> 16
                    if size < 8 or len(pending) < size:
                        break
                    out, pending = out + pending[:size], pending[size:]
                    self.passed += 1
                if out:
                    socket.send_fds(client, [out], fds)
                else:
                    for fd in fds:
                        os.close(fd)

    def close(self):
        self._closed = True
        for s in self._sockets:
            s.close()
        self._thread.join(2)
        Path(self.name).unlink(missing_ok=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


_PTRACE_SEIZE, _PTRACE_INTERRUPT, _PTRACE_DETACH = 0x4206, 0x4207, 17
_WALL = 0x40000000


def stop_thread(tid, seconds):
    """Holds one thread of a process for `seconds` while the others run on
    (ptrace stops a thread, SIGSTOP every thread of the process): a main
    thread busy or swapped out."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.restype = ctypes.c_long
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    if libc.ptrace(_PTRACE_SEIZE, tid, None, None) != 0:
        raise OSError(ctypes.get_errno(), f"ptrace: cannot seize thread {tid}")
    try:
        libc.ptrace(_PTRACE_INTERRUPT, tid, None, None)
        os.waitpid(tid, _WALL)
        time.sleep(seconds)
    finally:
        libc.ptrace(_PTRACE_DETACH, tid, None, None)


class WaylandProgram(Program):
    """The program's window on a Sway: its place from sway's tree, its
    pictures from grim, its input from the virtual devices."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.view = None

    @property
    def compositor(self):
        return self.display

    def _view(self):
        for v in self.compositor.views():
            if v.get("pid") == self.pid and v.get("name") == self.title:
                return v
        return None

    def find_window(self, timeout=30):
        """The window once sway shows it with a frame painted (right after it
        maps, sway's rectangle can still include its title bar)."""

        def shown():
            if not self.running():
                return None
            view = self._view()
            if view is None or view["window_rect"]["width"] == 0:
                return None
            self.view = view
            frames = self.frames()
            return view if frames is None or frames > 0 else None

        self.window = poll(shown, timeout, 0.05)
        if self.window is None:
            state = self.state()
            self.kill()
            raise StartError(f'no window "{self.title}" within {timeout} s, program {state} '
                             f"(stderr: {self.stderr()[:300]!r})")
        # Once a frame is on screen, the rectangle is settled.
        time.sleep(0.05)
        self.view = self._view() or self.view
        return self.window

    def activate(self, timeout=10):
        self.compositor.msg(f"[pid={self.pid}] focus")

    def screen_size(self):
        return self.compositor.logical_size

    def move_window(self, x, y):
        """The window's top-left corner, sway's title bar included, to layout
        point (x, y)."""
        self.compositor.msg(f"[pid={self.pid}] move absolute position {x} {y}")

    def close_via_wm(self):
        """sway asks the window to close (xdg_toplevel.close), as its kill
        command or a task bar does."""
        self.compositor.msg(f"[pid={self.pid}] kill")

    def window_rect(self):
        """(x, y, width, height) of the whole surface, layout pixels."""
        v = self._view() or self.view
        r, w = v["rect"], v["window_rect"]
        return r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"]

    def client_offset(self):
        """Where the client area lies in the surface: our own frame's border
        and caption when sway leaves the decorations to us."""
        _, _, width, height = self.window_rect()
        scale = getattr(self, "program_scale", 1)
        if (width, height) == (400 * scale, 400 * scale):
            return 3 * scale, 22 * scale
        return 0, 0

    def client_geometry(self):
        """(x, y, width, height) of the client area, layout pixels; a program
        pixel may be a fraction of one (program_scale), the last one padded."""
        x, y, w, h = self.window_rect()
        dx, dy = self.client_offset()
        scale = getattr(self, "program_scale", 1)
        return x + dx, y + dy, math.ceil(CLIENT_SIZE[0] * scale), math.ceil(CLIENT_SIZE[1] * scale)

    def snap(self):
        """The client area as the program drew it: one picture pixel per
        program pixel (every device_scale-th pixel of the output's)."""
        x, y, w, h = self.client_geometry()
        shot = self.compositor.grab(x, y, w, h)
        step = shot.width // CLIENT_SIZE[0]
        if step <= 1:
            return shot.crop(0, 0, *CLIENT_SIZE)
        rgb = bytearray()
        for row in range(0, CLIENT_SIZE[1] * step, step):
            start = row * shot.width * 3
            line = shot.rgb[start : start + shot.width * 3]
            for col in range(0, CLIENT_SIZE[0] * step, step):
                rgb += line[col * 3 : col * 3 + 3]
        return Picture(*CLIENT_SIZE, rgb)

    def keep_screen(self, what):
        self._shots += 1
        slug = "".join(c if c.isalnum() else "-" for c in what).strip("-")[:60]
        path = self.shots_dir / f"screen-{self._shots:02d}-{slug}.png"
        self.shots_dir.mkdir(parents=True, exist_ok=True)
        try:
            self.compositor.screenshot(path)
        except Exception as e:
            return f"(no screenshot: {e})"
        return path

    # --- input ------------------------------------------------------------

    def _layout_point(self, x, y):
        cx, cy, _, _ = self.client_geometry()
        scale = getattr(self, "program_scale", 1)
        return cx + x * scale, cy + y * scale

    def move(self, x, y):
        scale = getattr(self, "program_scale", 1)
        if scale == int(scale):
            self.compositor.send("move %d %d" % self._layout_point(x, y))
            return
        # Inside the program pixel, to the eighth of a layout pixel below its
        # centre.
        cx, cy, _, _ = self.client_geometry()
        self.compositor.send("point %.3f %.3f" % (
            math.floor((cx + (x + 0.5) * scale) * 8) / 8,
            math.floor((cy + (y + 0.5) * scale) * 8) / 8))

    def move_layout(self, x, y):
        self.compositor.send(f"move {x} {y}")

    def press(self, button=1):
        self.compositor.send(f"press {BUTTONS[button]}")

    def release(self, button=1):
        self.compositor.send(f"release {BUTTONS[button]}")

    def sweep(self, start, end, steps, ms):
        """The pointer from client point `start` to `end` in `steps` steps,
        `ms` milliseconds apart (0: as fast as the compositor takes them)."""
        self.compositor.send("sweep %d %d %d %d %d %d" % (
            *self._layout_point(*start), *self._layout_point(*end), steps, ms))

    def stop_main_thread(self, seconds):
        """The program's main thread held for `seconds`, its others running."""
        stop_thread(self.pid, seconds)

    def key(self, name, modifiers=()):
        """name, modifiers: names of KEYS, or evdev codes (a key's place)."""
        codes = [KEYS.get(m, m) for m in modifiers]
        code = KEYS.get(name, name)
        commands = [f"key {c} down" for c in codes]
        commands += [f"key {code} down", f"key {code} up"]
        commands += [f"key {c} up" for c in reversed(codes)]
        self.compositor.send(*commands)


# Evdev codes of the keys the tests press.
KEYS = {"Escape": 1, "x": 45, "q": 16, "c": 46, "m": 50, "space": 57, "Return": 28, "F1": 59,
        "F4": 62, "F9": 67, "F10": 68, "F12": 88, "Down": 108, "Right": 106, "Shift_L": 42,
        "Control_L": 29, "Alt_L": 56, "ISO_Level3_Shift": 100, "Caps_Lock": 58}
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}


class WaylandLauncher(Launcher):
    """The Linux program on a compositor."""

    def __init__(self, binary):
        self.binary = os.path.realpath(binary)

    def command(self, args):
        return [self.binary, *args]

    def start(self, compositor, env=None, args=(), stats=True, wait_window=True, timeout=30,
              workdir=None, shots_dir=None, scale=1):
        workdir = Path(workdir or tempfile.mkdtemp(prefix="skivora-program-",
                                                   dir=compositor.workdir))
        workdir.mkdir(parents=True, exist_ok=True)
        extra = {}
        stats_path = None
        if stats:
            stats_path = workdir / "stats"
            extra["SKIVORA_STATS_FILE"] = str(stats_path)
        extra.update(env or {})
        with open(workdir / "stdout", "wb") as out, open(workdir / "stderr", "wb") as err:
            popen = subprocess.Popen(self.command(tuple(args)), env=compositor.env(extra),
                                     stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                     preexec_fn=lambda: signal.signal(signal.SIGINT,
                                                                      signal.SIG_DFL))
        p = WaylandProgram(self, compositor, popen, workdir, stats_path, shots_dir or workdir)
        p.program_scale = scale
        compositor.programs.append(p)
        if wait_window:
            p.find_window(timeout)
            p.activate()
        return p
