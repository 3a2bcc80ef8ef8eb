"""The lens beside the page's window: its cells against the canvas, the calls
it numbers and lists against the closed form of the line, the exports, the
freeze, lines replayed from the address and typed in, and the window the
same with the lens shown or hidden."""

import base64
import time

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import page as page_module
import png_rgb
from test_page import check_drag_frame, differences, line_pixels, pixels

WIDTH, HEIGHT = page_module.WIDTH, page_module.HEIGHT
OUTSIDE = (0x8C, 0x8C, 0x8C)  # the lens beyond the client area

# Both canvases read in one task, so between them no frame is painted.
READ_LENS_AND_SCREEN = """
function rgb(c) {
  const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  const out = new Uint8Array(c.width * c.height * 3);
  for (let i = 0, j = 0; i < d.length; i += 4) {
    out[j++] = d[i]; out[j++] = d[i + 1]; out[j++] = d[i + 2];
  }
  let s = "";
  for (let i = 0; i < out.length; i += 8192) s += String.fromCharCode.apply(null, out.subarray(i, i + 8192));
  return [c.width, c.height, btoa(s)];
}
if (arguments[0]) skivoraLens.freeze(true);
return [rgb(document.getElementById("lens-box").shadowRoot.getElementById("lens-view")),
        rgb(document.getElementById("screen")),
        skivoraLens.view()];
"""


def decode(width, height, data):
    raw = base64.b64decode(data)
    return [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]


def lens_and_screen(page, freeze=False):
    lens, screen, view = page.js(READ_LENS_AND_SCREEN, freeze)
    return decode(*lens), decode(*screen), view


def replay(page, x1, y1, x2, y2):
    """Plays the line through the page's own replay and waits for a frame
    whose recorded calls run from the first end to the second."""
    page.js("skivoraLens.replay(arguments[0], arguments[1], arguments[2], arguments[3])",
            x1, y1, x2, y2)
    return wait_line(page, x1, y1, x2, y2)


def wait_line(page, x1, y1, x2, y2):
    def drawn():
        calls = page.js("return skivoraLens.calls()")
        return calls and calls[0][:2] == [x1, y1] and calls[-1][:2] == [x2, y2] and calls
    return page_module.wait_for(drawn, what=f"the line ({x1},{y1})-({x2},{y2}) in the lens")


def table_rows(page):
    """The rows the table holds now: those in its box and a few beyond."""
    return page.js("return Array.from(document.querySelectorAll('#lens-steps-body"
                   " tr[aria-rowindex]'), r => Array.from(r.cells, c => Number(c.textContent)))")


# Every row of the table as scrolling its box from top to bottom shows them
# (it holds only the rows in view), in the order of their row index.
EVERY_ROW = """
const done = arguments[arguments.length - 1];
const box = document.getElementById("lens-steps-box");
const rows = new Map();
box.scrollTop = 0;
function take() {
  for (const r of document.querySelectorAll("#lens-steps-body tr[aria-rowindex]")) {
    rows.set(Number(r.getAttribute("aria-rowindex")),
             Array.from(r.cells, c => Number(c.textContent)));
  }
  if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) {
    const indices = Array.from(rows.keys()).sort((a, b) => a - b);
    done([indices, indices.map(i => rows.get(i))]);
    return;
  }
  box.scrollTop += box.clientHeight / 2;
  requestAnimationFrame(() => requestAnimationFrame(take));
}
requestAnimationFrame(take);
"""


def every_row(page):
    indices, rows = page.driver.execute_async_script(EVERY_ROW)
    assert indices == list(range(2, len(rows) + 2)), "rows missing or repeated"
    return rows


def selected_row(page):
    """The k of the row marked selected, and whether it lies in the box."""
    return page.js("""
        const box = document.getElementById("lens-steps-box").getBoundingClientRect();
        const head = document.querySelector("#lens-steps thead").getBoundingClientRect();
        const rows = Array.from(document.querySelectorAll(
            "#lens-steps-body tr[aria-selected=true]"));
        if (rows.length !== 1) return [rows.length, false];
        const r = rows[0].getBoundingClientRect();
        return [Number(rows[0].cells[0].textContent),
                r.top >= head.bottom - 1 && r.bottom <= box.bottom + 1];
    """)


