"""The Windows build under Wine: one prefix per test session, made once in a
temporary folder, with a wineserver of its own whose pid we hold.

  PYTHONPATH=tests python3 -m desktop.wine run EXE [ARGS...]
      runs a Windows program in a throwaway prefix on a display of its own
      (Xvfb, no window manager) and exits with its exit code; ctest's
      emulator for the cross-built tests.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from . import wine_frame
from .display import Display, poll
from .pixels import DRAG_OFF, INSTRUCTION, STATUS_X, TEXT_ROWS, status_line
from .program import PICTURE_TIMEOUT, Launcher, Program

# No Mono or Gecko (their installers would ask to download them) and no menu
# entries written to the user's desktop.
DLL_OVERRIDES = "mscoree,mshtml=;winemenubuilder.exe=d"
BOOT_TIMEOUT = 180
JAPANESE = "ja_JP.UTF-8"


class WineError(RuntimeError):
    pass


def find_wine():
    """(loader, server). The 64-bit loader: Debian's `wine` wrapper prefers a
    32-bit one that may be missing and then prints hints on every start. The
    server itself: Debian's wineserver wrapper forces -p0."""
    loader = os.environ.get("WINE") or shutil.which("wine64")
    if not loader and os.access("/usr/lib/wine/wine64", os.X_OK):
        loader = "/usr/lib/wine/wine64"
    loader = loader or shutil.which("wine")
    if not loader:
        raise WineError("no Wine found (Debian: apt-get install wine wine64)")
    server = os.environ.get("WINESERVER")
    if not server and os.access("/usr/lib/wine/wineserver64", os.X_OK):
        server = "/usr/lib/wine/wineserver64"
    server = server or shutil.which("wineserver")
    if not server:
        raise WineError("no wineserver found (Debian: apt-get install wine64)")
    return loader, server


def japanese_locale(workdir):
    """The environment for a Japanese locale (Wine takes its code page from
    it: ja_JP gives code page 932): the system's ja_JP.UTF-8 when it has one,
    else one made in workdir from the locales package's sources, which needs
    no root. None when neither is possible."""
    env = {"LC_ALL": JAPANESE, "LANG": JAPANESE}
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    if any(name.lower().replace("-", "") == "ja_jp.utf8" for name in listed):
        return env
    locales = Path(workdir) / "locale"
    locales.mkdir(parents=True, exist_ok=True)
    made = subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8", str(locales / JAPANESE)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if made.returncode != 0 or not (locales / JAPANESE).is_dir():
        return None
    return {**env, "LOCPATH": str(locales)}


