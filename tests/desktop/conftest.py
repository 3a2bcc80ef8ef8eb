"""Fixtures of the desktop tests: displays, programs, options."""

import os
from pathlib import Path

import pytest

from . import platforms
from .display import Display
from .linux import LinuxLauncher
from .wayland import Sway, WaylandLauncher, Weston, _input_client_path
from .wine import WineLauncher, WinePrefix

REPO = Path(__file__).resolve().parents[2]


def pytest_addoption(parser):
    group = parser.getgroup("skivora")
    group.addoption("--binary", default=os.environ.get("SKIVORA_BINARY",
                                                       str(REPO / "build/linux/skivora")),
                    help="the Linux program (default build/linux/skivora; SKIVORA_BINARY)")
    group.addoption("--asan-binary", default=os.environ.get(
        "SKIVORA_ASAN_BINARY", str(REPO / "build/linux-asan/skivora")),
        help="the sanitizer build (default build/linux-asan/skivora; SKIVORA_ASAN_BINARY)")
    group.addoption("--wine-exe", default=os.environ.get(
        "SKIVORA_WINE_EXE", str(REPO / "build/windows-cross/skivora.exe")),
        help="the Windows build (default build/windows-cross/skivora.exe; SKIVORA_WINE_EXE)")
    group.addoption("--deb", default=os.environ.get("SKIVORA_DEB"),
                    help="the .deb to test (default: scripts/package.sh builds it; SKIVORA_DEB)")
    group.addoption("--zip", default=os.environ.get("SKIVORA_ZIP"),
                    help="the Windows zip to test (default: scripts/package.sh builds it; "
                         "SKIVORA_ZIP)")
    group.addoption("--compile-commands", default=os.environ.get("SKIVORA_COMPILE_COMMANDS"),
                    help="the build's compile_commands.json (default: beside --binary)")
    group.addoption("--soak-seconds", type=int,
                    default=int(os.environ.get("SKIVORA_SOAK_SECONDS", "120")),
                    help="how long the soak runs (default 120; SKIVORA_SOAK_SECONDS)")
    group.addoption("--write-screenshots", action="store_true",
                    default=os.environ.get("SKIVORA_WRITE_SCREENSHOTS", "") not in ("", "0"),
                    help="write docs/screenshot-*.png (SKIVORA_WRITE_SCREENSHOTS=1)")


@pytest.fixture(scope="session")
def repo():
    return REPO


@pytest.fixture(scope="session")
def linux_binary(pytestconfig):
    path = Path(pytestconfig.getoption("binary"))
    if not (path.is_file() and os.access(path, os.X_OK)):
        pytest.fail(f"no program at {path}: build it with "
                    "cmake --preset linux && cmake --build --preset linux")
    return path.resolve()


@pytest.fixture(scope="session")
def asan_binary(pytestconfig):
    path = Path(pytestconfig.getoption("asan_binary"))
    if not (path.is_file() and os.access(path, os.X_OK)):
        pytest.skip(f"no sanitizer build at {path} (cmake --preset linux-asan && "
                    "cmake --build --preset linux-asan)")
    return path.resolve()


@pytest.fixture(scope="session")
def wine_exe(pytestconfig):
    path = Path(pytestconfig.getoption("wine_exe"))
    if not path.is_file():
        pytest.skip(f"no Windows build at {path} (cmake --preset windows-cross)")
    return path.resolve()


@pytest.fixture
def linux(linux_binary):
    return LinuxLauncher(linux_binary)


@pytest.fixture(scope="session")
def wine_prefix(tmp_path_factory):
    """One Wine prefix for the whole run, made on first use (about 15 s)."""
    prefix = WinePrefix(tmp_path_factory.mktemp("wine"))
    yield prefix
    prefix.close()


@pytest.fixture(scope="session")
def wine(wine_exe, wine_prefix):
    """The Windows build under Wine, in the Japanese locale where one can be had."""
    return WineLauncher(wine_exe, wine_prefix)


@pytest.fixture
def screenshots_wanted(pytestconfig):
    """True when the run was asked to write docs/screenshot-*.png."""
    return pytestconfig.getoption("write_screenshots")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    # A failed test keeps the screens of its displays, whatever it checked:
    # the report names them.
    report = (yield).get_result()
    if report.when != "call" or not report.failed:
        return
    shots = []
    for n, d in enumerate(getattr(item, "skivora_displays", ()), 1):
        # An X display needs its connection for a picture; a compositor has none.
        if d.server_running() and getattr(d, "conn", "") is not None:
            try:
                shots.append(str(d.screenshot(d.workdir / f"at-failure-{n}.png")))
            except Exception as e:
                shots.append(f"display {d.name}: no screenshot ({e})")
    if shots:
        report.sections.append(("screens at the failure", "\n".join(shots)))