def set_zoom(page, factor):
    page.js("const z = document.getElementById('lens-zoom'); z.value = arguments[0];"
            "z.dispatchEvent(new Event('change'));", str(factor))


# The magnification counts CSS pixels: a cell is as large on every screen,
# and a whole number of device pixels on each. The lens follows the end:
# near the bottom-right corner and near the top-left it shows the line, the
# white around it and what lies beyond the client area on those sides; far
# outside, only that.
@pytest.mark.parametrize("scale", [1, 2, 3])
def test_lens_cells_are_the_canvas_pixels(launch, server, scale):
    page = page_module.Page(launch(device_scale=scale), server)
    page.open()
    wrong = []
    for line in ((250, 200, 390, 372), (150, 180, 3, 2), (200, 190, -400, -300)):
        x2, y2 = line[2:]
        replay(page, *line)
        for factor in (4, 8, 24):
            set_zoom(page, factor)
            page.wait_frames(3)
            lens, screen, view = lens_and_screen(page)
            cell = view["cell"]
            assert (view["factor"], cell, view["follow"]) == (factor, factor * scale, True)
            assert len(lens) == len(lens[0]) == 320 * scale, "the lens is 320 CSS pixels"
            ox, oy = view["origin"]
            across = -(-len(lens) // cell)
            assert ox <= x2 < ox + across and oy <= y2 < oy + across, "the lens follows the end"
            seen = set()
            for cy in range(across):
                for cx in range(across):
                    x, y = ox + cx, oy + cy
                    want = screen[y][x] if 0 <= x < WIDTH and 0 <= y < HEIGHT else OUTSIDE
                    seen.add(want)
                    # Every device pixel of the cell but its first row and column (the grid).
                    for py in range(cy * cell + 1, min((cy + 1) * cell, len(lens))):
                        row = lens[py]
                        for px in range(cx * cell + 1, min((cx + 1) * cell, len(row))):
                            if row[px] != want and len(wrong) < 6:
                                wrong.append(f"{line} {factor}x: cell ({x},{y}) device "
                                             f"({px},{py}) {row[px]} not {want}")
            if 0 <= x2 < WIDTH and 0 <= y2 < HEIGHT:
                line_colour = screen[y2][x2]
                assert {line_colour, (255, 255, 255), OUTSIDE} <= seen
                assert line_colour != (255, 255, 255)
            else:
                assert seen == {OUTSIDE}
    assert wrong == []


# Every number the marks canvas writes: its text, font and width limit, the
# width it takes, and the cell's side (all in device pixels).
WRITTEN = """
window.written = [];
const fill = CanvasRenderingContext2D.prototype.fillText;
CanvasRenderingContext2D.prototype.fillText = function (text, x, y, most) {
  if (this.canvas.parentNode instanceof ShadowRoot && this.canvas.id !== "lens-view") {
    const width = this.measureText(text).width;
    window.written.push([text, parseFloat(/([0-9.]+)px/.exec(this.font)[1]), width,
                         most === undefined ? width : Math.min(most, width),
                         skivoraLens.view().cell]);
  }
  return fill.apply(this, arguments);
};
"""


@pytest.mark.parametrize("scale", [1, 2])
def test_numbers_are_legible_where_they_show(launch, server, scale):
    driver = launch(device_scale=scale)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WRITTEN})
    page = page_module.Page(driver, server)
    page.open()
    # Short numbers, then four-digit ones near the end of a long line.
    for line in ((100, 150, 117, 157), (-4700, 100, 299, 199)):
        replay(page, *line)
        page.js("skivoraLens.freeze(true)")
        for factor in (8, 12, 16, 24):
            page.js("window.written = []")
            set_zoom(page, factor)
            written = page.js("return window.written")
            if factor < 12:
                assert written == [], f"{factor}x: numbers in cells too small for them"
                continue
            for text, size, width, drawn, cell in written:
                assert size >= 9 * scale, f"{factor}x: {text} in a {size / scale} CSS px font"
                assert drawn >= 0.8 * width, f"{factor}x: {text} squeezed to {drawn / width:.2f}"
                assert drawn <= cell - 2, f"{factor}x: {text} wider than its cell"
            labels = {int(w[0]) for w in written}
            view = page.js("return skivoraLens.view()")
            across = -(-320 * scale // view["cell"])
            (ox, oy), in_view = view["origin"], set()
            for k, (x, y) in enumerate(pixels.closed_form_line(*line)):
                if ox <= x < ox + across and oy <= y < oy + across:
                    in_view.add(k)
            assert labels <= in_view
            if factor >= 16 and line[0] == 100:
                assert labels == in_view, f"{factor}x wrote {sorted(labels)}"
            if factor == 24 and line[0] < 0:
                assert any(k >= 1000 for k in labels), "no four-digit number at 24x"
        page.js("skivoraLens.freeze(false)")


def octant_lines():
    centre = (200, 190)
    steps = [(90, 35), (35, 90), (-35, 90), (-90, 35), (-90, -35), (-35, -90), (35, -90), (90, -35)]
    lines = [(centre[0], centre[1], centre[0] + dx, centre[1] + dy) for dx, dy in steps]
    return lines + [
        (20, 300, 380, 290),     # shallow across the window
        (150, 40, 160, 370),     # steep
        (100, 100, 160, 160),    # a diagonal: y is the long direction on a tie
        (120, 250, 120, 250),    # a single point
        (-25, -40, 300, 420),    # both ends outside, one negative
        (380, 60, 520, -70),     # beyond the right edge and above the top
    ]


def test_calls_list_and_csv_are_the_closed_form(page):
    problems = []
    for x1, y1, x2, y2 in octant_lines():
        replay(page, x1, y1, x2, y2)
        calls, csv, count = page.js(
            "skivoraLens.freeze(true);"
            "return [skivoraLens.calls(), skivoraLens.csv(),"
            " document.getElementById('lens-count').textContent];")
        rows = every_row(page)
        expected = pixels.closed_form_line(x1, y1, x2, y2)
        case = f"({x1},{y1})-({x2},{y2})"
        if [c[:2] for c in calls] != [list(p) for p in expected]:
            problems.append(f"{case}: calls {calls[:4]}... not {expected[:4]}...")
        if rows != [[k, x, y] for k, (x, y) in enumerate(expected)]:
            problems.append(f"{case}: the list {rows[:3]}... not the closed form")
        lines = csv.strip().split("\n")
        colour = calls[0][2]
        want_colour = "#%02x%02x%02x" % (colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF)
        if lines[0] != "k,x,y,colour" or lines[1:] != [
                f"{k},{x},{y},{want_colour}" for k, (x, y) in enumerate(expected)]:
            problems.append(f"{case}: CSV {lines[:3]}... not the closed form in {want_colour}")
        n = max(abs(x2 - x1), abs(y2 - y1))
        pixel_s = "pixel" if n == 0 else "pixels"
        if f"= {n + 1} {pixel_s};" not in count or f"made {n + 1} SetPixel call" not in count:
            problems.append(f"{case}: the count says {count!r}")
        page.js("skivoraLens.freeze(false)")
    assert problems == []


def test_csv_colour_is_the_frozen_canvas_colour(page):
    x1, y1, x2, y2 = 30, 120, 330, 200
    replay(page, x1, y1, x2, y2)
    page.wait_frames(2)
    _, screen, _ = lens_and_screen(page, freeze=True)
    rows = [line.split(",") for line in page.js("return skivoraLens.csv()").strip().split("\n")[1:]]
    shown = line_pixels(x1, y1, x2, y2)
    colours = {screen[int(y)][int(x)] for _, x, y, _ in rows if (int(x), int(y)) in shown}
    assert colours == {tuple(int(rows[0][3][i:i + 2], 16) for i in (1, 3, 5))}


def test_png_export_is_the_frozen_canvas(page, tmp_path):
    replay(page, 40, 300, 350, 70)
    page.wait_frames(2)
    _, screen, _ = lens_and_screen(page, freeze=True)
    data = page.driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "skivoraLens.png().then(b => b.arrayBuffer()).then(a => {"
        "  const u = new Uint8Array(a); let s = '';"
        "  for (let i = 0; i < u.length; i += 8192) s += String.fromCharCode.apply(null, u.subarray(i, i + 8192));"
        "  done(btoa(s)); });")
    path = tmp_path / "frame.png"
    path.write_bytes(base64.b64decode(data))
    picture = png_rgb.read(path)
    assert len(picture) == HEIGHT and len(picture[0]) == WIDTH
    assert differences(picture, screen) == []
    assert picture[300][40] != (255, 255, 255)


