"""The page as a class uses it: a size for every screen (a projector, a
phone), a layout for presenting, offline and restartable, explaining
itself, and frames put on screen at most once an animation frame."""

import json
import math
import pathlib
import re
import time
import urllib.request

import pytest
from selenium.webdriver.common.by import By

import page as page_module
from static_server import serving
from test_offline import wait_kept
from test_page import check_drag_frame, differences

ROOT = pathlib.Path(__file__).resolve().parents[2]
WIDTH, HEIGHT = page_module.WIDTH, page_module.HEIGHT


def device_pixels_per_pixel(p):
    _, _, css_width, width, ratio = p.canvas_box()
    k = css_width * ratio / width
    assert k == pytest.approx(round(k), abs=0.01), f"{k} device pixels a program pixel"
    return round(k), css_width / width


@pytest.mark.parametrize("scale", [1, 1.25, 1.5, 2])
def test_sizes_are_whole_device_pixels_and_never_below_a_css_pixel(launch, server, scale):
    p = page_module.Page(launch("--window-size=1400,1300", device_scale=scale), server)
    p.open()
    for size, css_pixels in (("1", 1), ("2", 2), ("3", 3)):
        p.driver.find_element(By.CSS_SELECTOR, f'[data-size="{size}"]').click()
        k, css = device_pixels_per_pixel(p)
        assert k == math.ceil(css_pixels * scale - 1e-9), (size, k)
        assert css >= css_pixels
        assert p.focused_id() == "screen"
    p.driver.find_element(By.CSS_SELECTOR, '[data-size="fit"]').click()
    k, _ = device_pixels_per_pixel(p)
    # The largest whole scale for the viewport less the page's margins (24
    # CSS pixels each side), the window's frame (3) and its caption.
    room = p.js("return [document.documentElement.clientWidth - 54, innerHeight - 30 - "
                "document.getElementById('caption').offsetHeight]")
    assert k == max(1, min(math.floor(room[0] * scale / WIDTH),
                           math.floor(room[1] * scale / HEIGHT)))


