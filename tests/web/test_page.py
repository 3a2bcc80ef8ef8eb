"""Skivora's page in headless Chromium: the same pixels as the Linux port, the
drag with pointer capture, the keys, the close button, and the messages the
page gives when the program ends or cannot start."""

import importlib.util
import math
import pathlib
import time

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import page as page_module
import site_files

WIDTH, HEIGHT = page_module.WIDTH, page_module.HEIGHT
ROOT = pathlib.Path(__file__).resolve().parents[2]
WHITE = (255, 255, 255)


def load_oracle():
    for path in (ROOT / "tests" / "desktop" / "pixels.py", ROOT / "tests" / "e2e" / "pixels.py"):
        if path.is_file():
            spec = importlib.util.spec_from_file_location("skivora_pixels", path)
            module = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(module)
            return module
    raise RuntimeError("no pixel oracle (pixels.py) found")


pixels = load_oracle()
COLOURS = pixels.generator_colours(100000)


def status_text(x1, y1, x2, y2):
    return f"Drag:ON x1:{x1:03d} y1:{y1:03d} x2:{x2:03d} y2:{y2:03d}"


def text_cells(x1, y1, x2, y2):
    """The opaque cells of the two text lines, drawn over the line."""
    status = (10, 10, 10 + 8 * len(status_text(x1, y1, x2, y2)), 26)
    instruction = (10, 30, 10 + 22 * 16, 46)
    return status, instruction


def line_pixels(x1, y1, x2, y2):
    """The closed-form line's pixels that show: on the client area, not
    under a text cell."""
    cells = text_cells(x1, y1, x2, y2)
    return {
        (x, y) for x, y in pixels.closed_form_line(x1, y1, x2, y2)
        if 0 <= x < WIDTH and 0 <= y < HEIGHT
        and not any(l <= x < r and t <= y < b for l, t, r, b in cells)
    }


def differences(actual, expected, skip=frozenset(), limit=6):
    found = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if (x, y) not in skip and actual[y][x] != expected[y][x]:
                found.append(f"({x},{y}) {actual[y][x]} not {expected[y][x]}")
                if len(found) >= limit:
                    return found
    return found


def check_drag_frame(picture, reference, x1, y1, x2, y2):
    """Everything but the line exactly as the scripted desktop drew the same
    drag (so the status line too); the line exactly the closed form, in one
    colour of the program's sequence."""
    line = line_pixels(x1, y1, x2, y2)
    assert line, "the test's line should show somewhere"
    assert differences(picture, reference, skip=line) == []
    colours = {picture[y][x] for x, y in line}
    assert len(colours) == 1, f"the line has {len(colours)} colours"
    assert colours.pop() in COLOURS
    assert len({reference[y][x] for x, y in line}) == 1


def test_page_shows_the_window(page):
    d = page.driver
    assert d.title == "Skivora Test 2"
    assert d.find_element(By.ID, "title").text == "Skivora Test 2"
    canvases = d.find_elements(By.TAG_NAME, "canvas")
    assert len(canvases) == 1
    canvas = canvases[0]
    assert (canvas.get_property("width"), canvas.get_property("height")) == (WIDTH, HEIGHT)
    assert page.js("const r = arguments[0].getBoundingClientRect(); return [r.width, r.height]",
                   canvas) == [WIDTH, HEIGHT]
    assert canvas.value_of_css_property("image-rendering") == "pixelated"
    close = d.find_element(By.ID, "close")
    assert close.tag_name == "button"
    assert close.accessible_name == "Close"
    assert page.focused_id() == "screen"
    assert d.find_element(By.ID, "status").get_attribute("role") == "status"


def test_page_loads_only_its_own_files(page, web_dir):
    loaded = page.js("return performance.getEntriesByType('resource').map(e => e.name)")
    _, own = site_files.worker_files(web_dir)
    assert page.url + "skivora.js" in loaded
    assert sorted(set(loaded) - {page.url + name for name in own}) == []


# Whole device pixels for each pixel of the program, at least one CSS pixel
# each, and pointer positions scaled back to the program's pixels (exactly
# which pixel: test_page_input.py, from the screen's device pixels).
@pytest.mark.parametrize("scale", [2, 1.5])
def test_scaled_page_draws_crisp_and_reads_the_pointer(launch, server, reference_frame, scale):
    p = page_module.Page(launch("--window-size=1000,1000", device_scale=scale), server)
    p.open()
    left, top, css_width, width, ratio = p.canvas_box()
    assert ratio == scale
    k = math.ceil(scale)
    assert css_width * ratio == pytest.approx(width * k, abs=0.05)
    # WebDriver moves to whole CSS pixels.
    start = (math.ceil(left) + 41, math.ceil(top) + 61)
    end = (math.ceil(left) + 201, math.ceil(top) + 151)
    x1, y1 = (math.floor(round((v - o) * ratio, 3) / k) for v, o in zip(start, (left, top)))
    x2, y2 = (math.floor(round((v - o) * ratio, 3) / k) for v, o in zip(end, (left, top)))
    p.chain().move_viewport(*start).press().pause().move_viewport(*end).pause().perform()
    p.wait_frames()
    check_drag_frame(p.pixels(), reference_frame(x1, y1, x2, y2), x1, y1, x2, y2)


def test_idle_frame_is_the_linux_ports(page, reference_frame):
    page.wait_frames()
    assert differences(page.pixels(), reference_frame()) == []