def test_freeze_holds_while_the_program_runs_on(page):
    replay(page, 60, 90, 300, 260)
    # F is the page's key: the program does not end on it.
    page.keys("f")
    assert page.js("return document.getElementById('lens-freeze').getAttribute('aria-pressed')") \
        == "true"
    lens_before, screen_before, _ = lens_and_screen(page)
    rows_before = table_rows(page)
    frames = page.frames()
    # The program draws on, to another end, for a second.
    page.js("Module.skivoraHost.play(2, [200, 330])")
    time.sleep(1)
    lens_after, screen_after, _ = lens_and_screen(page)
    assert page.frames() >= frames + 50, "the program kept presenting frames"
    assert page.exit_code() is None
    assert screen_after != screen_before
    assert lens_after == lens_before
    assert table_rows(page) == rows_before
    assert page.js("return skivoraLens.calls()")[-1][:2] == [300, 260]
    page.keys("f")
    wait_line(page, 60, 90, 200, 330)


def test_replay_by_address_typed_and_linked(launch, server, reference_frame):
    p = page_module.Page(launch(), server)
    # The second with its moving end off the window to the left, as a drag
    # under capture takes it.
    lines = [(50, 70, 340, 310), (260, 100, -30, 200), (300, 40, 120, 360)]
    x1, y1, x2, y2 = lines[0]
    p.open(server + "index.html#line=%d,%d,%d,%d" % lines[0])
    wait_line(p, *lines[0])
    p.wait_frames(2)
    check_drag_frame(p.pixels(), reference_frame(*lines[0]), *lines[0])

    # A new address on the same page.
    p.js("location.hash = arguments[0]", "#line=%d,%d,%d,%d" % lines[1])
    wait_line(p, *lines[1])
    p.wait_frames(2)
    check_drag_frame(p.pixels(), reference_frame(*lines[1]), *lines[1])

    # Typed in, then the link the page gives reproduces it in a fresh page.
    for name, value in zip(("x1", "y1", "x2", "y2"), lines[2]):
        field = p.driver.find_element(By.ID, "lens-" + name)
        field.clear()
        field.send_keys(str(value))
    field.send_keys(Keys.ENTER)
    wait_line(p, *lines[2])
    p.wait_frames(2)
    check_drag_frame(p.pixels(), reference_frame(*lines[2]), *lines[2])
    p.driver.find_element(By.ID, "lens-copy").click()
    link = p.driver.find_element(By.ID, "lens-link").get_attribute("href")
    assert link == server + "index.html#line=%d,%d,%d,%d" % lines[2]
    again = page_module.Page(launch(), server)
    again.open(link)
    wait_line(again, *lines[2])
    again.wait_frames(2)
    check_drag_frame(again.pixels(), reference_frame(*lines[2]), *lines[2])


