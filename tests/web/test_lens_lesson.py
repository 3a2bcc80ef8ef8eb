"""The lens as a lesson: the line's ends dragged on its grid (or moved by
keys) and played to the program, which draws each step; Step and Play
through the calls; each call's distance from the ideal line, its largest
and the side the rule errs to; the comparison with rounding to the nearest."""

import re
import time
from fractions import Fraction

import pytest
from selenium.webdriver.common.keys import Keys

import page as page_module
from test_lens import every_row, octant_lines, replay, selected_row, set_zoom, wait_line
from test_page import check_drag_frame, pixels

LESSON = (100, 150, 117, 157)  # n = 17, m = 7: k = 4 is 11/17 from the ideal line


def handle_centre(page, which):
    """The viewport point at the centre of handle `which` (1 or 2)."""
    return page.js("const r = document.getElementById('lens-end' + arguments[0])"
                   ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]",
                   which)


def cell_centre(page, x, y):
    """The viewport point at the centre of program pixel (x, y)'s cell in the lens."""
    return page.js("const v = document.getElementById('lens-box').shadowRoot"
                   ".getElementById('lens-view').getBoundingClientRect();"
                   "const b = skivoraLens.cellBox(arguments[0], arguments[1]);"
                   "return [v.left + b.left + b.side / 2, v.top + b.top + b.side / 2, b.inside]",
                   x, y)


def drag_handle(page, which, to):
    """Drags handle `which` to program pixel `to` in a few moves."""
    start = handle_centre(page, which)
    end = cell_centre(page, *to)
    assert end[2], f"{to} is not in the lens"
    page.mouse("mouseMoved", *start)
    page.mouse("mousePressed", *start, "left", 1)
    for step in (1, 2, 3):
        page.mouse("mouseMoved", start[0] + (end[0] - start[0]) * step / 3,
                   start[1] + (end[1] - start[1]) * step / 3, "left", 1)
        time.sleep(0.05)
    page.mouse("mouseReleased", *end[:2], "left", 0)


@pytest.mark.parametrize("scale", [None, 2])
def test_ends_dragged_in_the_lens_are_drawn_by_the_program(launch, server, reference_frame,
                                                           scale):
    page = page_module.Page(launch(device_scale=scale), server)
    page.open(server + "index.html#line=%d,%d,%d,%d" % LESSON)
    wait_line(page, *LESSON)
    page.js("document.getElementById('lens-box').scrollIntoView({block: 'center'})")
    # The second end, then the first (played again from its new place), then
    # the second by keys: three pixels right, then ten down.
    for which, to, line in ((2, (121, 160), (100, 150, 121, 160)),
                            (1, (99, 146), (99, 146, 121, 160))):
        drag_handle(page, which, to)
        wait_line(page, *line)
        page.wait_frames(2)
        check_drag_frame(page.pixels(), reference_frame(*line), *line)
    assert page.js("return skivoraLens.view().follow") is False, "the lens held still"
    handle = page.driver.find_element("id", "lens-end2")
    handle.send_keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
    handle.send_keys(Keys.SHIFT + Keys.ARROW_DOWN)
    moved = (99, 146, 124, 170)
    wait_line(page, *moved)
    page.wait_frames(2)
    check_drag_frame(page.pixels(), reference_frame(*moved), *moved)
    # The handle says where its end is; the form and the link follow the line.
    assert handle.get_attribute("aria-label") == "Second end of the line, at 124, 170"
    assert page.js("return ['x1', 'y1', 'x2', 'y2'].map(n => "
                   "Number(document.getElementById('lens-' + n).value))") == list(moved)
    assert page.driver.find_element("id", "lens-link").get_attribute("href").endswith(
        "#line=99,146,124,170")


# The rule's text as each step shows it, in the order it changed.
RULES_SHOWN = """
window.rulesShown = [];
new MutationObserver(() => {
  const m = /^k = (\\d+):/.exec(document.getElementById("lens-rule").textContent);
  if (m) window.rulesShown.push(Number(m[1]));
}).observe(document.getElementById("lens-rule"), {childList: true, characterData: true,
                                                   subtree: true});
"""

# The colour of the marks canvas a device pixel inside the top-left corner of pixel
# (x, y)'s cell: the selection's outline there when it is lit.
MARK_AT = """
const marks = document.getElementById("lens-box").shadowRoot.querySelectorAll("canvas")[1];
const v = skivoraLens.view(), c = v.cell;
const px = (arguments[0] - v.origin[0]) * c + 1, py = (arguments[1] - v.origin[1]) * c + 1;
return Array.from(marks.getContext("2d").getImageData(px, py, 1, 1).data.slice(0, 3));
"""
LIT = [0xFF, 0x00, 0x90]