def test_full_screen_takes_the_largest_whole_scale(launch, server):
    p = page_module.Page(launch("--window-size=1200,1000"), server)
    p.open()
    p.driver.find_element(By.ID, "fullscreen").click()
    page_module.wait_for(lambda: p.js("return document.fullscreenElement && "
                                      "document.fullscreenElement.id") == "window",
                         what="full screen")
    time.sleep(0.3)
    k, _ = device_pixels_per_pixel(p)
    inner = p.js("return [innerWidth, innerHeight]")
    caption = p.js("return document.getElementById('caption').offsetHeight")
    assert k == max(1, min(inner[0] // WIDTH, (inner[1] - caption) // HEIGHT))
    assert p.js("return document.getElementById('screen').getBoundingClientRect().bottom") \
        <= inner[1]
    assert p.focused_id() == "screen"
    p.keys("\ue00c")  # Esc: full screen ends first, or the program does
    p.js("document.exitFullscreen && document.fullscreenElement && document.exitFullscreen()")


def test_ratio_change_without_resize_is_refitted(page):
    page.js("window.resizes = 0; addEventListener('resize', () => window.resizes++)")
    inner = page.js("return [innerWidth, innerHeight]")
    page.cdp("Emulation.setDeviceMetricsOverride", width=inner[0], height=inner[1],
             deviceScaleFactor=1.5, mobile=False)
    page_module.wait_for(lambda: page.js("return devicePixelRatio") == 1.5, what="the new ratio")
    time.sleep(0.3)
    k, css = device_pixels_per_pixel(page)
    assert k == 2 and css >= 1
    assert page.js("return window.resizes") == 0


def test_phone_fits_the_width_and_pans_outside_the_canvas(launch, server, reference_frame):
    driver = launch()
    p = page_module.Page(driver, server)
    p.cdp("Emulation.setDeviceMetricsOverride", width=375, height=667, deviceScaleFactor=3,
          mobile=True)
    p.cdp("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    p.open()
    time.sleep(0.3)
    assert p.js("return document.documentElement.scrollWidth") <= 375
    right = p.js("return document.getElementById('window').getBoundingClientRect().right")
    assert right <= 375
    close = p.js("return document.getElementById('close').getBoundingClientRect().right")
    assert close <= 375
    k, _ = device_pixels_per_pixel(p)
    assert k == 2

    left, top, css_width, _, _ = p.canvas_box()
    at = lambda x, y: (left + (x + 0.5) * css_width / WIDTH, top + (y + 0.5) * css_width / WIDTH)
    p.touch("touchStart", [(*at(60, 80), 0)])
    p.wait_frames(2)
    p.touch("touchMove", [(*at(250, 200), 0)])
    p.wait_frames()
    check_drag_frame(p.pixels(), reference_frame(60, 80, 250, 200), 60, 80, 250, 200)
    p.touch("touchEnd", [(*at(250, 200), 0)])
    p.wait_frames()
    assert p.js("return window.scrollY") == 0
    # A finger on the text below the window scrolls the page.
    about = p.js("const r = document.getElementById('about').getBoundingClientRect();"
                 "return [r.left + 40, Math.min(r.top + 40, innerHeight - 60)]")
    p.touch("touchStart", [(*about, 0)])
    for step in range(1, 11):
        p.touch("touchMove", [(about[0], about[1] - 20 * step, 0)])
    p.touch("touchEnd", [(about[0], about[1] - 200, 0)])
    page_module.wait_for(lambda: p.js("return window.scrollY") > 0, what="the page to scroll")
    assert differences(p.pixels(), reference_frame()) == []


def test_offline_reload_and_start_again(launch, web_dir, reference_frame):
    driver = launch()
    with serving(web_dir) as url:
        p = page_module.Page(driver, url)
        p.open()
        wait_kept(p)
    # The server is gone: a reload comes from the cache.
    driver.refresh()
    p.wait_running()
    p.wait_frames()
    assert differences(p.pixels(), reference_frame()) == []
    p.js("window.sameDocument = true")
    p.keys("\ue00c")  # Esc
    assert p.wait_ended()[0] == 0
    driver.find_element(By.CSS_SELECTOR, "#status button").click()
    p.wait_running(p.frames() + 3)
    assert p.exit_code() is None
    assert p.js("return window.sameDocument") is True  # no reload
    p.wait_frames()
    assert differences(p.pixels(), reference_frame()) == []
    p.drag(60, 80, 250, 200)
    check_drag_frame(p.pixels(), reference_frame(60, 80, 250, 200), 60, 80, 250, 200)


def test_page_explains_itself_outside_the_window(page):
    about = page.driver.find_element(By.ID, "about")
    assert page.js("return document.getElementById('window').contains(arguments[0])",
                   about) is False
    text = about.text
    for words in ("left", "button", "Esc", "F9", "F12", "Japanese",
                  "held down in the window and move the cursor", "pixel", "rounded down"):
        assert words in text, words
    links = {a.text: a.get_attribute("href") for a in about.find_elements(By.TAG_NAME, "a")}
    assert any("LICENSE" in href for href in links.values())
    assert any("THIRD_PARTY_NOTICES" in href for href in links.values())
    assert any("source" in name for name in links)
    # The addresses and the version are the project's, from the one place
    # that holds them.
    project = (ROOT / "packaging" / "project.cmake").read_text()
    homepage, source = (re.search(rf'set\({name} "([^"]+)"\)', project).group(1)
                        for name in ("SKIVORA_HOMEPAGE", "SKIVORA_SOURCE"))
    version = re.search(r"project\(skivora VERSION ([0-9.]+)",
                        (ROOT / "CMakeLists.txt").read_text()).group(1)
    assert links["the documentation"] == homepage and links["the source"] == source
    assert page.driver.find_element(By.ID, "version").text.startswith(f"Skivora {version}.")
    description = page.driver.find_element(By.CSS_SELECTOR, 'meta[name="description"]')
    assert "line" in description.get_attribute("content")


def test_favicon_and_manifest_are_ours(page):
    icon = page.driver.find_element(By.CSS_SELECTOR, 'link[rel="icon"]').get_attribute("href")
    with urllib.request.urlopen(icon) as answer:
        assert answer.read() == (ROOT / "packaging" / "icons" / "skivora.svg").read_bytes()
    href = page.driver.find_element(By.CSS_SELECTOR, 'link[rel="manifest"]').get_attribute("href")
    with urllib.request.urlopen(href) as answer:
        manifest = json.load(answer)
    assert manifest["name"] == "Skivora" and manifest["theme_color"]
    for icon in manifest["icons"]:
        with urllib.request.urlopen(urllib.request.urljoin(href, icon["src"])) as answer:
            assert answer.status == 200


def test_frames_reach_the_canvas_once_an_animation_frame(launch, server, reference_frame):
    driver = launch()
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
        window.puts = {inFrame: 0, outside: 0}; window.ticks = 0;
        let inFrame = false;
        const raf = window.requestAnimationFrame.bind(window);
        window.requestAnimationFrame = f => raf(t => { inFrame = true; try { f(t); } finally { inFrame = false; } });
        const count = t => { window.ticks++; raf(count); };
        raf(count);
        const put = CanvasRenderingContext2D.prototype.putImageData;
        CanvasRenderingContext2D.prototype.putImageData = function () {
          window.puts[inFrame ? "inFrame" : "outside"]++;
          return put.apply(this, arguments);
        };"""})
    p = page_module.Page(driver, server)
    p.open()
    a, b = p.viewport(60, 80), p.viewport(250, 200)
    p.mouse("mouseMoved", *a)
    p.mouse("mousePressed", *a, "left", 1)
    p.wait_frames(2)
    p.mouse("mouseMoved", *b, "left", 1)
    start = p.js("return [window.ticks, window.skivora.frames, window.skivora.painted]")
    time.sleep(1)
    end = p.js("return [window.ticks, window.skivora.frames, window.skivora.painted]")
    ticks, frames, painted = (e - s for e, s in zip(end, start))
    assert p.js("return window.puts.outside") == 0
    assert p.js("return window.puts.inFrame") > 0
    assert 0 < painted <= ticks + 1
    assert frames > 0
    check_drag_frame(p.pixels(), reference_frame(60, 80, 250, 200), 60, 80, 250, 200)


# In a frame of another site: the Full screen button only where the frame
# allows it (the browser refuses it otherwise).
@pytest.mark.parametrize("allow, shown", [("", False), (' allow="fullscreen"', True)],
                         ids=["not allowed", "allowed"])
def test_full_screen_in_a_frame(launch, server, tmp_path, allow, shown):
    (tmp_path / "lesson.html").write_text(
        f'<!DOCTYPE html><title>Lesson</title><iframe src="{server}index.html" width="900" '
        f'height="600"{allow}></iframe>\n')
    with serving(tmp_path) as url:
        driver = launch("--window-size=1000,700")
        driver.get(url + "lesson.html")
        driver.switch_to.frame(driver.find_element(By.TAG_NAME, "iframe"))
        p = page_module.Page(driver, server)
        p.wait_running()
        button = driver.find_element(By.ID, "fullscreen")
        assert button.is_displayed() is shown
        if shown:
            button.click()
            page_module.wait_for(lambda: p.js("return document.fullscreenElement && "
                                              "document.fullscreenElement.id") == "window",
                                 what="full screen")


# What must be in view when presenting: the window, the lens's picture with
# its step and error bars, the heading and the summary.
IN_VIEW = ["window", "lens-box", "lens-stepper", "lens-errors", "about h1", "summary", "present"]
BOXES = """
const out = {};
for (const name of arguments[0]) {
  const e = document.querySelector("#" + name);
  const r = e.getBoundingClientRect();
  out[name] = [r.left, r.top, r.right, r.bottom];
}
return out;
"""


GRID = (180, 180, 180)


def grid_steps(pixels):
    """The distances between the grid's lines along a row or column of the
    lens on screen that crosses only white cells, or the colours other than
    white and the grid's where there are any (a picture resampled)."""
    other = {c for c in pixels if c not in (GRID, (255, 255, 255))}
    if other:
        return other
    lines = [i for i, c in enumerate(pixels) if c == GRID]
    return {b - a for a, b in zip(lines, lines[1:])}


# A projector's screen in CSS pixels at its device pixel ratio (a browser's
# window on it is a little shorter: 657 of 720), and the largest whole scale
# of the window that fits beside the lens, in device pixels.
@pytest.mark.parametrize("width, height, ratio, k", [
    (1280, 720, 1, 1), (1366, 768, 1, 1), (1280, 657, 1, 1), (1280, 720, 2, 2),
    (1280, 720, 1.5, 2), (1920, 1080, 1, 2)])
def test_presentation_size_fits_the_screen_in_whole_device_pixels(launch, server, width, height,
                                                                  ratio, k):
    p = page_module.Page(launch(), server)
    p.cdp("Emulation.setDeviceMetricsOverride", width=width, height=height,
          deviceScaleFactor=ratio, mobile=False)
    p.open(server + "index.html#line=100,150,117,157")
    p.keys("p")  # the window has the focus: the program ignores P
    page_module.wait_for(lambda: p.js("return document.body.classList.contains('presenting')"),
                         what="the presentation size")
    time.sleep(0.3)
    assert p.driver.find_element(By.ID, "present").get_attribute("aria-pressed") == "true"
    assert p.exit_code() is None
    assert device_pixels_per_pixel(p)[0] == k
    view = p.js("return skivoraLens.view()")
    side = view["side"] * ratio
    assert side == round(side) and view["cell"] == 8 * ratio, "whole device pixels in the lens"
    assert view["side"] > 320, "the lens takes the room there is"
    # On screen, a row and a column through white cells above and left of
    # the line: one grid line every cell, nothing blended.
    box = p.js("const r = document.getElementById('lens-box').getBoundingClientRect();"
               "return [r.left, r.top]")
    shot = p.screenshot()
    cell = view["cell"]
    left, top = math.ceil(box[0] * ratio) + 2, math.ceil(box[1] * ratio) + 2
    inner = range(int(side) - 4)
    row = [shot.getpixel((left + i, top + cell + cell // 2)) for i in inner]
    column = [shot.getpixel((left + cell + cell // 2, top + i)) for i in inner]
    assert (grid_steps(row), grid_steps(column)) == ({cell}, {cell})
    boxes = p.js(BOXES, IN_VIEW)
    out = {name: box for name, box in boxes.items()
           if box[0] < 0 or box[1] < 0 or box[2] > width or box[3] > height}
    assert out == {}
    # The lens beside the window, the summary on one line.
    assert boxes["lens-box"][0] >= boxes["window"][2]
    line = p.js("return parseFloat(getComputedStyle(document.getElementById('summary'))"
                ".lineHeight)")
    assert boxes["summary"][3] - boxes["summary"][1] < 1.5 * line
    # The rest of the text below, reached by scrolling.
    p.js("document.getElementById('version').scrollIntoView()")
    assert p.js("const r = document.getElementById('version').getBoundingClientRect();"
                "return r.top >= 0 && r.bottom <= innerHeight && window.scrollY > 0")
    # P again: the size and the lens as they were.
    p.js("window.scrollTo(0, 0); document.getElementById('screen').focus()")
    p.keys("p")
    time.sleep(0.3)
    assert p.js("return document.body.classList.contains('presenting')") is False
    assert p.js("return skivoraLens.view().side") == 320
    back, css = device_pixels_per_pixel(p)
    assert back == math.ceil(ratio) and css >= 1, "1x again"