def test_window_is_the_same_with_the_lens_shown_or_hidden(page, reference_frame):
    line = (70, 60, 330, 290)
    box = "const r = document.getElementById('window').getBoundingClientRect();" \
          "return [r.left, r.top, r.width, r.height];"
    pictures, boxes = [], []
    for shown in (True, False, True):
        page.js("skivoraLens.show(arguments[0])", shown)
        page.js("Module.skivoraHost.unpin()")
        page.wait_frames(2)
        page.js("Module.skivoraHost.play(0, [70, 60])")
        page.wait_frames(2)
        page.js("Module.skivoraHost.play(2, [330, 290])")
        page.wait_frames(3)
        picture = page.pixels()
        check_drag_frame(picture, reference_frame(*line), *line)
        pictures.append(picture)
        boxes.append(page.js(box))
    skip = line_pixels(*line)
    assert differences(pictures[0], pictures[1], skip=skip) == []
    assert differences(pictures[2], pictures[1], skip=skip) == []
    assert boxes[0] == boxes[1] == boxes[2]


def test_lens_choice_is_remembered_and_a_narrow_page_starts_without_it(launch, server):
    p = page_module.Page(launch(), server)
    p.open()
    toggle = p.driver.find_element(By.ID, "lens-toggle")
    lens = p.driver.find_element(By.ID, "lens")
    assert lens.is_displayed() and toggle.get_attribute("aria-expanded") == "true"
    toggle.click()
    assert not lens.is_displayed() and toggle.get_attribute("aria-expanded") == "false"
    assert p.js("return skivoraLens.recording") is False
    p.open()
    assert not p.driver.find_element(By.ID, "lens").is_displayed()

    narrow = page_module.Page(launch("--window-size=375,667"), server)
    narrow.open()
    toggle = narrow.driver.find_element(By.ID, "lens-toggle")
    assert not narrow.driver.find_element(By.ID, "lens").is_displayed()
    toggle.send_keys(Keys.ENTER)
    assert narrow.driver.find_element(By.ID, "lens").is_displayed()
    # The program idles and the canvas is not painted again: the lens still
    # takes the frame it shows.
    page_module.wait_for(lambda: narrow.driver.find_element(By.ID, "lens-count").text
                         .startswith("No line in this frame"), what="the idle frame in the lens")
    # Below the window there.
    window_bottom, lens_top = narrow.js(
        "return [document.getElementById('window').getBoundingClientRect().bottom,"
        " document.getElementById('lens').getBoundingClientRect().top]")
    assert lens_top >= window_bottom


