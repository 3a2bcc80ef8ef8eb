"""The web zip as a site owner meets it: one folder holding exactly the page,
its script and the notices, which works served as it is (offline and through
an update too) and opened from disk."""

import hashlib
import os
import pathlib
import re
import signal
import subprocess
import urllib.error
import urllib.request
import zipfile

import pytest
from selenium.webdriver.common.keys import Keys

import page as page_module
import site_files
from static_server import serving
from test_offline import check_offline_texts, check_update
from test_page import differences

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="module")
def web_zip(request):
    given = request.config.getoption("--web-zip")
    if given:
        return pathlib.Path(given)
    found = sorted((ROOT / "build" / "packages").glob("skivora-*-web.zip"))
    if not found:
        pytest.skip("no web zip: bash scripts/package.sh web, or --web-zip")
    return found[-1]


@pytest.fixture(scope="module")
def unpacked(web_zip, tmp_path_factory):
    folder = tmp_path_factory.mktemp("webzip")
    with zipfile.ZipFile(web_zip) as archive:
        archive.extractall(folder)
    return folder / web_zip.name[:-len(".zip")]


def test_zip_holds_one_folder_with_the_page(web_zip):
    name = web_zip.name[:-len(".zip")]
    with zipfile.ZipFile(web_zip) as archive:
        entries = sorted(archive.namelist())
    page = ("index.html", "page.css", "page.js", "present.js", "host.js", "caption.js",
            "window_menu.js", "window_menu.css", "lens.js", "lens_rule.js", "lens_ends.js",
            "lens_steps.js", "lens.css", "sw.js", "manifest.webmanifest",
            "skivora.svg", "skivora-48.png", "skivora-256.png",
            "skivora.js")
    texts = ("LICENSE.txt", "NEWS.txt", "README.txt", "THIRD_PARTY_NOTICES.txt", "licences/",
             "licences/Apache-2.0.txt", "licences/GPL-2.txt",
             "licences/emscripten-copyright.txt", "licences/SOURCE.txt")
    assert entries == sorted(f"{name}/{f}" for f in ("",) + texts + page)


def test_its_worker_lists_every_file_it_holds(unpacked):
    _, files = site_files.worker_files(unpacked)
    held = sorted(p.relative_to(unpacked).as_posix() for p in unpacked.rglob("*")
                  if p.is_file() and p.name != "sw.js")
    assert sorted(files) == held
    for name, digest in files.items():
        assert hashlib.sha256((unpacked / name).read_bytes()).hexdigest() == digest, name


def test_zip_carries_every_licence_text_a_browser_user_needs(unpacked):
    # The glyphs are GPL-2+, libc++ and compiler-rt Apache-2.0: a browser user
    # has no /usr/share/common-licenses, so the texts themselves ship.
    for name in ("GPL-2", "Apache-2.0"):
        shipped = (unpacked / "licences" / f"{name}.txt").read_text()
        assert shipped == pathlib.Path(f"/usr/share/common-licenses/{name}").read_text(), name
    assert (unpacked / "LICENSE.txt").read_text().startswith("MIT License")
    record = (unpacked / "licences/emscripten-copyright.txt").read_text()
    assert "License: Apache-2.0 with LLVM exception" in record and "musl" in record
    readme = " ".join((unpacked / "README.txt").read_text().split())
    for words in ("licences/GPL-2.txt", "GNU GPL version 2 or later", "MIT",
                  "Corresponding source: Skivora's source at https://example.org/skivora/source/"):
        assert words in readme, f"README does not say {words!r}"
    assert not re.search(r"@[A-Z_]+@", readme), "a placeholder left in the README"
    # The source the GPL asks for, by the name scripts/package.sh source gives
    # it, beside the licence texts and in the README.
    version = re.search(r"^project\(skivora VERSION (\S+)",
                        (ROOT / "CMakeLists.txt").read_text(), re.M).group(1)
    tarball = f"skivora_{version}.orig.tar.gz"
    source = " ".join((unpacked / "licences/SOURCE.txt").read_text().split())
    for text in (source, readme):
        assert tarball in text and "https://example.org/skivora/source/" in text, text
    assert "GPL" in source and not re.search(r"@[A-Z_]+@", source), source


def test_unpacked_folder_served_as_it_is(launch, unpacked, reference_frame):
    with serving(unpacked) as url:
        p = page_module.Page(launch(), url)
        p.open()
        p.wait_frames()
        assert differences(p.pixels(), reference_frame()) == []
        p.keys(Keys.ESCAPE)
        assert p.wait_ended()[0] == 0


def test_unpacked_folder_works_offline(launch, unpacked):
    check_offline_texts(launch, unpacked)


def test_unpacked_folder_updates_one_build_at_a_time(launch, unpacked, tmp_path):
    check_update(launch, unpacked, tmp_path, {})


def test_unpacked_folder_opened_from_disk(launch, unpacked):
    p = page_module.Page(launch(), "")
    p.open((unpacked / "index.html").resolve().as_uri())
    p.keys(Keys.F9)
    assert p.wait_ended()[0] == 0


def test_serve_web_serves_the_pages_files_only(web_zip):
    # The site folder scripts/serve-web.sh serves is the zip's, and the build
    # folder beside it (absolute paths in CMakeCache.txt) is out of reach.
    site = ROOT / "build/web/site"
    if not (site / "index.html").is_file():
        pytest.skip("no build/web: cmake --build --preset web")
    with zipfile.ZipFile(web_zip) as archive:
        zipped = sorted(n.split("/", 1)[1] for n in archive.namelist() if not n.endswith("/"))
    served = sorted(str(p.relative_to(site)) for p in site.rglob("*") if p.is_file())
    assert served == zipped, (served, zipped)
    # The script itself (its build step finds the page up to date).
    server = subprocess.Popen(["bash", str(ROOT / "scripts/serve-web.sh"), "0"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                              env={**os.environ, "PYTHONUNBUFFERED": "1"},
                              start_new_session=True)
    try:
        port = None
        for line in server.stdout:
            found = re.match(r"Serving HTTP on 127\.0\.0\.1 port (\d+)", line)
            if found:
                port = found.group(1)
                break
        assert port, "serve-web.sh did not say where it serves"

        def status(path, at=f"http://127.0.0.1:{port}/"):
            try:
                with urllib.request.urlopen(at + path) as reply:
                    return reply.status, reply.headers.get_content_type()
            except urllib.error.HTTPError as e:
                return e.code, None

        assert status("index.html") == (200, "text/html")
        # The tests' server answers as this one does; the texts are text.
        with serving(site) as url:
            types = {name: status(name) for name in served}
            assert types == {name: status(name, url) for name in served}
        assert {name for name, (_, kind) in types.items() if kind == "text/plain"} == \
            {name for name in served if name.endswith(".txt")}
        for path in ("CMakeCache.txt", "compile_commands.json", "../CMakeCache.txt",
                     "%2e%2e/CMakeCache.txt"):
            assert status(path)[0] == 404, path
    finally:
        os.killpg(server.pid, signal.SIGTERM)
        server.wait()
