"""The pointer as the program must see it, on the page: every press on the
program pixel under it at any device pixel ratio, buttons pressed under
other buttons, touches cancelled or doubled, the page scrolled or restored
under a drag, and clicks on the window's caption."""

import itertools

import pytest

import page as page_module
from test_page import check_drag_frame, differences

WIDTH, HEIGHT = page_module.WIDTH, page_module.HEIGHT

# Each program pixel as a colour: red and green its low bytes, blue 0x80
# with the high bits.
PATTERN = """
const c = document.getElementById("screen"), g = c.getContext("2d");
window.keptFrame = g.getImageData(0, 0, c.width, c.height);
const img = g.createImageData(c.width, c.height), d = img.data;
for (let y = 0, i = 0; y < c.height; y++)
  for (let x = 0; x < c.width; x++, i += 4) {
    d[i] = x & 255; d[i + 1] = y & 255; d[i + 2] = 0x80 | (x >> 8) << 1 | (y >> 8); d[i + 3] = 255;
  }
g.putImageData(img, 0, 0);
"""
RESTORE = """document.getElementById("screen").getContext("2d")
    .putImageData(window.keptFrame, 0, 0);"""


def shown_pixels(p, wanted):
    """For each program pixel of `wanted`, the device pixels of the
    viewport that show it, read from a screenshot of the canvas painted
    with PATTERN."""
    p.js(PATTERN)
    shot = p.screenshot()
    p.js(RESTORE)
    left, top, css_width, _, ratio = p.canvas_box()
    x0, y0 = int(left * ratio) - 2, int(top * ratio) - 2
    x1 = int((left + css_width) * ratio) + 2
    y1 = int((top + css_width * HEIGHT / WIDTH) * ratio) + 2
    found = {w: [] for w in wanted}
    data = shot.load()
    for dy in range(max(0, y0), min(shot.height, y1)):
        for dx in range(max(0, x0), min(shot.width, x1)):
            r, g, b = data[dx, dy]
            if b & 0x80 and b & 0x7C == 0:
                key = (r | (b >> 1 & 1) << 8, g | (b & 1) << 8)
                if key in found:
                    found[key].append((dx, dy))
    return found


def drawn_pixels(picture, reference):
    """Pixels that differ from the idle frame away from the status line."""
    return {(x, y) for y in range(HEIGHT) for x in range(WIDTH)
            if not (10 <= y < 46) and picture[y][x] != reference[y][x]}


# Corners, and pixels whose device pixels start at a fraction of a CSS pixel.
TARGETS = [(0, 0), (WIDTH - 1, HEIGHT - 1), (137, 211), (250, 63), (3, 300)]


@pytest.mark.parametrize("scale", [1.1, 1.25, 1.5, 2.5])
def test_press_takes_the_pixel_under_it_at_any_ratio(launch, server, reference_frame, scale):
    # Room for the whole canvas at 2 device pixels a pixel.
    p = page_module.Page(launch("--window-size=1000,1000", device_scale=scale), server)
    p.open()
    idle = reference_frame()
    shown = shown_pixels(p, TARGETS)
    wrong = []
    for target in TARGETS:
        devices = shown[target]
        assert devices, f"program pixel {target} is nowhere on the screen"
        # The first and the last device pixel that show it, at their centres
        # and at their top-left corners (where a mouse reports them).
        for (dx, dy), offset in itertools.product((min(devices), max(devices)), (0.5, 0)):
            x, y = (dx + offset) / scale, (dy + offset) / scale
            p.mouse("mouseMoved", x, y)
            p.mouse("mousePressed", x, y, "left", 1)
            p.wait_frames()
            p.wait_frames(2)
            drawn = drawn_pixels(p.pixels(), idle)
            if drawn != {target}:
                wrong.append(f"device ({dx}+{offset},{dy}+{offset}) shows {target}, press drew {sorted(drawn)}")
            p.mouse("mouseReleased", x, y, "left", 0)
            p.wait_frames()
    assert wrong == []