def test_lens_and_list_answer_the_keyboard(page):
    replay(page, 100, 100, 220, 150)
    page.js("skivoraLens.freeze(true)")
    view = page.js("return document.getElementById('lens-box').shadowRoot"
                   ".getElementById('lens-view')")
    view.send_keys(Keys.ARROW_RIGHT)
    state = page.js("return skivoraLens.view()")
    assert not state["follow"]
    origin = state["origin"]
    view.send_keys(Keys.SHIFT + Keys.ARROW_DOWN)
    assert page.js("return skivoraLens.view()")["origin"] == [origin[0], origin[1] + 10]
    view.send_keys("+")
    assert page.js("return skivoraLens.view()")["factor"] == 12
    view.send_keys(Keys.HOME)
    assert page.js("return skivoraLens.view()")["follow"]

    # The list's first row is in the tab order; the arrows move down it.
    first = page.driver.find_element(By.CSS_SELECTOR, "#lens-steps-body tr[aria-rowindex]")
    assert first.get_attribute("tabindex") == "0"
    first.send_keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN)
    rule = page.driver.find_element(By.ID, "lens-rule").text
    # k = 2 of a line with n = 120, m = 50: y = 100 + floor(2 * 50 / 120) = 100.
    assert rule.startswith("k = 2: x is the long direction (n = |\u0394x| = 120, m = |\u0394y| = 50)")
    assert "\u230A2 \u00B7 50 / 120\u230B" in rule and rule.endswith("= 100.")
    assert page.driver.switch_to.active_element.get_attribute("aria-selected") == "true"
    # Told as a selected row of a grid.
    role, _, states = page.accessible("#lens-steps-body tr[aria-selected=true]")
    assert (role, states.get("selected"), states.get("focused")) == ("row", True, True)
    assert page.accessible("#lens-steps")[0] == "grid"
    names = page.js("return [arguments[0].getAttribute('aria-label'),"
                    " document.querySelector('#lens-steps caption').textContent,"
                    " document.getElementById('lens-freeze').textContent]", view)
    assert all(names)