def test_unchanged_frames_send_nothing(launch, server):
    driver = launch()
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
        window.putImageDataCalls = 0;
        const put = CanvasRenderingContext2D.prototype.putImageData;
        CanvasRenderingContext2D.prototype.putImageData = function () {
          window.putImageDataCalls++;
          return put.apply(this, arguments);
        };"""})
    p = page_module.Page(driver, server)
    p.open()
    p.wait_frames()
    before = p.js("return window.putImageDataCalls")
    assert before > 0
    p.wait_frames(20)
    assert p.js("return window.putImageDataCalls") == before


def test_drag_inside_draws_the_line_and_release_clears_it(page, reference_frame):
    x1, y1, x2, y2 = 60, 80, 300, 251
    page.chain().move(x1, y1).press().pause().move(x2, y2).pause().perform()
    page.wait_frames()
    check_drag_frame(page.pixels(), reference_frame(x1, y1, x2, y2), x1, y1, x2, y2)
    # A frame later the line has another colour of the sequence, same place.
    first = page.pixels()
    page.wait_frames(2)
    second = page.pixels()
    x, y = next(iter(line_pixels(x1, y1, x2, y2)))
    assert first[y][x] != second[y][x]

    page.chain().release().perform()
    page.wait_frames()
    assert differences(page.pixels(), reference_frame()) == []


def test_drag_leaving_to_the_left_and_below_keeps_the_pointer(page, reference_frame):
    # Left of the canvas and below it, still on the page.
    x1, y1, x2, y2 = 200, 120, -20, 470
    page.chain().move(x1, y1).press().pause().move(-5, 300).move(x2, y2).pause().perform()
    page.wait_frames()
    assert page.js("const h = Module.skivoraHost;"
                   "return document.getElementById('screen').hasPointerCapture(h.pointerId)")
    check_drag_frame(page.pixels(), reference_frame(x1, y1, x2, y2), x1, y1, x2, y2)
    # A new chain loses ChromeDriver's capture: come back in to let go.
    page.chain().move(100, 200).release().perform()
    page.wait_frames()
    assert differences(page.pixels(), reference_frame()) == []


def test_release_outside_reaches_the_program_through_the_capture(page, reference_frame):
    page.chain().move(50, 300).press().pause().move(-10, 460).pause().release().pause().perform()
    page.wait_frames()
    assert differences(page.pixels(), reference_frame()) == []


# F12: headless Chromium has no developer tools and hands it to the page.
@pytest.mark.parametrize("key", [Keys.ESCAPE, "x", "X", Keys.F9, Keys.F12],
                         ids=["Esc", "x", "shift-X", "F9", "F12"])
def test_quit_keys_end_it_with_0(page, key):
    page.keys(key)
    code, status = page.wait_ended()
    assert code == 0
    assert "exit code 0" in status
    assert page.driver.find_element(By.ID, "window").is_displayed() is False


def test_other_keys_do_nothing(page, reference_frame):
    page.keys("q", Keys.RETURN, Keys.F1, Keys.SPACE)
    start = page.frames()
    time.sleep(0.5)
    assert page.exit_code() is None
    assert page.frames() > start + 10
    assert differences(page.pixels(), reference_frame()) == []


def test_close_button_ends_it_and_it_starts_again(page):
    page.driver.find_element(By.ID, "close").click()
    code, status = page.wait_ended()
    assert code == 0
    assert "exit code 0" in status
    again = page.driver.find_element(By.CSS_SELECTOR, "#status button")
    assert again.accessible_name == "Start again"
    again.click()
    page.wait_running()
    assert page.exit_code() is None
    # The canvas has focus again and keys reach the new run.
    page.chain().move(100, 100).press().release().perform()
    assert page.focused_id() == "screen"
    page.keys(Keys.ESCAPE)
    assert page.wait_ended()[0] == 0


def test_keyboard_reaches_the_close_button(page):
    # Tab is not kept from the browser: no keyboard trap in the canvas.
    ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
    assert page.focused_id() == "close"
    assert page.exit_code() is None
    page.keys(Keys.ENTER)
    assert page.wait_ended()[0] == 0


def test_without_webassembly_the_page_says_so(launch, server):
    # V8 without its compilers offers no WebAssembly (this Chromium ignores
    # --noexpose_wasm).
    driver = launch("--js-flags=--jitless")
    assert driver.execute_script("return typeof WebAssembly") == "undefined"
    driver.get(server + "index.html")
    status = page_module.wait_for(
        lambda: driver.find_element(By.ID, "status").text, what="the page's message")
    assert "WebAssembly" in status
    assert "Open it in" in status
    assert driver.find_element(By.ID, "window").is_displayed() is False


def test_opened_from_disk_it_runs(launch, web_dir):
    p = page_module.Page(launch(), "")
    p.open((web_dir / "index.html").resolve().as_uri())
    # No service worker there, and the page says it keeps no copy.
    assert "keeps no offline copy" in p.driver.find_element(By.ID, "offline").text
    p.keys(Keys.ESCAPE)
    assert p.wait_ended()[0] == 0


def test_separate_wasm_runs_when_served(launch, separate_server):
    p = page_module.Page(launch(), separate_server)
    p.open()
    p.keys(Keys.F9)
    assert p.wait_ended()[0] == 0


def test_separate_wasm_from_disk_says_what_to_do(launch, separate_dir):
    driver = launch()
    driver.get((separate_dir / "index.html").resolve().as_uri())
    status = page_module.wait_for(
        lambda: driver.find_element(By.ID, "status").text, what="the page's message")
    assert "WebAssembly" in status
    assert "HTTP" in status
    assert driver.execute_script("return window.skivora.frames") == 0
