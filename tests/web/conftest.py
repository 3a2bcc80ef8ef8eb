"""Fixtures for the browser tests: the page as it ships (the site folder the
build makes, which scripts/serve-web.sh serves and the web zip holds) served
on 127.0.0.1, headless Chromium through WebDriver, and reference frames from
the scripted desktop.

SKIVORA_WEB_DIR names the site folder (default build/web/site),
SKIVORA_FRAME_PNG the reference tool (default
build/linux/tests/skivora_frame_png)."""

import functools
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import pytest

from static_server import serving

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import page as page_module  # noqa: E402
import png_rgb  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]


def pytest_addoption(parser):
    parser.addoption("--web-zip", default=None,
                     help="the web zip to check (default: build/packages/skivora-*-web.zip)")


@pytest.fixture(scope="session")
def web_dir():
    path = pathlib.Path(os.environ.get("SKIVORA_WEB_DIR", ROOT / "build" / "web" / "site"))
    for name in ("index.html", "skivora.js", "sw.js"):
        if not (path / name).is_file():
            pytest.fail(f"{path / name} missing: build it with cmake --preset web && "
                        "cmake --build --preset web")
    return path


@pytest.fixture(scope="session")
def separate_dir():
    """The page built with its WebAssembly in a file of its own."""
    path = pathlib.Path(os.environ.get("SKIVORA_WEB_SEPARATE_DIR",
                                       ROOT / "build" / "web-separate" / "site"))
    if not (path / "skivora.wasm").is_file():
        pytest.skip(f"no {path / 'skivora.wasm'}: cmake --preset web -B {path.parent} "
                    "-DSKIVORA_WEB_SINGLE_FILE=OFF && cmake --build " + str(path.parent))
    return path


@pytest.fixture(scope="session")
def server(web_dir):
    with serving(web_dir) as url:
        yield url


@pytest.fixture(scope="session")
def separate_server(separate_dir):
    with serving(separate_dir) as url:
        yield url


@pytest.fixture(scope="session")
def reference_frame(tmp_path_factory):
    """The scripted desktop's frame: idle, or a drag from (x1, y1) to (x2, y2)."""
    tool = pathlib.Path(os.environ.get(
        "SKIVORA_FRAME_PNG", ROOT / "build" / "linux" / "tests" / "skivora_frame_png"))
    if not tool.is_file():
        pytest.fail(f"{tool} missing: build the linux preset with SKIVORA_TESTS=ON")
    folder = tmp_path_factory.mktemp("frames")

    @functools.lru_cache(maxsize=None)
    def frame(*drag):
        out = folder / ("frame-" + "_".join(str(v) for v in drag) + ".png")
        subprocess.run([str(tool), str(out), *(str(v) for v in drag)], check=True, timeout=60)
        return png_rgb.read(out)

    return frame


@pytest.fixture
def launch(request):
    """Starts headless Chromium with extra flags; every one is quit afterwards."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    drivers = []
    profiles = []

    def start(*extra_args, device_scale=None, page_load_strategy=None):
        options = webdriver.ChromeOptions()
        if page_load_strategy:
            options.page_load_strategy = page_load_strategy
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        profile = tempfile.mkdtemp(prefix="skivora-chromium-")
        profiles.append(profile)
        args = ["--headless", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--window-size=800,700", f"--user-data-dir={profile}"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        if device_scale is not None:
            args.append(f"--force-device-scale-factor={device_scale}")
        for arg in args + list(extra_args):
            options.add_argument(arg)
        service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
        driver = webdriver.Chrome(options=options, service=service)
        drivers.append(driver)
        page_module.focus_the_page(driver)
        return driver

    yield start
    for driver in drivers:
        driver.quit()
    for profile in profiles:
        shutil.rmtree(profile, ignore_errors=True)


@pytest.fixture
def page(launch, server):
    """The page, loaded and drawing frames."""
    p = page_module.Page(launch(), server)
    p.open()
    return p
