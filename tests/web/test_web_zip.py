"""The web zip as a site owner meets it: one folder holding exactly the page,
its script and the notices, which works served as it is and opened from disk."""

import pathlib
import zipfile

import pytest
from selenium.webdriver.common.keys import Keys

import page as page_module
from static_server import serving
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
    page = ("index.html", "page.css", "page.js", "host.js", "caption.js", "window_menu.js",
            "window_menu.css", "lens.js", "lens.css", "sw.js", "manifest.webmanifest",
            "skivora.svg", "skivora-48.png", "skivora-256.png",
            "skivora.js")
    assert entries == sorted(f"{name}/{f}" for f in
                             ("", "LICENSE", "THIRD_PARTY_NOTICES.md") + page)


def test_unpacked_folder_served_as_it_is(launch, unpacked, reference_frame):
    with serving(unpacked) as url:
        p = page_module.Page(launch(), url)
        p.open()
        p.wait_frames()
        assert differences(p.pixels(), reference_frame()) == []
        p.keys(Keys.ESCAPE)
        assert p.wait_ended()[0] == 0


def test_unpacked_folder_opened_from_disk(launch, unpacked):
    p = page_module.Page(launch(), "")
    p.open((unpacked / "index.html").resolve().as_uri())
    p.keys(Keys.F9)
    assert p.wait_ended()[0] == 0
