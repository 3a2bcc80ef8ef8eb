"""The sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer and
LeakSanitizer, as the linux-asan preset builds it) ends with the program's
own exit code, so exit codes can be checked under it: no report of its own
turns a 0 into a 1. Run with the environment as a user has it: no
sanitizer options that would hide a report."""

import os
import subprocess

import pytest

from .linux import LinuxLauncher

pytestmark = pytest.mark.sanitizer
OPTIONS = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")


@pytest.fixture
def asan(asan_binary, monkeypatch):
    for name in OPTIONS:
        monkeypatch.delenv(name, raising=False)
    return LinuxLauncher(asan_binary)


def escape(app):
    app.key("Escape")


ENDINGS = {"Escape": escape, "the close box": lambda app: app.close_box()}


@pytest.mark.parametrize("how", list(ENDINGS))
def test_the_sanitizer_build_ends_with_the_programs_code(asan, make_display, start, how):
    app = start(asan, make_display(wm="openbox"), timeout=60)
    app.expect_idle("the sanitizer build: the idle picture")
    app.press_at(60, 80)
    app.move(300, 200)
    app.expect_line(60, 80, 300, 200, "the sanitizer build: a drag")
    app.release()
    ENDINGS[how](app)
    code, seconds = app.wait_exit(20)
    report = app.stderr()
    assert code == 0 and report == "", (
        f"the sanitizer build, {how}: expected exit 0 and nothing on stderr; seen "
        f"{code} after {seconds:.1f} s, stderr {report[:600]!r}")


def test_the_sanitizer_build_without_a_display_ends_with_1_and_one_line(asan_binary):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", *OPTIONS)}
    done = subprocess.run([str(asan_binary)], env=env, capture_output=True, text=True,
                          timeout=30)
    lines = done.stderr.splitlines()
    assert done.returncode == 1 and len(lines) == 1 and lines[0].startswith("skivora: "), (
        f"the sanitizer build, no display: expected exit 1 and one 'skivora: ' line; seen "
        f"{done.returncode}, stderr {done.stderr[:600]!r}")
