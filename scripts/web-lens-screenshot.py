#!/usr/bin/python3
"""Writes docs/screenshot-web-lens.png: the page in headless Chromium with the
lens beside the window, frozen on a replayed line at 16x, moved to show
the line whole, one call selected.

usage: scripts/web-lens-screenshot.py [OUT.png]   (needs build/web/site)"""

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


def main():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "docs" / "screenshot-web-lens.png"
    profile = tempfile.mkdtemp(prefix="skivora-shot-")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for arg in ["--headless", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
                "--window-size=1000,1240", f"--user-data-dir={profile}"] + (
                    ["--no-sandbox"] if os.geteuid() == 0 else []):
        options.add_argument(arg)
    driver = webdriver.Chrome(options=options,
                              service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"))
    try:
        with serving(ROOT / "build" / "web" / "site") as url:
            page = page_module.Page(driver, url)
            page.open(url + "index.html#line=100,150,117,157")
            page_module.wait_for(lambda: len(page.js("return skivoraLens.calls()")) == 18,
                                 what="the replayed line")
            page.js("const z = document.getElementById('lens-zoom'); z.value = '16';"
                    "z.dispatchEvent(new Event('change'));")
            time.sleep(0.3)
            page.js("skivoraLens.freeze(true);")
            view = page.js("return document.getElementById('lens-box').shadowRoot.firstChild")
            view.send_keys(*["\ue012"] * 8, *["\ue013"] * 6)  # left, up: the whole line
            page.js("const row = document.querySelector("
                    "'#lens-steps-body tr[aria-rowindex=\"8\"]');"
                    "row.focus({preventScroll: true}); row.scrollIntoView({block: 'nearest'});"
                    "window.scrollTo(0, 0);")
            time.sleep(0.3)
            driver.save_screenshot(str(out))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    print(out)


if __name__ == "__main__":
    main()
