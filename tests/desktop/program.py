"""A started Skivora, whatever launched it: its window, its pictures, its
input, its exit. A launcher says only how to start it (command,
environment) and what to clean up after it."""

import os
import re
import signal
import subprocess
import tempfile
import time
from pathlib import Path

from Xlib import X, XK, Xatom, error, protocol
from Xlib.ext import xtest

from . import cpu, pixels
from .display import poll

TITLE = "Skivora Test 2"
CLIENT_SIZE = (394, 375)
# Pictures keep coming every 10 ms; on a loaded machine the input may take
# a while to show.
PICTURE_TIMEOUT = 10.0


class StartError(AssertionError):
    pass


def _child_setup(preexec):
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    if preexec is not None:
        preexec()


class Launcher:
    """Starts programs on a display. Subclasses give command(args) and may
    give environment(display) and cleanup(program)."""

    title = TITLE
    # Whether the program is the only writer of its stderr.
    own_stderr = True
    # The Program subclass it starts, when not Program itself.
    program_class = None

    def command(self, args):
        raise NotImplementedError

    def environment(self, display):
        return {}

    def cleanup(self, program):
        pass

    def start(self, display, env=None, args=(), stats=True, wait_window=True, timeout=30,
              workdir=None, shots_dir=None, preexec=None):
        """Runs the program on display; with wait_window, returns once its
        window is on screen and focused (StartError otherwise). preexec runs
        in the child just before the program (to close descriptors, set
        limits)."""
        workdir = Path(workdir or tempfile.mkdtemp(prefix="skivora-program-", dir=display.workdir))
        workdir.mkdir(parents=True, exist_ok=True)
        extra = dict(self.environment(display))
        stats_path = None
        if stats:
            stats_path = workdir / "stats"
            stats_path.unlink(missing_ok=True)
            extra["SKIVORA_STATS_FILE"] = str(stats_path)
        extra.update(env or {})
        with open(workdir / "stdout", "wb") as out, open(workdir / "stderr", "wb") as err:
            popen = subprocess.Popen(
                self.command(tuple(args)), env=display.env(extra), stdout=out, stderr=err,
                stdin=subprocess.DEVNULL,
                # Ctrl+C must reach it as it would from a shell's foreground.
                preexec_fn=lambda: _child_setup(preexec))
        program = (self.program_class or Program)(self, display, popen, workdir, stats_path,
                                                  shots_dir or workdir)
        display.programs.append(program)
        if wait_window:
            program.find_window(timeout)
            program.activate()
        return program