def click_cell(page, k):
    """A click on the lens's cell of call k."""
    x, y = page.js(
        "const v = document.getElementById('lens-box').shadowRoot.getElementById('lens-view');"
        "v.scrollIntoView({block: 'center'});"
        "const r = v.getBoundingClientRect(), s = skivoraLens.view();"
        "const c = skivoraLens.calls()[arguments[0]], f = s.factor / devicePixelRatio;"
        "return [Math.floor(r.left + (c[0] - s.origin[0] + 0.5) * f),"
        "        Math.floor(r.top + (c[1] - s.origin[1] + 0.5) * f)];", k)
    page.chain().move_viewport(x, y).press().release().perform()


def test_a_click_on_a_numbered_pixel_selects_its_row(page):
    replay(page, 100, 100, 220, 150)
    page.js("skivoraLens.freeze(true)")
    k = 117  # (217, 149), within the lens that follows the end
    click_cell(page, k)
    assert selected_row(page) == [k, True]
    assert page.driver.find_element(By.ID, "lens-rule").text.startswith(f"k = {k}: ")


# A negative end is written m25: no "--" in a name, no part that starts with a dash.
@pytest.mark.parametrize("line, name", [((30, 330, 360, 60), "skivora-line-30_330_360_60"),
                                        ((-5, 330, 360, -60), "skivora-line-m5_330_360_m60")])
def test_save_buttons_download_the_frozen_frame(page, tmp_path, line, name):
    page.driver.execute_cdp_cmd("Page.setDownloadBehavior",
                                {"behavior": "allow", "downloadPath": str(tmp_path)})
    replay(page, *line)
    page.wait_frames(2)
    _, screen, _ = lens_and_screen(page, freeze=True)
    csv = page.js("return skivoraLens.csv()")
    for button in ("lens-png", "lens-csv"):
        page.js("arguments[0].click()", page.driver.find_element(By.ID, button))
    png, text = tmp_path / (name + ".png"), tmp_path / (name + ".csv")
    page_module.wait_for(lambda: png.is_file() and text.is_file(), what="both downloads")
    page_module.wait_for(lambda: text.read_text() == csv and png_rgb.read(png) == screen,
                         what="the downloads to be the frozen frame")


EXAMPLE = "#line=x1,y1,x2,y2"
RANGE = "\u221232768 to 32767"
# The address of a line and what the page makes of it: the line it draws,
# or the words its problem line says (with what a valid address looks like
# and the range the ends may take).
ADDRESSES = [
    ("#line=50,70,340,310", (50, 70, 340, 310)),
    ("#line=50,70,340,310.", (50, 70, 340, 310)),  # a link that ends a sentence
    ("#line=-25,-40,300,420", (-25, -40, 300, 420)),
    ("#line=50, 70, 340, 310", (50, 70, 340, 310)),
    ("#line=0050,-0,340,310", (50, 0, 340, 310)),
    ("#line=-32768,0,32767,10", (-32768, 0, 32767, 10)),  # the farthest ends: 65,536 calls
    ("#line=1e3,70,340,310", "x1 is \u201c1e3\u201d, not a whole number"),
    ("#line=50,70.5,340,310", "y1 is \u201c70.5\u201d, not a whole number"),
    ("#line=+50,70,340,310", "x1 is \u201c+50\u201d, not a whole number"),
    ("#line=50,70,340,310,5", "it has 5 numbers where a line has four"),
    ("#line=50,70,340", "it has 3 numbers where a line has four"),
    ("#line=50;70;340;310", "it has 1 number where a line has four"),
    ("#line=50,,340,310", "y1 is missing"),
    ("#line=5000000,70,340,310", "x1 is 5000000, beyond what the program's anchor holds"),
    ("#line=40000,60,0,60", "x1 is 40000, beyond what the program's anchor holds"),
    ("#line=1,2,3,-32769", "y2 is -32769, beyond"),
    ("#line", "no \u201c=\u201d after \u201cline\u201d"),
]


