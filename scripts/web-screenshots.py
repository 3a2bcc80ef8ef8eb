#!/usr/bin/python3
"""Writes the page's pictures in docs/, from the site folder as it ships, in
headless Chromium:

  screenshot-web.png               the page during a drag, the lens hidden
  screenshot-web-lens.png          the lens beside the window, frozen on a
                                   replayed line at 16x, its error shown
  screenshot-web-present-1280x720.png, screenshot-web-present-1366x768.png
                                   the presentation size on a projector's
                                   screen, the line followed, then a step
  screenshot-web-step.png          the lens on one step of a line: k = 4 of
                                   (100,150)-(117,157), its error and the
                                   comparison with rounding to the nearest

usage: scripts/web-screenshots.py [FOLDER]   (default docs/; needs build/web/site)"""

import base64
import os
import pathlib
import shutil
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "web"))

import page as page_module  # noqa: E402
from static_server import serving  # noqa: E402

LESSON = "#line=100,150,117,157"


def chromium():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    profile = tempfile.mkdtemp(prefix="skivora-shot-")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for arg in ["--headless", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
                "--window-size=800,600", f"--user-data-dir={profile}"] + (
                    ["--no-sandbox"] if os.geteuid() == 0 else []):
        options.add_argument(arg)
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    return webdriver.Chrome(options=options, service=service), profile


def opened(driver, url, size, address=""):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": size[0], "height": size[1], "deviceScaleFactor": 1, "mobile": False})
    page_module.focus_the_page(driver)
    page = page_module.Page(driver, url)
    page.open(url + "index.html" + address)
    if address:
        page_module.wait_for(lambda: len(page.js("return skivoraLens.calls()")) > 1,
                             what="the replayed line")
    return page


def save(page, path, clip=None):
    params = {"format": "png", "fromSurface": True}
    if clip:
        params["clip"] = dict(clip, scale=1)
    shot = page.cdp("Page.captureScreenshot", **params)
    path.write_bytes(base64.b64decode(shot["data"]))
    print(path)


def zoom(page, factor):
    page.js("const z = document.getElementById('lens-zoom'); z.value = arguments[0];"
            "z.dispatchEvent(new Event('change'));", str(factor))


def step_to(page, k):
    """Steps from the start to call k, as a class would with the Step button."""
    for _ in range(k + 1):
        page.js("document.getElementById('lens-step').click()")
    time.sleep(0.3)


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "docs"
    with serving(ROOT / "build" / "web" / "site") as url:
        shots = [
            ("screenshot-web.png", (1100, 600), "", drag_shot),
            ("screenshot-web-lens.png", (1000, 1240), LESSON, lens_shot),
            ("screenshot-web-present-1280x720.png", (1280, 720), "#line=40,330,350,60",
             present_shot),
            ("screenshot-web-present-1366x768.png", (1366, 768), LESSON, present_step_shot),
            ("screenshot-web-step.png", (1280, 720), LESSON, step_shot),
        ]
        for name, size, address, shoot in shots:
            driver, profile = chromium()
            try:
                page = opened(driver, url, size, address)
                shoot(page, out / name)
            finally:
                driver.quit()
                shutil.rmtree(profile, ignore_errors=True)


def drag_shot(page, path):
    """The page during a drag, on a frame whose line stands out from the white:
    the program gives each frame a colour of its own, some of them pale."""
    page.js("skivoraLens.show(false)")
    page.drag(60, 80, 300, 250)
    middle = page.viewport(180, 165)  # call k = 120 of the line
    for _ in range(200):
        shot = page.screenshot()
        r, g, b = shot.getpixel(middle)
        if 0.299 * r + 0.587 * g + 0.114 * b < 128:
            break
        page.wait_frames(1)
    else:
        sys.exit("no frame of the drag had a dark line")
    shot.save(path)
    print(path)


def lens_shot(page, path):
    zoom(page, 16)
    page.js("skivoraLens.setError(true); skivoraLens.freeze(true)")
    view = page.js("return document.getElementById('lens-box').shadowRoot.firstChild")
    view.send_keys(*["\ue012"] * 8, *["\ue013"] * 6)  # left, up: the whole line
    page.js("const row = document.querySelector('#lens-steps-body tr[aria-rowindex=\"8\"]');"
            "row.focus({preventScroll: true}); window.scrollTo(0, 0);")
    time.sleep(0.3)
    save(page, path)


def present_shot(page, path):
    page.js("skivora.present(true); document.getElementById('screen').focus()")
    time.sleep(0.5)
    save(page, path)


def present_step_shot(page, path):
    page.js("skivora.present(true)")
    zoom(page, 24)
    page.js("skivoraLens.setError(true)")
    step_to(page, 4)
    page.js("document.getElementById('screen').focus()")
    time.sleep(0.3)
    save(page, path)


def step_shot(page, path):
    """The lens alone, presenting: its picture, its rule and its table."""
    page.js("skivora.present(true)")
    zoom(page, 24)
    page.js("skivoraLens.setError(true); document.getElementById('lens-compare').click()")
    step_to(page, 4)
    page.js("document.getElementById('screen').focus()")
    time.sleep(0.3)
    box = page.js("const r = document.getElementById('lens').getBoundingClientRect();"
                  "return [r.left, r.top, r.width, innerHeight - r.top]")
    save(page, path, {"x": box[0] - 8, "y": box[1] - 8, "width": box[2] + 16,
                      "height": box[3] + 8})


if __name__ == "__main__":
    main()