def test_step_reaches_n_and_play_visits_every_call_once(page):
    calls = replay(page, *LESSON)
    expected = pixels.closed_form_line(*LESSON)
    n = len(expected) - 1
    set_zoom(page, 16)
    page.js(RULES_SHOWN)
    step = page.driver.find_element("id", "lens-step")
    for k in range(n + 1):
        step.click()
        assert selected_row(page) == [k, True]
        assert page.js(MARK_AT, *expected[k]) == LIT, f"cell of k = {k} not lit"
    rule = page.driver.find_element("id", "lens-rule").text
    assert rule.startswith(f"k = {n}: x is the long direction "
                           "(n = |\u0394x| = 17, m = |\u0394y| = 7)")
    assert rule.endswith("= 150 + 7 = 157.")
    step.click()
    assert selected_row(page) == [n, True], "Step goes no further than k = n"
    page.driver.find_element("id", "lens-back").click()
    assert selected_row(page) == [n - 1, True]
    # The keys: . and , step, from wherever the focus is but a field.
    page.js("document.getElementById('screen').focus()")
    page.keys(".")
    assert selected_row(page) == [n, True]
    page.keys(",", ",")
    assert selected_row(page) == [n - 2, True]
    assert page.exit_code() is None, "the program ignores the lens's keys"
    assert page.js("return window.rulesShown") == list(range(n + 1)) + [n - 1, n, n - 1, n - 2]

    # Play, from the start once at the end: every call once, in order.
    page.keys(".", ".")
    page.js("document.getElementById('lens-speed').value = '25'; window.rulesShown = []")
    page.keys("k")
    assert page.driver.find_element("id", "lens-play").get_attribute("aria-pressed") == "true"
    page_module.wait_for(lambda: page.js("return document.getElementById('lens-play')"
                                         ".getAttribute('aria-pressed')") == "false",
                         what="Play to end", timeout=5)
    assert page.js("return window.rulesShown") == list(range(n + 1))
    assert selected_row(page) == [n, True]
    assert page.driver.find_element("id", "lens-said").get_attribute("textContent") == \
        f"Played k = 0 to {n}."
    assert len(calls) == n + 1


def test_play_on_a_long_line_keeps_the_lit_cell_in_view(page):
    line = (20, 40, 370, 300)
    replay(page, *line)
    expected = pixels.closed_form_line(*line)
    page.js("document.getElementById('lens-speed').value = '25';"
            "document.getElementById('lens-play').click()")
    seen = set()
    end = time.monotonic() + 4
    while time.monotonic() < end:
        k, inside = page.js("const k = skivoraLens.selected, p = skivoraLens.pixel(Math.max(k, 0));"
                            "return [k, skivoraLens.cellBox(p[0], p[1]).inside]")
        assert inside, f"k = {k} lit outside the lens"
        seen.add(k)
        time.sleep(0.1)
    page.js("document.getElementById('lens-play').click()")
    assert page.driver.find_element("id", "lens-play").get_attribute("aria-pressed") == "false"
    assert len(seen) > 5 and max(seen) < len(expected)


def error_of(line, k):
    """The exact distance of call k from the ideal line along the shorter
    direction: |floor(k m / n) - k m / n|."""
    x1, y1, x2, y2 = line
    n = max(abs(x2 - x1), abs(y2 - y1))
    m = min(abs(x2 - x1), abs(y2 - y1))
    return Fraction(0) if n == 0 else Fraction(k * m, n) - (k * m) // n


SIDES = {(True, 1): "above", (True, -1): "below", (False, 1): "to the left of",
         (False, -1): "to the right of"}