@pytest.fixture
def make_display(request, tmp_path):
    """make_display(wm=..., depth=...): a started Display, closed after the test."""
    made = request.node.__dict__.setdefault("skivora_displays", [])

    def make(**kwargs):
        kwargs.setdefault("workdir", tmp_path / f"display-{len(made) + 1}")
        d = Display(**kwargs)
        made.append(d)
        return d.start()

    yield make
    for d in reversed(made):
        d.close()


@pytest.fixture
def display(make_display):
    """A fresh Xvfb with openbox."""
    return make_display(wm="openbox")


@pytest.fixture
def start(tmp_path):
    """start(launcher, display, **kwargs): a Program whose failure
    screenshots go to the test's temporary folder."""

    def run(launcher, on, **kwargs):
        kwargs.setdefault("shots_dir", tmp_path)
        return launcher.start(on, **kwargs)

    return run


@pytest.fixture
def app(linux, display, start):
    """The Linux program on a fresh openbox display, focused."""
    return start(linux, display)


@pytest.fixture(scope="session")
def wayland_binary(linux_binary):
    """The program, which chooses its Wayland host on a Wayland session."""
    return linux_binary


@pytest.fixture
def wayland(wayland_binary):
    return WaylandLauncher(wayland_binary)


@pytest.fixture(scope="session")
def input_client(wayland_binary):
    """The virtual input client the Wayland tests drive sway with."""
    client = _input_client_path(wayland_binary)
    if not client.is_file():
        pytest.fail(f"no input client at {client}: build the tests (cmake --build --preset linux)")
    return client


@pytest.fixture
def make_sway(request, tmp_path, input_client):
    """make_sway(scale=..., csd=..., xwayland=...): a started headless sway
    with the virtual input client, closed after the test."""
    made = request.node.__dict__.setdefault("skivora_displays", [])

    def make(**kwargs):
        kwargs.setdefault("workdir", tmp_path / f"sway-{len(made) + 1}")
        kwargs.setdefault("input_client", input_client)
        s = Sway(**kwargs)
        made.append(s)
        return s.start()

    yield make
    for s in reversed(made):
        s.close()


@pytest.fixture
def make_weston(request, tmp_path):
    made = request.node.__dict__.setdefault("skivora_displays", [])

    def make():
        w = Weston(tmp_path / f"weston-{len(made) + 1}")
        made.append(w)
        return w.start()

    yield make
    for w in reversed(made):
        w.close()


@pytest.fixture
def sway(make_sway):
    """A fresh headless sway: one 1024 x 768 output at scale 1."""
    return make_sway()


@pytest.fixture
def wl_app(wayland, sway, tmp_path):
    """The Linux program on a fresh sway, focused."""
    return wayland.start(sway, shots_dir=tmp_path)


@pytest.fixture(scope="module", params=platforms.params())
def platform(request):
    """The name of one of platforms.PLATFORMS."""
    return request.param


@pytest.fixture(scope="module")
def desktop(request, platform, tmp_path_factory):
    """The platform's display (Xvfb, with its window manager) or compositor
    (sway), for the module: Wine's server binds to the display it meets
    first, and each change costs a restart."""
    launcher, wm = platforms.PLATFORMS[platform]
    workdir = tmp_path_factory.mktemp(platform)
    if launcher == "wayland":
        sway = Sway(workdir, input_client=request.getfixturevalue("input_client"))
        try:
            yield sway.start()
        finally:
            sway.close()
    else:
        with Display(wm=wm, workdir=workdir) as display:
            yield display


@pytest.fixture
def program(request, platform, desktop, start):
    """The platform's program on its desktop, focused; ended after the test."""
    # A failure keeps the module's screen, as with the test's own displays.
    request.node.skivora_displays = [desktop]
    launcher, _ = platforms.PLATFORMS[platform]
    started = start(request.getfixturevalue(launcher), desktop)
    yield started
    started.kill()
    # A test that ends in a drag must not leave the button held for the
    # module's next program.
    started.release()