def problem_text(page):
    return page.driver.find_element(By.ID, "lens-problem").text


def test_replay_addresses(page):
    wrong = []
    for address, outcome in ADDRESSES:
        page.js("location.hash = arguments[0]", address)
        if isinstance(outcome, tuple):
            try:
                wait_line(page, *outcome)
            except AssertionError:
                wrong.append(f"{address}: drew {page.js('return skivoraLens.calls()')[:1]}... "
                             f"said {problem_text(page)!r}")
                continue
            if problem_text(page):
                wrong.append(f"{address}: drew it but said {problem_text(page)!r}")
        else:
            said = page_module.wait_for(lambda: problem_text(page), what=f"a word on {address}")
            if outcome not in said or EXAMPLE not in said or RANGE not in said:
                wrong.append(f"{address}: said {said!r}")
            # Nothing is held for a line refused: the program's drag is over.
            if page.js("return Module.skivoraHost.pinned") is not None:
                wrong.append(f"{address}: a line is still held")
        page.js("history.replaceState(null, '', '#')")
    assert wrong == []


FORMS = [
    (("50", "70", "340", "310"), (50, 70, 340, 310)),
    ((" 60", "80 ", "-20", "300"), (60, 80, -20, 300)),
    (("1e3", "70", "340", "310"), "x1 is \u201c1e3\u201d, not a whole number"),
    (("50", "", "340", "310"), "y1 is missing"),
    (("50", "70", "340", "32768"), "y2 is 32768, beyond"),
]


def test_the_form_takes_what_the_address_takes(page):
    wrong = []
    for fields, outcome in FORMS:
        for name, value in zip(("x1", "y1", "x2", "y2"), fields):
            page.js("document.getElementById(arguments[0]).value = arguments[1]",
                    "lens-" + name, value)
        page.js("document.getElementById('lens-replay').requestSubmit()")
        if isinstance(outcome, tuple):
            wait_line(page, *outcome)
            if page.js("return location.hash") != "#line=%d,%d,%d,%d" % outcome:
                wrong.append(f"{fields}: the address is {page.js('return location.hash')}")
        else:
            said = page_module.wait_for(lambda: problem_text(page), what=f"a word on {fields}")
            if outcome not in said or RANGE not in said:
                wrong.append(f"{fields}: said {said!r}")
    assert wrong == []


def test_replay_again_and_back_and_forward(launch, server):
    p = page_module.Page(launch(), server)
    a, b = (50, 70, 340, 310), (300, 40, 120, 360)
    p.open(server + "index.html#line=%d,%d,%d,%d" % a)
    wait_line(p, *a)
    # A student draws a line of their own; the link to the line shows it again.
    p.js("Module.skivoraHost.unpin()")
    p.drag(60, 200, 250, 120)
    wait_line(p, 60, 200, 250, 120)
    p.mouse("mouseReleased", *p.viewport(250, 120), "left", 0)
    p.driver.find_element(By.ID, "lens-link").click()
    wait_line(p, *a)
    # The same address entered again.
    p.js("window.scrollTo(0, 0)")  # the link was below
    p.drag(70, 210, 260, 130)
    wait_line(p, 70, 210, 260, 130)
    p.mouse("mouseReleased", *p.viewport(260, 130), "left", 0)
    p.driver.get(server + "index.html#line=%d,%d,%d,%d" % a)
    wait_line(p, *a)
    # Back and Forward through a second line and the page without one.
    p.js("location.hash = arguments[0]", "#line=%d,%d,%d,%d" % b)
    wait_line(p, *b)
    p.driver.back()
    wait_line(p, *a)
    p.js("history.pushState(null, '', '#about')")
    p.driver.back()
    p.driver.forward()  # to #about: no line
    page_module.wait_for(lambda: p.js("return Module.skivoraHost.pinned") is None,
                         what="the line let go")
    page_module.wait_for(lambda: p.js("return skivoraLens.calls().length") == 0,
                         what="a frame without the line")
    p.driver.back()
    wait_line(p, *a)
    p.driver.forward()
    page_module.wait_for(lambda: p.js("return skivoraLens.calls().length") == 0,
                         what="the line let go again")