@pytest.mark.parametrize("other,bit", [("right", 2), ("middle", 4)])
def test_left_button_counts_under_another_button(page, reference_frame, other, bit):
    ax, ay = page.viewport(60, 80)
    bx, by = page.viewport(250, 200)
    # Left down, the other down, left up: the drag ends with the other held.
    page.mouse("mouseMoved", ax, ay)
    page.mouse("mousePressed", ax, ay, "left", 1)
    page.wait_frames(2)
    page.mouse("mouseMoved", bx, by, "left", 1)
    page.mouse("mousePressed", bx, by, other, 1 | bit)
    page.mouse("mouseReleased", bx, by, "left", bit)
    page.wait_frames()
    assert differences(page.pixels(), reference_frame()) == []
    page.mouse("mouseReleased", bx, by, other, 0)
    # The other down first, then left: the drag starts.
    page.mouse("mouseMoved", ax, ay)
    page.mouse("mousePressed", ax, ay, other, bit)
    page.mouse("mousePressed", ax, ay, "left", 1 | bit)
    page.wait_frames(2)  # the anchor is where the cursor is when the press is read
    page.mouse("mouseMoved", bx, by, "left", 1 | bit)
    page.wait_frames()
    check_drag_frame(page.pixels(), reference_frame(60, 80, 250, 200), 60, 80, 250, 200)
    page.mouse("mouseReleased", bx, by, "left", bit)
    page.mouse("mouseReleased", bx, by, other, 0)
    page.wait_frames()
    assert differences(page.pixels(), reference_frame()) == []


def test_cancelled_touch_ends_the_drag(page, reference_frame):
    a, b = page.viewport(60, 80), page.viewport(250, 200)
    page.touch("touchStart", [(*a, 0)])
    page.wait_frames(2)
    page.touch("touchMove", [(*b, 0)])
    page.wait_frames()
    check_drag_frame(page.pixels(), reference_frame(60, 80, 250, 200), 60, 80, 250, 200)
    page.touch("touchCancel", [])
    page.wait_frames()
    assert differences(page.pixels(), reference_frame()) == []


def test_second_finger_is_not_the_mouse(page, reference_frame):
    a, b, c = page.viewport(60, 80), page.viewport(250, 200), page.viewport(300, 330)
    page.touch("touchStart", [(*a, 0)])
    page.wait_frames(2)
    page.touch("touchMove", [(*b, 0)])
    page.touch("touchStart", [(*b, 0), (*c, 1)])
    page.touch("touchMove", [(*b, 0), (c[0] - 40, c[1], 1)])
    page.touch("touchEnd", [(c[0] - 40, c[1], 1)])
    page.wait_frames()
    check_drag_frame(page.pixels(), reference_frame(60, 80, 250, 200), 60, 80, 250, 200)
    page.touch("touchEnd", [(*b, 0)])
    page.wait_frames()
    assert differences(page.pixels(), reference_frame()) == []


def test_scroll_under_a_resting_pointer_moves_the_line_end(launch, server, reference_frame):
    p = page_module.Page(launch("--window-size=800,420"), server)
    p.open()
    b = p.viewport(170, 200)  # where the pointer rests while the page scrolls
    p.drag(60, 80, 170, 200)
    check_drag_frame(p.pixels(), reference_frame(60, 80, 170, 200), 60, 80, 170, 200)
    p.js("window.scrollBy(0, 50)")
    assert p.js("return window.scrollY") == 50
    p.wait_frames()
    # The pointer has not moved on the screen; the canvas went up 50 pixels.
    check_drag_frame(p.pixels(), reference_frame(60, 80, 170, 250), 60, 80, 170, 250)
    p.mouse("mouseReleased", *b, "left", 0)


CAPTION_POINTS = {
    "title": lambda r: (r["title"][0] + 10, r["title"][1] + 8),
    "caption beside the title": lambda r: (r["close"][0] - 6, r["close"][1] + 8),
    "frame": lambda r: (r["window"][0] + 1, r["window"][1] + 150),
}


@pytest.mark.parametrize("where", CAPTION_POINTS)
def test_caption_click_keeps_the_keys_with_the_window(page, where):
    boxes = page.js("""const out = {};
        for (const id of ["title", "close", "window"]) {
          const r = document.getElementById(id).getBoundingClientRect();
          out[id] = [r.left, r.top];
        }
        return out;""")
    x, y = CAPTION_POINTS[where](boxes)
    page.mouse("mouseMoved", x, y)
    page.mouse("mousePressed", x, y, "left", 1)
    page.mouse("mouseReleased", x, y, "left", 0)
    assert page.focused_id() == "screen"
    page.keys("\ue00c")  # Esc
    assert page.wait_ended()[0] == 0


def test_page_back_from_the_cache_has_no_button_held(launch, server, reference_frame):
    driver = launch()
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
        window.restoredFromCache = false;
        addEventListener("pageshow", e => { if (e.persisted) window.restoredFromCache = true; });
        """})
    p = page_module.Page(driver, server)
    p.open()
    p.drag(60, 80, 250, 200)
    check_drag_frame(p.pixels(), reference_frame(60, 80, 250, 200), 60, 80, 250, 200)
    driver.get(server + "README.txt")
    driver.back()
    page_module.wait_for(lambda: p.js("return window.restoredFromCache"),
                         what="the page back from the back/forward cache")
    p.wait_frames()
    assert differences(p.pixels(), reference_frame()) == []
