"""What start-up says when it cannot go on: one line of ours that names what
actually failed. A wrong or missing XAUTHORITY is authorisation refused (not
a display that "could not be opened", which sends the user to start one);
too few descriptors (ulimit -n 4) is descriptors run out, if it cannot run
with them at all; a server that answers garbage is no X server, not one that
"does not answer"."""

import os
import resource
import secrets
import subprocess
import time

import pytest

from . import links
from .display import poll
from .links import write_xauthority


def only_line(done_code, stderr, seconds, what):
    lines = stderr.splitlines()
    assert done_code == 1 and len(lines) == 1 and lines[0].startswith("skivora: "), (
        f"{what}: expected exit 1 with one 'skivora: ' line; seen "
        f"{'still running' if done_code is None else f'exit {done_code}'} after {seconds:.1f} s, "
        f"stderr {lines[:4]}")
    return lines[0]


@pytest.mark.parametrize("given", ["a wrong cookie", "no such file"])
def test_refused_authorisation_is_said_in_one_line(linux, make_display, start, tmp_path,
                                                   monkeypatch, given):
    good = write_xauthority(tmp_path / "server.xauth", secrets.token_bytes(16))
    # The harness's own connections use the right cookie.
    monkeypatch.setenv("XAUTHORITY", str(good))
    display = make_display(wm=None, xvfb_args=("-auth", str(good)))
    bad = tmp_path / "user.xauth"
    if given == "a wrong cookie":
        write_xauthority(bad, secrets.token_bytes(16))
    app = start(linux, display, env={"XAUTHORITY": str(bad)}, wait_window=False)
    code, seconds = app.wait_exit(10)
    line = only_line(code, app.stderr(), seconds, f"XAUTHORITY with {given}")
    print(f"XAUTHORITY with {given}: {line}")
    # The display runs: advice to start one, or to set DISPLAY to a running
    # one, sends the user the wrong way.
    wrong = [text for text in ("could not be opened", "does not answer", "a running one",
                               "start it from") if text in line]
    said = "authori" in line.lower() or "refused" in line
    assert said and not wrong, (
        f"XAUTHORITY with {given}: expected the line to say the server refused the "
        f"authorisation{f' (and nothing of {wrong})' if wrong else ''}; seen {line!r}")


def test_too_few_descriptors_run_or_say_so(linux, make_display, start):
    limit = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (4, 4))  # noqa: E731
    display = make_display(wm=None)
    app = start(linux, display, preexec=limit, wait_window=False)
    shown = poll(lambda: not app.running() or display.find_window(app.title), 15)
    if app.running() and shown:
        # Three standard descriptors and the connection: enough to run.
        app.find_window(5)
        app.activate()
        app.expect_idle("ulimit -n 4: the idle picture")
        app.key("Escape")
        code, _ = app.wait_exit(5)
        assert code == 0, f"ulimit -n 4: Escape: expected exit 0; seen {code}"
        return
    code, seconds = app.wait_exit(5)
    line = only_line(code, app.stderr(), seconds, "ulimit -n 4")
    assert "descriptor" in line and "could not be opened" not in line, (
        f"ulimit -n 4 on a working display: expected the line to say descriptors ran out; "
        f"seen {line!r}")


# (what the server answers the setup with, what): no X reply at all, and a
# success whose setup is shorter than its fixed part.
GARBAGE = [
    (links.GarbageServer.ANSWER, "http"),
    (bytes([1, 0, 11, 0, 0, 0, 0, 0]), "success-with-no-setup"),
    (bytes([1, 0, 11, 0, 0, 0, 2, 0]) + bytes(8), "success-with-a-short-setup"),
]


@pytest.mark.parametrize("answer, what", GARBAGE, ids=[g[1] for g in GARBAGE])
def test_a_server_that_answers_garbage_is_not_said_to_be_silent(linux_binary, tmp_path, answer,
                                                                 what):
    env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
    with links.GarbageServer(answer) as server:
        env["DISPLAY"] = server.name
        began = time.monotonic()
        try:
            done = subprocess.run([str(linux_binary)], env=env, capture_output=True, timeout=10)
            code, stderr = done.returncode, done.stderr.decode(errors="replace")
        except subprocess.TimeoutExpired as e:
            code, stderr = None, (e.stderr or b"").decode(errors="replace")
    seconds = time.monotonic() - began
    line = only_line(code, stderr, seconds, f"a server that answers garbage ({what})")
    assert "does not speak the X protocol" in line and "does not answer" not in line and \
        "could not be opened" not in line, (
        f"a server that answers garbage ({what}): expected a line saying what it answered is "
        f"no X server; seen {line!r}")