def visible_rows(page):
    """The k of every row wholly in the table's box, under its header."""
    return page.js("""
        const box = document.getElementById("lens-steps-box").getBoundingClientRect();
        const head = document.querySelector("#lens-steps thead").getBoundingClientRect();
        return Array.from(document.querySelectorAll("#lens-steps-body tr[aria-rowindex]"))
            .filter(r => { const b = r.getBoundingClientRect();
                           return b.top >= head.bottom - 1 && b.bottom <= box.bottom + 1; })
            .map(r => Number(r.cells[0].textContent));
    """)


def test_a_long_line_shows_where_it_enters_the_window_and_its_selected_row(page):
    # 5,000 calls, the first 4,400 or so to the left of the window and above it.
    line = (-4700, -3100, 299, 199)
    # As a replay plays it: the press at the first end, listed on its own
    # (a line of one pixel, none in the window), then the move.
    page.js("Module.skivoraHost.play(0, [arguments[0], arguments[1]])", *line[:2])
    page_module.wait_for(lambda: "= 1 pixel;" in page.driver.find_element(By.ID, "lens-count")
                         .text, what="the press listed")
    page.js("Module.skivoraHost.play(2, [arguments[0], arguments[1]])", *line[2:])
    calls = wait_line(page, *line)
    assert len(calls) == 5000
    page.js("skivoraLens.freeze(true)")
    inside = [k for k, (x, y) in enumerate(pixels.closed_form_line(*line))
              if 0 <= x < WIDTH and 0 <= y < HEIGHT]
    shown = page_module.wait_for(lambda: visible_rows(page), what="rows in the table")
    assert inside[0] in shown, (inside[0], shown)
    assert page.js("return document.getElementById('lens-steps').getAttribute('aria-rowcount')") \
        == "5001"
    # A numbered cell near the end (which the lens follows) selects its row,
    # which the table then shows.
    page.js("const z = document.getElementById('lens-zoom'); z.value = '12';"
            "z.dispatchEvent(new Event('change'));")
    k = 4990
    click_cell(page, k)
    assert page_module.wait_for(lambda: selected_row(page) == [k, True] and selected_row(page),
                                what=f"row {k} selected and shown") == [k, True]
    # The keys move it through the whole table.
    row = page.driver.find_element(By.CSS_SELECTOR, "#lens-steps-body tr[aria-selected=true]")
    row.send_keys(Keys.END)
    assert selected_row(page) == [4999, True]
    page.driver.switch_to.active_element.send_keys(Keys.HOME)
    assert selected_row(page) == [0, True]
    page.driver.switch_to.active_element.send_keys(Keys.PAGE_DOWN)
    k, seen = selected_row(page)
    assert k > 1 and seen


def test_printed_it_holds_the_whole_table_in_dark_text(page):
    line = (30, 40, 200, 120)
    replay(page, *line)
    page.js("skivoraLens.freeze(true)")
    page.cdp("Emulation.setEmulatedMedia", media="print")
    rows = page_module.wait_for(lambda: len(table_rows(page)) == 171 and table_rows(page),
                                what="every row made for printing")
    assert rows == [[k, x, y] for k, (x, y) in enumerate(pixels.closed_form_line(*line))]
    colours = page.js("""
        const out = {};
        for (const id of ["about", "lens-count", "lens-steps-body"]) {
          out[id] = getComputedStyle(document.getElementById(id)).color;
        }
        out.body = getComputedStyle(document.body).backgroundColor;
        out.controls = getComputedStyle(document.getElementById("controls")).display;
        return out;""")
    assert colours == {"about": "rgb(0, 0, 0)", "lens-count": "rgb(0, 0, 0)",
                       "lens-steps-body": "rgb(0, 0, 0)", "body": "rgb(255, 255, 255)",
                       "controls": "none"}
    page.cdp("Emulation.setEmulatedMedia", media="")
    page_module.wait_for(lambda: len(table_rows(page)) < 171, what="the table windowed again")