class WinePrefix:
    """A prefix in a temporary folder and the wineserver that serves it.

    The server is our own child (its pid is .server_pid) and persistent, so
    each program starts in well under a second. Wine's desktop process binds
    to the display it first meets, so when a program is started on another
    Display the server is restarted, ending what still runs on the old one
    (the prefix stays made)."""

    def __init__(self, workdir=None):
        self.loader, self.server_binary = find_wine()
        self.workdir = Path(workdir or tempfile.mkdtemp(prefix="skivora-wine-"))
        self.path = self.workdir / "prefix"
        self.server = None
        self.display = None
        self.booted = False
        self._locale = False

    def variables(self):
        """What a Wine process needs to run in this prefix, quietly."""
        return {"WINEPREFIX": str(self.path), "WINEDEBUG": "-all",
                "WINEDLLOVERRIDES": DLL_OVERRIDES}

    def env(self, display=None, extra=None):
        env = dict(display.env() if display is not None else os.environ)
        env.update(self.variables())
        env.update(extra or {})
        return env

    @property
    def server_pid(self):
        return self.server.pid if self.server is not None else None

    def locale_env(self):
        """The Japanese locale's environment (see japanese_locale), built once."""
        if self._locale is False:
            self._locale = japanese_locale(self.workdir)
        return self._locale

    def _start_server(self):
        log = open(self.workdir / "wineserver.log", "ab")
        with log:
            self.server = subprocess.Popen([self.server_binary, "-f", "-p"], env=self.env(),
                                           stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        # A program started before the server listens would start a second one.
        if not poll(lambda: self.server.poll() is not None or
                    os.path.exists(f"/proc/{self.server.pid}/cwd/socket"), 10):
            raise WineError("wineserver does not listen after 10 s")
        if self.server.poll() is not None:
            raise WineError(f"wineserver ended with status {self.server.returncode}: "
                            f"{self._log('wineserver.log')}")

    def _stop_server(self):
        if self.server is None:
            return
        if self.server.poll() is None:
            # Ends every process of this prefix, then the server itself.
            subprocess.run([self.server_binary, "-k"], env=self.env(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                self.server.wait(30)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        self.server = None
        self.display = None

    def _log(self, name):
        try:
            return (self.workdir / name).read_text(errors="replace")[-600:].strip()
        except OSError:
            return "(no log)"

    def ready(self, display):
        """Makes the prefix (once) and a server whose desktop is on display."""
        if self.server is not None and self.display is display and self.server.poll() is None:
            return
        self._stop_server()
        self.path.mkdir(parents=True, exist_ok=True)
        self._start_server()
        self.display = display
        if self.booted:
            return
        with open(self.workdir / "wineboot.log", "wb") as log:
            try:
                booted = subprocess.run([self.loader, "wineboot", "-i"], env=self.env(display),
                                        stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        timeout=BOOT_TIMEOUT)
                failed = booted.returncode != 0
            except subprocess.TimeoutExpired:
                failed = True
        if failed:
            raise WineError(f"wineboot failed: {self._log('wineboot.log')}")
        self.booted = True

    def run(self, args, display, env=None, cwd=None, timeout=None, capture=False):
        """Runs a Windows program to its end (subprocess.run's result); with
        capture, its output is in the result's stdout and stderr."""
        self.ready(display)
        command = [self.loader, *map(str, args)]
        if not capture:
            return subprocess.run(command, env=self.env(display, env), cwd=cwd, timeout=timeout,
                                  stdin=subprocess.DEVNULL)
        # Files, not pipes: the Wine processes a program starts (services,
        # the desktop) outlive it and would hold a pipe open.
        with tempfile.TemporaryFile(dir=self.workdir) as out, \
                tempfile.TemporaryFile(dir=self.workdir) as err:
            done = subprocess.run(command, env=self.env(display, env), cwd=cwd, timeout=timeout,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            out.seek(0)
            err.seek(0)
            done.stdout, done.stderr = out.read(), err.read()
        return done

    def pids(self):
        """The processes of this prefix (the server, services, explorer,
        programs), found by the WINEPREFIX in their environment."""
        mine = f"WINEPREFIX={self.path}".encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                environ = Path(f"/proc/{entry}/environ").read_bytes()
            except OSError:
                continue
            if mine in environ.split(b"\0"):
                found.append(int(entry))
        return found

    def close(self):
        self._stop_server()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# The instruction line as the program passes it to TextOutA.
INSTRUCTION_BYTES = f"x:{INSTRUCTION.encode('cp932').hex()}"


class WineProgram(Program):
    """A Windows program under Wine, which draws each call straight to the
    screen: its pictures are judged only as whole frames (wine_frame), whose
    text lines are exactly what the same GDI draws for them."""

    def expect_frame(self, what, status, line=None, timeout=PICTURE_TIMEOUT, keep=None):
        """Pictures of the client area until one shows a whole frame with the
        status line `status` (and the instruction line), which must then be
        right: the closed-form line (x1, y1, x2, y2) `line` in one colour, or
        none. Returns (the client area's picture, the line's colour). With
        keep, that frame is saved there as a PNG with the window's frame
        around it."""
        refs = self.launcher.texts(self.display, [f"a:{status}", INSTRUCTION_BYTES])
        texts = [(STATUS_X, TEXT_ROWS[0].start, refs[f"a:{status}"][0]),
                 (STATUS_X, TEXT_ROWS[1].start, refs[INSTRUCTION_BYTES][0])]
        expected = f'a whole frame of "{status}"' + (
            f", the closed-form line {line} in one colour" if line else ", white but for the text")
        x, y, w, h = self.client_geometry()
        # The area grabbed: the client area, or with keep the window and its
        # frame with a margin, from which the client area is judged.
        left, right, top, bottom = self.frame_extents() if keep else (0, 0, 0, 0)
        margin = 12 if keep else 0
        area = (max(x - left - margin, 0), max(y - top - margin, 0))
        area += (min(w + left + right + 2 * margin, self.display.size[0] - area[0]),
                 min(h + top + bottom + 2 * margin, self.display.size[1] - area[1]))
        deadline = time.monotonic() + timeout
        wrong = None
        while True:
            grabbed = self.display.grab(*area)
            shot = grabbed.crop(x - area[0], y - area[1], w, h)
            verdict, message, colour = wine_frame.judge(shot, texts, line)
            if verdict == wine_frame.WHOLE:
                if keep:
                    grabbed.save_png(keep)
                return shot, colour
            # Wine hands the server its frame in shared memory that it goes
            # on drawing the next frame into (XShmPutImage, not waited for),
            # so a picture can be torn between two frames and still show
            # whole text lines: a wrong frame counts once another is wrong
            # the same way, as every frame is with a fault of the program's.
            if verdict == wine_frame.WRONG:
                same = re.sub(r"#[0-9a-f]{6}", "#", message)
                if same == wrong:
                    break
                wrong = same
            if time.monotonic() >= deadline:
                break
            time.sleep(0.02)
        path = self.keep_screen(what)
        judged = path.with_name(path.stem + "-judged.png") if isinstance(path, Path) else None
        if judged:
            shot.save_png(judged)
        if verdict != wine_frame.WRONG:
            message = f"no whole frame in {timeout:.0f} s ({message})"
        raise AssertionError(f"{what}: expected {expected}; seen: {message} (screen kept as "
                             f"{path}, the client area last judged as {judged})")

    def expect_idle(self, what="the idle picture", reference=None, timeout=PICTURE_TIMEOUT):
        return self.expect_frame(what, DRAG_OFF, timeout=timeout)[0]

    def expect_drag(self, anchor, cursor, what, idle=None, keep=None, timeout=PICTURE_TIMEOUT):
        return self.expect_frame(what, status_line(anchor, cursor), (*anchor, *cursor), timeout,
                                 keep)[1]

    def press_at(self, x, y, tolerance=0):
        # The anchor is where the cursor is when the press is handled: the
        # cursor is there before the press, and stays until a frame shows it.
        self.move(x, y)
        time.sleep(0.3)
        self.press()
        return self.expect_drag((x, y), (x, y), f"press at ({x},{y})")


class WineLauncher(Launcher):
    """skivora.exe (or another Windows program) under Wine in prefix, under the
    Japanese locale where one can be had (.japanese says whether it was);
    with cwd, started in that folder, as a double-click starts it in its own."""

    # Wine writes its own lines there too.
    own_stderr = False
    program_class = WineProgram

    def __init__(self, exe, prefix, japanese=True, cwd=None):
        self.exe = os.path.realpath(exe)
        self.prefix = prefix
        self.japanese = prefix.locale_env() is not None if japanese else False
        self.cwd = cwd
        self._texts = {}

    def texts(self, display, wanted):
        """{text: (Picture, "face charset=N")}: each text as
        skivora_text_reference.exe (built beside skivora.exe) draws it under
        Wine on display, in the locale this launcher runs programs in; each
        drawn once. A text is KIND:TEXT as that program takes it (a: the
        characters as bytes, x: the bytes in hex, w: wide characters)."""
        missing = [text for text in dict.fromkeys(wanted) if text not in self._texts]
        if missing:
            exe = Path(os.environ.get("SKIVORA_TEXT_REFERENCE") or
                       Path(self.exe).parent / "tests/windows/skivora_text_reference.exe")
            if not exe.is_file():
                raise AssertionError(f"no text reference program at {exe} (it is built with "
                                     "the Windows build)")
            work = Path(tempfile.mkdtemp(prefix="text-reference-", dir=self.prefix.workdir))
            names = {f"text{n}": text for n, text in enumerate(missing)}
            done = self.prefix.run([exe, *(f"{name}={text}" for name, text in names.items())],
                                   display, env=self.prefix.locale_env() if self.japanese else {},
                                   cwd=work, capture=True, timeout=120)
            output = done.stdout.decode(errors="replace").replace("\r", "")
            assert done.returncode == 0, (
                f"the text reference program: expected exit 0; seen {done.returncode}, output "
                f"{output!r} {done.stderr.decode(errors='replace')[-300:]!r}")
            faces = {}
            for line in output.splitlines():
                name, _, _, face = line.split(" ", 3)
                faces[name] = face
            for name, text in names.items():
                self._texts[text] = (wine_frame.read_ppm(work / f"{name}.ppm"),
                                     faces.get(name, "?"))
        return {text: self._texts[text] for text in wanted}

    def command(self, args):
        command = [self.prefix.loader, self.exe, *args]
        # env becomes Wine, so the Program's pid stays the program's.
        return ["env", "-C", str(self.cwd), *command] if self.cwd else command

    def environment(self, display):
        self.prefix.ready(display)
        return {**self.prefix.variables(), **(self.prefix.locale_env() if self.japanese else {})}


def main(argv):
    if len(argv) < 2 or argv[0] != "run":
        print(__doc__.strip(), file=sys.stderr)
        return 2
    # ctest ends a test that runs too long with a signal: end the session too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    started = time.monotonic()
    with WinePrefix() as prefix, Display(wm=None, size=(1024, 768),
                                         workdir=prefix.workdir / "display") as display:
        try:
            prefix.ready(display)
        except WineError as e:
            print(f"wine: {e}", file=sys.stderr)
            return 1
        print(f"Wine session in {prefix.workdir} on display {display.name} "
              f"({time.monotonic() - started:.1f} s)", flush=True)
        return prefix.run(argv[1:], display).returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
