"""The page's offline copy and its updates, on the folder that ships, served
as scripts/serve-web.sh serves it: every file the page links to kept, a
host with no directory index, one build at a time through an update (every
file of the new one, or every file of the old one, never a mix), a server
too slow to answer, and the files a class puts beside the page."""

import pathlib
import shutil

import pytest
from selenium.webdriver.common.by import By

import page as page_module
import site_files
from static_server import serving_site

CACHE_HEADERS = {"plain": {}, "max-age": {"Cache-Control": "max-age=600"}}


def wait_kept(page):
    """Waits for the service worker to hold the whole build and answer."""
    page_module.wait_for(lambda: page.js(
        "return navigator.serviceWorker.getRegistration().then(r =>"
        " !!(r && r.active && r.active.state === 'activated'))"),
        timeout=20, what="the page's files kept for offline use")


def one_build(page, folder, running=False):
    """The one mark every file of the running page carries (or every file it
    runs, for a page that stays open through an update)."""
    found = site_files.marks(page, folder, running)
    assert set(found.values()) | {None} != {None}, found
    assert len(set(found.values())) == 1, f"files of two builds: {found}"
    return next(iter(found.values()))


def update_text(page):
    return page.driver.find_element(By.ID, "update").text


def check_update(launch, folder, tmp_path, headers):
    """Build A, then B (every file changed) served in its place: until the
    page takes B every load runs A whole, then it runs B whole."""
    old = site_files.marked_build(folder, tmp_path / "a", "A")
    new = site_files.marked_build(folder, tmp_path / "b", "B")
    driver = launch()
    with serving_site(old, headers) as site:
        p = page_module.Page(driver, site.url)
        p.open()
        assert one_build(p, old) == "A"
        wait_kept(p)
        driver.refresh()
        p.wait_running()
        assert p.js("return navigator.serviceWorker.controller !== null")
        assert one_build(p, old) == "A"

        site.folder = str(new)
        driver.refresh()
        p.wait_running()
        assert one_build(p, old) == "A", "a reload after the new build came ran it in part"
        page_module.wait_for(lambda: "A new version of this page is ready" in update_text(p),
                             timeout=20, what="the page to offer the new version")
        first = driver.current_window_handle
        driver.switch_to.new_window("tab")
        page_module.focus_the_page(driver)
        other = page_module.Page(driver, site.url)
        other.open()
        assert one_build(other, old) == "A", "a second tab ran the new build in part"
        second = driver.current_window_handle

        driver.switch_to.window(first)
        driver.find_element(By.CSS_SELECTOR, "#update button").click()
        page_module.wait_for(lambda: p.js(
            "return document.querySelector('meta[name=skivora-mark]').content") == "B",
            what="the page reloaded into the new build")
        p.wait_running()
        assert one_build(p, new) == "B"
        assert update_text(p) == ""

        driver.switch_to.window(second)
        page_module.wait_for(lambda: "updated in another tab" in update_text(other),
                             what="the other tab told of the new build")
        # It keeps running the old build whole (a link it opens now is the new one).
        assert one_build(other, old, running=True) == "A", "the other tab mixed in the new build"
        driver.close()
        driver.switch_to.window(first)
    # Offline: the new build, whole.
    driver.refresh()
    p.wait_running()
    assert one_build(p, new) == "B"


@pytest.mark.parametrize("headers", CACHE_HEADERS.values(), ids=CACHE_HEADERS.keys())
def test_an_update_runs_one_build_at_a_time(launch, web_dir, tmp_path, headers):
    check_update(launch, web_dir, tmp_path, headers)


def check_offline_texts(launch, folder):
    """Offline, every text the page links to shows as text, and the page
    itself opens at its folder's address on a host that never answered it."""
    driver = launch()
    with serving_site(folder) as site:
        site.index = False
        p = page_module.Page(driver, site.url)
        p.open()
        wait_kept(p)
        assert "kept for offline use" in driver.find_element(By.ID, "offline").text
        links = p.js("return Array.from(document.querySelectorAll('a[href]'), a => a.href)"
                     ".filter(h => h.startsWith(location.origin) && !h.includes('#'))")
        url = site.url
    names = sorted(link[len(url):] for link in links)
    assert names == ["LICENSE.txt", "NEWS.txt", "README.txt", "THIRD_PARTY_NOTICES.txt",
                     "licences/Apache-2.0.txt", "licences/GPL-2.txt",
                     "licences/emscripten-copyright.txt"]
    for name in names:
        driver.get(url + name)
        kind, text = driver.execute_script(
            "const pre = document.querySelector('pre');"
            "return [document.contentType, pre ? pre.textContent : null]")
        assert kind == "text/plain", name
        assert text == (pathlib.Path(folder) / name).read_text(encoding="utf-8"), name
    driver.get(url)
    p.wait_running()
    assert "It works offline" in driver.find_element(By.ID, "offline").text


def test_offline_every_linked_text_shows_and_the_folder_opens(launch, web_dir):
    check_offline_texts(launch, web_dir)


def test_a_server_that_never_answers_does_not_hold_a_kept_page(launch, web_dir):
    driver = launch()
    with serving_site(web_dir) as site:
        p = page_module.Page(driver, site.url)
        p.open()
        wait_kept(p)
        # Every answer held back from now on, for longer than the test waits.
        site.delay = 600
        site.requests.clear()
        driver.refresh()
        p.wait_running()
        _, files = site_files.worker_files(web_dir)
        asked = {path.lstrip("/") for path in site.requests}
        assert asked & set(files) == set(), "the page waited for the network for its own files"


def test_files_beside_the_page_come_from_their_copy_when_the_server_stalls(
        launch, web_dir, tmp_path):
    folder = tmp_path / "site"
    shutil.copytree(web_dir, folder)
    (folder / "worksheet.html").write_text(
        "<!DOCTYPE html><title>Worksheet 1</title><p>Draw a line from (10, 10).</p>\n")
    driver = launch()
    with serving_site(folder) as site:
        p = page_module.Page(driver, site.url)
        p.open()
        wait_kept(p)
        driver.get(site.url + "worksheet.html")
        assert driver.title == "Worksheet 1"
        (folder / "worksheet.html").write_text(
            "<!DOCTYPE html><title>Worksheet 2</title><p>Now from (20, 20).</p>\n")
        # The network first: what the server holds now.
        driver.refresh()
        assert driver.title == "Worksheet 2"
        # A server that stalls: the copy of the last visit, once the wait ends.
        site.slow = lambda path: path.endswith("worksheet.html")
        site.delay = 600
        driver.refresh()
        assert driver.title == "Worksheet 2"