class Program:
    def __init__(self, launcher, display, popen, workdir, stats_path, shots_dir):
        self.launcher, self.display, self.popen = launcher, display, popen
        self.workdir, self.stats_path = Path(workdir), stats_path
        self.shots_dir = Path(shots_dir)
        self.title = launcher.title
        self.window = None
        self._shots = 0
        self._cleaned = False

    @property
    def pid(self):
        return self.popen.pid

    @property
    def conn(self):
        return self.display.conn

    # --- the process ------------------------------------------------------

    def running(self):
        return self.popen.poll() is None

    def stderr(self):
        return (self.workdir / "stderr").read_text(errors="replace")

    def wait_exit(self, timeout):
        """(returncode, seconds it took); returncode None when it was still
        running after timeout seconds (and has been killed). A returncode
        below 0 is the signal that ended it."""
        start = time.monotonic()
        try:
            code = self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            code = None
        seconds = time.monotonic() - start
        if code is None:
            self.kill()
        self._cleanup()
        return code, seconds

    def expect_exit(self, code, what, timeout=5):
        """Waits up to timeout seconds for the end; AssertionError saying what
        was expected and what was seen (with the end of stderr) unless it
        ended with `code` (below 0: by that signal). The seconds it took."""
        seen, seconds = self.wait_exit(timeout)
        if seen != code:
            def told(c):
                if c is None:
                    return f"still running after {timeout} s (killed)"
                return f"the end by signal {-c}" if c < 0 else f"exit {c}"
            tail = self.stderr()[-300:]
            raise AssertionError(f"{what}: expected {told(code)} within {timeout} s; seen "
                                 f"{told(seen)} after {seconds:.1f} s"
                                 + (f", stderr {tail!r}" if tail else ""))
        return seconds

    def expect_clean_exit(self, what, timeout=5):
        """expect_exit(0, what), and nothing on stderr where the program is
        the only one that writes there."""
        seconds = self.expect_exit(0, what, timeout)
        if self.launcher.own_stderr:
            assert self.stderr() == "", (
                f"{what}: expected nothing on stderr; seen {self.stderr()[:300]!r}")
        return seconds

    def signal(self, sig):
        self.popen.send_signal(sig)

    def kill(self):
        if self.popen.poll() is None:
            self.popen.kill()
            self.popen.wait()
        self._cleanup()

    def _cleanup(self):
        if not self._cleaned and self.popen.poll() is not None:
            self._cleaned = True
            self.launcher.cleanup(self)

    def state(self):
        code = self.popen.poll()
        return "still running" if code is None else f"ended with status {code}"

    # --- probes -----------------------------------------------------------

    STATS_LINE = re.compile(r"seq=(\d+) .* end=(\d+)")

    def stats(self):
        """The stats file's line as a dict of ints (a line caught half-written
        has two different sequence numbers and is read again); None when
        there is no whole line."""
        if self.stats_path is None:
            return None
        for _ in range(10):
            try:
                text = self.stats_path.read_text()
            except OSError:
                text = ""
            m = self.STATS_LINE.search(text)
            if m and m.group(1) == m.group(2):
                return {k: int(v) for k, v in re.findall(r"(\w+)=(\d+)", text)}
            time.sleep(0.01)
        return None

    def frames(self):
        line = self.stats()
        return None if line is None else line["frames"]

    def still_running_after(self, sent):
        """True when the program is running once input sent at time.monotonic()
        `sent` has had time to be handled: a frame after it (the Linux build
        says when it ends each frame), or 0.7 s (the Windows build does not)."""
        if self.stats() is not None:
            return self.frame_ended_after(sent)
        return not poll(lambda: not self.running(), max(0.0, sent + 0.7 - time.monotonic()))

    def frames_resume(self, within):
        """Seconds until the frame count grows, or None if not within that."""
        before = self.frames()
        start = time.monotonic()
        grew = poll(lambda: (now := self.frames()) is not None and before is not None
                    and now > before, within, 0.01)
        return time.monotonic() - start if grew else None

    def frame_ended_after(self, moment, timeout=10):
        """True once a frame ended at least 50 ms (several frames) after
        time.monotonic() `moment`, by the stats file's clock (both are
        CLOCK_MONOTONIC): input sent before `moment` has been handled by
        then. False when it ended or no such frame came within timeout."""
        after_ms = (moment + 0.05) * 1000

        def ended():
            line = self.stats()
            return not self.running() or (line is not None and line["t_ms"] > after_ms)

        return bool(poll(ended, timeout, 0.02)) and self.running()

    def _proc(self, name):
        return Path(f"/proc/{self.pid}/{name}")

    def rss_kib(self):
        try:
            for line in self._proc("status").read_text().splitlines():
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        except OSError:
            pass
        return 0

    def fd_count(self):
        try:
            return len(os.listdir(self._proc("fd")))
        except OSError:
            return 0

    def cpu_seconds(self):
        """CPU time so far, all threads, to the nanosecond, or None once it
        is gone: fine enough to compare an idle program's few milliseconds a
        second."""
        return cpu.cpu_seconds(self.pid)

    # --- the window -------------------------------------------------------

    def find_window(self, timeout=30):
        """The visible window titled TITLE; StartError when none comes."""
        # A program that has ended shows no window later: no need to wait on.
        found = poll(lambda: self.display.find_window(self.title) if self.running() else "ended",
                     timeout, 0.05)
        self.window = None if found == "ended" else found
        if self.window is None:
            state = self.state()
            self.kill()
            # A window that comes late must not be taken for the next one's.
            raise StartError(f'no visible window "{self.title}" within {timeout} s, program '
                             f"{state} (stderr: {self.stderr()[:300]!r})")
        return self.window

    def screen_size(self):
        """(width, height) of the screen the pointer moves on."""
        return self.display.size

    def screen_number(self):
        """The screen the window is on."""
        root = self.window.get_geometry().root
        return next(i for i in range(self.conn.screen_count())
                    if self.conn.screen(i).root.id == root.id)

    def client_geometry(self):
        """(x, y, width, height) of the client area, in root coordinates."""
        root = self.window.get_geometry().root
        where = root.translate_coords(self.window, 0, 0)
        geometry = self.window.get_geometry()
        return where.x, where.y, geometry.width, geometry.height

    def settle_geometry(self, still=0.2, timeout=5):
        """The client geometry once it stays put for `still` seconds (a new
        window manager reparents the window and may move it)."""
        last, since = None, time.monotonic()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            now = self.client_geometry()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= still:
                break
            time.sleep(0.05)
        return last

    def has_focus(self):
        focus = self.conn.get_input_focus().focus
        return not isinstance(focus, int) and focus.id == self.window.id

    def activate(self, timeout=10):
        """Raise and focus it as a desktop's task bar does (_NET_ACTIVE_WINDOW,
        which the window manager handles), or directly where no window
        manager does; returns once it has the focus."""
        if self.display.wm_announced():
            self.display.activate(self.window)
            if poll(self.has_focus, timeout / 2):
                return
        self.focus()
        if not poll(self.has_focus, timeout / 2):
            raise AssertionError(f"the window 0x{self.window.id:x} does not get the focus")

    def focus(self):
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.conn.sync()

    def minimise(self, timeout=10):
        self.display.root_message(self.window, "WM_CHANGE_STATE", [3])  # IconicState
        if not poll(lambda: self.window.get_attributes().map_state != X.IsViewable, timeout):
            raise AssertionError("the window manager did not minimise the window")

    def restore(self, timeout=10):
        self.activate(timeout)
        if not poll(lambda: self.window.get_attributes().map_state == X.IsViewable, timeout):
            raise AssertionError("the window did not come back")

    def move_window(self, x, y):
        self.window.configure(x=x, y=y)
        self.conn.sync()

    def close_box(self):
        """WM_DELETE_WINDOW, sent to the window as a window manager does when
        its close box is clicked."""
        protocols = self.conn.intern_atom("WM_PROTOCOLS")
        event = protocol.event.ClientMessage(
            window=self.window, client_type=protocols,
            data=(32, [self.conn.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        self.window.send_event(event)
        self.conn.sync()

    def close_via_wm(self):
        """The window manager asked to close it (_NET_CLOSE_WINDOW), as a
        pager or task bar does; the manager sends WM_DELETE_WINDOW."""
        self.display.root_message(self.window, "_NET_CLOSE_WINDOW", [X.CurrentTime, 2])

    def frame_extents(self):
        """(left, right, top, bottom) of the window manager's frame."""
        prop = self.window.get_full_property(self.conn.intern_atom("_NET_FRAME_EXTENTS"),
                                             Xatom.CARDINAL)
        return tuple(prop.value) if prop and len(prop.value) == 4 else (0, 0, 0, 0)

    # --- input (XTest) ----------------------------------------------------

    def move(self, x, y):
        """The pointer to client point (x, y), which may lie outside the window."""
        cx, cy, _, _ = self.client_geometry()
        root = self.window.get_geometry().root
        if not root.query_pointer().same_screen:
            # XTest moves on the pointer's screen only; a warp takes it across.
            root.warp_pointer(cx + x, cy + y)
        xtest.fake_input(self.conn, X.MotionNotify, x=cx + x, y=cy + y)
        self.conn.sync()

    def press(self, button=1):
        xtest.fake_input(self.conn, X.ButtonPress, button)
        self.conn.sync()

    def release(self, button=1):
        xtest.fake_input(self.conn, X.ButtonRelease, button)
        self.conn.sync()

    def _keycode(self, name):
        keysym = XK.string_to_keysym(name)
        code = self.conn.keysym_to_keycode(keysym) if keysym else 0
        if not code:
            raise ValueError(f"no key for {name!r} on this keyboard")
        return code

    def key(self, name, modifiers=()):
        """Presses and releases key `name` (an X keysym name: "x", "Escape",
        "F9") with the modifier keys held ("Shift_L", "Control_L")."""
        held = [self._keycode(m) for m in modifiers]
        code = self._keycode(name)
        for m in held:
            xtest.fake_input(self.conn, X.KeyPress, m)
        xtest.fake_input(self.conn, X.KeyPress, code)
        xtest.fake_input(self.conn, X.KeyRelease, code)
        for m in reversed(held):
            xtest.fake_input(self.conn, X.KeyRelease, m)
        self.conn.sync()

    # --- pictures ---------------------------------------------------------

    def snap(self):
        """The client area's pixels as the screen shows them (a Picture)."""
        x, y, w, h = self.client_geometry()
        return self.display.grab(x, y, w, h, screen=self.screen_number())

    def keep_screen(self, what):
        """The whole screen as a PNG in the shots folder; returns its path."""
        self._shots += 1
        slug = re.sub(r"[^A-Za-z0-9]+", "-", what).strip("-")[:60]
        path = self.shots_dir / f"screen-{self._shots:02d}-{slug}.png"
        self.shots_dir.mkdir(parents=True, exist_ok=True)
        try:
            self.display.screenshot(path)
        except Exception as e:  # the server may be the thing that failed
            return f"(no screenshot: {e})"
        return path

    def expect_picture(self, what, judge, expected, timeout=PICTURE_TIMEOUT):
        """Snaps the client area until judge(picture) finds no problems;
        AssertionError with what was expected, what was seen and the
        screenshot's path when it never does."""
        deadline = time.monotonic() + timeout
        problems = ["no picture"]
        while True:
            try:
                shot = self.snap()
                problems = judge(shot)
                if shot.width != CLIENT_SIZE[0] or shot.height != CLIENT_SIZE[1]:
                    problems = [f"client area {shot.width}x{shot.height}"] + problems
                if not problems:
                    return shot
            except error.XError as e:
                problems = [f"no picture: {e}"]
            if time.monotonic() >= deadline:
                break
            time.sleep(0.1)
        path = self.keep_screen(what)
        raise AssertionError(f"{what}: expected {expected}; seen: {'; '.join(problems[:6])} "
                             f"(screen kept as {path})")

    def expect_idle(self, what="the idle picture", reference=None, timeout=PICTURE_TIMEOUT):
        rows = reference.rows() if reference is not None else None
        expected = "white, both text lines in black, nothing else" + (
            ", the same black pixels as the reference" if rows else "")
        return self.expect_picture(
            what, lambda p: pixels.check_idle(p.rows(), p.width, p.height, rows), expected,
            timeout)

    def expect_line(self, x1, y1, x2, y2, what=None, timeout=PICTURE_TIMEOUT, tolerance=0):
        """tolerance: how far a channel of the line's colour may be from the
        generator's, on a screen that quantises colours."""
        what = what or f"line ({x1},{y1})-({x2},{y2})"
        return self.expect_picture(
            what, lambda p: pixels.check_line(p.rows(), p.width, p.height, x1, y1, x2, y2,
                                              tolerance),
            f"exactly the closed-form line ({x1},{y1})-({x2},{y2}) in one generator colour",
            timeout)

    def expect_drag(self, anchor, cursor, what, idle, keep=None, timeout=PICTURE_TIMEOUT):
        """A whole frame of a drag from client point anchor to cursor: the
        status line with both ends, the instruction line as the idle picture
        `idle` shows it, the closed-form line in one generator colour under
        them. Returns the line's colour (None when none of it shows). With
        keep, the window and its frame are then saved there as a PNG."""
        status = pixels.status_line(anchor, cursor)
        shot = self.expect_picture(
            what, lambda p: pixels.check_frame(p.rows(), p.width, p.height, *anchor, *cursor,
                                               status, idle.rows()),
            f'"{status}" exactly, the closed-form line from {anchor} to {cursor} in one '
            "generator colour, hidden under the text cells", timeout)
        if keep:
            left, right, top, bottom = self.frame_extents()
            x, y, w, h = self.client_geometry()
            self.display.screenshot(keep, (x - left, y - top, w + left + right, h + top + bottom))
        shown = pixels.drag_line_pixels(*anchor, *cursor, status, shot.width, shot.height)
        return shot.pixel(*min(shown)) if shown else None

    def press_at(self, x, y, tolerance=0):
        """A left-button press at client point (x, y), seen by the program
        before this returns (the anchor is where the cursor is when the
        press is handled, which a window manager may hold back to focus the
        window first)."""
        self.move(x, y)
        self.press()
        return self.expect_line(x, y, x, y, f"press at ({x},{y}): one pixel at the anchor",
                                tolerance=tolerance)
