#!/usr/bin/python3
"""Other X clients, friendly and hostile, for the desktop tests (python3-xlib).

The functions run in the test's process, each on a connection of its own;
the roles that must outlive a call run as a process of their own:

  xclient.py window TITLE X Y   map a 120x80 window and keep it up until killed
  xclient.py grab SECONDS       take the pointer grab (taking the focus first, so
                                that whoever holds it lets go), hold it until its
                                standard input ends (at most SECONDS), let go;
                                prints "grabbed after N ms", then "let go"
  xclient.py property-flood N   change a property of the root window N times a
                                second, printing each second how many it changed;
                                runs until killed
  xclient.py lazy-wm            a window manager that drops the first map request
                                of each window and grants the next; honours
                                configure requests; runs until killed
"""
import contextlib
import pathlib
import select
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.ext import xtest

EVENTS = X.ButtonPressMask | X.ButtonReleaseMask | X.PointerMotionMask


def make_window(d, title, x, y, width=120, height=80):
    screen = d.screen()
    w = screen.root.create_window(
        x, y, width, height, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
        background_pixel=screen.black_pixel, event_mask=X.ExposureMask | X.FocusChangeMask)
    w.set_wm_name(title)
    w.map()
    d.sync()
    return w


def window(title, x, y):
    d = display.Display()
    make_window(d, title, int(x), int(y))
    while True:
        d.next_event()  # keeps the connection served until killed


def grab(seconds):
    d = display.Display()
    w = make_window(d, "skivora-fault-grabber", 0, 0, 60, 40)
    start = time.monotonic()
    status = None
    while time.monotonic() - start < 10:
        # Focus can go only to a window that is on screen: after the window
        # manager has framed and mapped it.
        if w.get_attributes().map_state != X.IsViewable:
            time.sleep(0.02)
            continue
        w.set_input_focus(X.RevertToParent, X.CurrentTime)
        status = w.grab_pointer(False, EVENTS, X.GrabModeAsync, X.GrabModeAsync,
                                X.NONE, X.NONE, X.CurrentTime)
        if status == X.GrabSuccess:
            break
        time.sleep(0.02)
    if status != X.GrabSuccess:
        print(f"no grab within 10 s (status {status})", flush=True)
        return 1
    print(f"grabbed after {int((time.monotonic() - start) * 1000)} ms", flush=True)
    # The test says when it is done with the grab, however slow the machine.
    select.select([sys.stdin], [], [], float(seconds))
    d.ungrab_pointer(X.CurrentTime)
    d.sync()
    print("let go", flush=True)
    return 0


@contextlib.contextmanager
def grab_held_by_another(env, workdir, seconds=60):
    """Another client holds the pointer grab for the `with` block (the `grab`
    role above, as a process of its own); fails unless it took the grab, and,
    once the block is done, unless it let go."""
    out = pathlib.Path(workdir) / "grabber.out"
    with open(out, "wb") as log:
        grabber = subprocess.Popen([sys.executable, __file__, "grab", str(seconds)], env=env,
                                   stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + 20
        while (b"grabbed" not in out.read_bytes() and grabber.poll() is None
               and time.monotonic() < deadline):
            time.sleep(0.02)
        assert b"grabbed" in out.read_bytes(), (
            f"expected another client to take the grab; seen {out.read_text()!r}")
        yield grabber
    finally:
        grabber.stdin.close()
        grabber.wait(20)
    assert b"let go" in out.read_bytes(), f"the other client: {out.read_text()!r}"


def try_grab(name):
    """One XGrabPointer at once: True when it succeeds (nobody holds the pointer)."""
    d = display.Display(name)
    try:
        status = d.screen().root.grab_pointer(False, EVENTS, X.GrabModeAsync, X.GrabModeAsync,
                                              X.NONE, X.NONE, X.CurrentTime)
        d.ungrab_pointer(X.CurrentTime)
        d.sync()
        return status == X.GrabSuccess
    finally:
        d.close()


def wm_ready(name, seconds):
    """True once the window manager maps a window it is asked to map."""
    d = display.Display(name)
    try:
        screen = d.screen()
        deadline = time.monotonic() + float(seconds)
        while time.monotonic() < deadline:
            w = screen.root.create_window(0, 0, 10, 10, 0, screen.root_depth, X.InputOutput,
                                          X.CopyFromParent, event_mask=X.StructureNotifyMask)
            w.set_wm_name("skivora-wm-probe")
            w.map()
            d.flush()
            asked = time.monotonic()
            while time.monotonic() - asked < 0.3:
                while d.pending_events():
                    e = d.next_event()
                    if e.type == X.MapNotify and e.window == w:
                        w.destroy()
                        d.sync()
                        return True
                time.sleep(0.01)
            w.destroy()
            d.sync()
        return False
    finally:
        d.close()


def lazy_wm():
    d = display.Display()
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    d.sync()
    print("managing", flush=True)
    asked = set()
    while True:
        e = d.next_event()
        if e.type == X.MapRequest:
            if e.window.id in asked:
                e.window.map()
            else:
                asked.add(e.window.id)
                print(f"dropped the map request of 0x{e.window.id:x}", flush=True)
        elif e.type == X.ConfigureRequest:
            values = {name: getattr(e, name) for name, bit in (
                ("x", X.CWX), ("y", X.CWY), ("width", X.CWWidth), ("height", X.CWHeight),
                ("border_width", X.CWBorderWidth)) if e.value_mask & bit}
            if values:
                e.window.configure(**values)
        d.flush()


def flood(name, count, x, y, width, height):
    """count pointer motions through XTest in one burst inside the rectangle;
    returns the seconds until the server had taken them all, and the last
    point."""
    d = display.Display(name)
    try:
        start = time.monotonic()
        for i in range(count):
            # Every motion goes somewhere new, so none is a no-op for the server.
            xtest.fake_input(d, X.MotionNotify, x=x + (i * 7) % width, y=y + (i * 13) % height)
        d.sync()
        last = ((count - 1) * 7) % width, ((count - 1) * 13) % height
        return time.monotonic() - start, last
    finally:
        d.close()


def property_flood(rate):
    d = display.Display()
    root = d.screen().root
    atom = d.intern_atom("SKIVORA_TEST_FLOOD")
    string = d.intern_atom("STRING")
    per_tick, tick = max(1, int(rate) // 100), 0.01
    done, since = 0, time.monotonic()
    next_tick = since
    while True:
        for _ in range(per_tick):
            # A new value every time: each change is a PropertyNotify.
            root.change_property(atom, string, 8, str(done).encode())
            done += 1
        d.flush()
        next_tick += tick
        time.sleep(max(0.0, next_tick - time.monotonic()))
        now = time.monotonic()
        if now - since >= 1:
            d.sync()
            print(f"changed {done} in {now - since:.2f} s", flush=True)
            done, since = 0, now


def main(argv):
    commands = {"window": (window, 3), "grab": (grab, 1), "lazy-wm": (lazy_wm, 0),
                "property-flood": (property_flood, 1)}
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][1]:
        sys.exit(__doc__)
    return commands[argv[1]][0](*argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