def test_error_column_is_the_distance_from_the_ideal_line(page):
    page.keys("e")  # the window has the focus; the program ignores E
    assert page.driver.find_element("id", "lens-error-toggle").get_attribute("aria-pressed") == \
        "true"
    wrong = []
    for line in octant_lines():
        x1, y1, x2, y2 = line
        replay(page, *line)
        page.js("skivoraLens.freeze(true)")
        rows = every_row(page)
        csv = page.js("return skivoraLens.csv()").strip().split("\n")
        summary = page.driver.find_element("id", "lens-error").text
        expected = pixels.closed_form_line(*line)
        errors = [error_of(line, k) for k in range(len(expected))]
        case = f"({x1},{y1})-({x2},{y2})"
        if [r[:3] for r in rows] != [[k, x, y] for k, (x, y) in enumerate(expected)]:
            wrong.append(f"{case}: rows {rows[:2]}...")
        for k, (row, e) in enumerate(zip(rows, errors)):
            shown = row[3]
            if abs(shown - e) > 0.01 or shown >= 1 or (shown == 0) != (e == 0):
                wrong.append(f"{case}: k = {k} shows {shown}, not {float(e):.4f}")
                break
        if csv[0] != "k,x,y,colour,error":
            wrong.append(f"{case}: CSV header {csv[0]}")
        for k, (text, e) in enumerate(zip(csv[1:], errors)):
            if abs(float(text.split(",")[4]) - e) > 5e-7:
                wrong.append(f"{case}: CSV row {text} not {float(e):.6f}")
                break
        worst = max(errors)
        dx, dy = x2 - x1, y2 - y1
        if worst == 0:
            if "Every pixel is on the ideal line" not in summary and "One pixel" not in summary:
                wrong.append(f"{case}: says {summary!r}")
        else:
            n = max(abs(dx), abs(dy))
            first = errors.index(worst)
            said = re.search(r"Largest error: (\d+)/(\d+) \u2248 [0-9.]+ of a pixel, at k = (\d+)",
                             summary)
            largest = said and Fraction(int(said[1]), int(said[2]))
            if not said or largest != worst or largest >= 1 or \
                    int(said[2]) != n or int(said[3]) != first:
                wrong.append(f"{case}: says {summary[:60]!r}, not {worst} at k = {first}")
            x_major = abs(dx) > abs(dy)
            side = SIDES[(x_major, 1 if (dy if x_major else dx) > 0 else -1)]
            if f"every pixel lies on the ideal line or {side} it" not in summary:
                wrong.append(f"{case}: the side is not {side!r}: {summary!r}")
        page.js("skivoraLens.freeze(false)")
    assert wrong == []
    # Hidden again: three columns and the CSV as it was.
    page.keys("e")
    page.js("skivoraLens.freeze(true)")
    assert page.js("return skivoraLens.csv()").split("\n")[0] == "k,x,y,colour"
    assert page.driver.find_element("id", "lens-error").is_displayed() is False


def test_the_rule_says_how_far_the_pixel_is_and_the_lens_draws_it(page):
    replay(page, *LESSON)
    page.js("skivoraLens.setError(true); skivoraLens.freeze(true)")
    set_zoom(page, 24)
    page.js("skivoraLens.select(4, false, true); skivoraLens.reveal(104, 151, 3)")
    rule = page.driver.find_element("id", "lens-rule").text
    assert "The ideal line has y = 150 + 28/17 \u2248 151.65 there, so this pixel is 11/17 " \
           "\u2248 0.65 of a pixel above it (along y)." in rule
    # The dot on the ideal line, 28/17 below the first end's row, in the
    # column of k = 4.
    red = page.js("""
        const marks = document.getElementById("lens-box").shadowRoot.querySelectorAll("canvas")[1];
        const v = skivoraLens.view(), c = v.cell;
        const x = (104 - v.origin[0] + 0.5) * c, y = (150 + 28 / 17 - v.origin[1] + 0.5) * c;
        return Array.from(marks.getContext("2d").getImageData(Math.floor(x), Math.floor(y), 1, 1)
                          .data.slice(0, 3));""")
    assert red == [0xD4, 0, 0]


def outline_colours(page, x, y):
    """The marks canvas's colours on the ring just inside pixel (x, y)'s cell."""
    return {tuple(c) for c in page.js("""
        const marks = document.getElementById("lens-box").shadowRoot.querySelectorAll("canvas")[1];
        const v = skivoraLens.view(), c = v.cell;
        const left = (arguments[0] - v.origin[0]) * c, top = (arguments[1] - v.origin[1]) * c;
        const d = marks.getContext("2d").getImageData(left, top, c, c).data, out = [];
        const ring = i => [[i, 2], [2, i], [i, c - 3], [c - 3, i]];
        for (let i = 0; i < c; i++) for (const [px, py] of ring(i)) {
          const j = (py * c + px) * 4;
          if (d[j + 3] === 255) out.push([d[j], d[j + 1], d[j + 2]]);
        }
        return out;""", x, y)}


def test_rounding_to_the_nearest_is_drawn_as_the_pages_comparison(page):
    replay(page, *LESSON)
    page.js("skivoraLens.freeze(true); document.getElementById('lens-compare').click()")
    set_zoom(page, 16)
    page.js("skivoraLens.reveal(108, 153, 9)")
    orange = (0xFF, 0x7B, 0x00)
    x1, y1, x2, y2 = LESSON
    for k, (x, y) in enumerate(pixels.closed_form_line(*LESSON)):
        if not page.js("return skivoraLens.cellBox(arguments[0], arguments[1]).inside", x, y):
            continue
        rounds_up = 2 * (k * 7 % 17) >= 17
        assert (orange in outline_colours(page, x, y + 1)) == rounds_up, f"k = {k}"
        assert orange not in outline_colours(page, x, y), f"k = {k}: the program's own pixel"
    legend = page.driver.find_element("id", "lens-error").text
    assert "this page's comparison; the program never draws them" in legend
