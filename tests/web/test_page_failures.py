"""What the page says and does when the site's policy, its own code or a
flood of input gets in the way, what assistive technology is told, and which
keys the browser keeps."""

import time

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import page as page_module
from static_server import serving
from test_page import differences

RUNS = "runs"
# The policies of a site that allows the page's own files, and one that
# also refuses WebAssembly: the page must say which.
POLICIES = [
    ("connect-src 'self'", RUNS),
    ("default-src 'self'; script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval'", RUNS),
    ("script-src 'self'", "wasm-unsafe-eval"),
]


@pytest.mark.parametrize("policy,outcome", POLICIES, ids=["connect", "default", "script"])
def test_content_security_policy(launch, web_dir, reference_frame, policy, outcome):
    with serving(web_dir, {"Content-Security-Policy": policy}) as url:
        p = page_module.Page(launch(), url)
        p.driver.get(url + "index.html")
        if outcome == RUNS:
            p.wait_running()
            p.wait_frames()
            assert differences(p.pixels(), reference_frame()) == []
            assert p.canvas().value_of_css_property("image-rendering") == "pixelated"
            time.sleep(0.5)
            assert p.status() == ""
        else:
            status = page_module.wait_for(p.status, what="the page's message")
            assert "Content-Security-Policy" in status and outcome in status, status
            assert p.driver.find_element(By.ID, "window").is_displayed() is False
            assert p.driver.find_element(By.ID, "loading").is_displayed() is False


def test_separate_wasm_refused_by_the_policy_says_so(launch, separate_dir):
    policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'none'"
    with serving(separate_dir, {"Content-Security-Policy": policy}) as url:
        p = page_module.Page(launch(), url)
        p.driver.get(url + "index.html")
        status = page_module.wait_for(p.status, what="the page's message")
        assert "skivora.wasm" in status and "connect-src" in status, status


def test_a_throw_in_the_page_code_is_reported_and_ends_the_run(launch, server):
    driver = launch()
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
        const put = CanvasRenderingContext2D.prototype.putImageData;
        CanvasRenderingContext2D.prototype.putImageData = function () {
          if (window.breakDrawing) throw new Error("the test broke drawing");
          return put.apply(this, arguments);
        };"""})
    p = page_module.Page(driver, server)
    p.open()
    p.js("window.breakDrawing = true")
    a, b = p.viewport(60, 80), p.viewport(200, 150)
    p.mouse("mouseMoved", *a)
    p.mouse("mousePressed", *a, "left", 1)
    p.mouse("mouseMoved", *b, "left", 1)
    status = page_module.wait_for(p.status, what="the page's message")
    assert "stopped" in status and "the test broke drawing" in status, status
    # The program was told its window closed, so it does not spin unseen.
    page_module.wait_for(lambda: p.exit_code() is not None, what="the program to end")
    assert "the test broke drawing" in p.status()
    p.mouse("mouseReleased", *b, "left", 0)
    p.js("window.breakDrawing = false")
    p.driver.find_element(By.CSS_SELECTOR, "#status button").click()
    p.wait_running(p.frames() + 3)
    assert p.exit_code() is None and p.status() == ""


def test_a_flood_of_keys_leaves_it_running(page):
    page.js("""const c = document.getElementById("screen");
        for (let i = 0; i < 200000; i++)
          c.dispatchEvent(new KeyboardEvent("keydown", {key: "q", code: "KeyQ", bubbles: true}));""")
    page.wait_frames(10)
    assert page.exit_code() is None and page.status() == ""
    page.keys("\ue00c")  # Esc
    assert page.wait_ended()[0] == 0


def test_a_flood_of_moves_keeps_the_release_behind_it(page, reference_frame):
    # The page takes input whenever it comes: far more moves than the
    # 10,000 events that may wait for the program, all before its next turn,
    # must not push out the release that follows them: the drag ends.
    a = page.viewport(60, 80)
    page.mouse("mouseMoved", *a)
    page.mouse("mousePressed", *a, "left", 1)
    page.wait_frames()
    page.js("""const c = document.getElementById("screen");
        const at = (i, buttons) => ({clientX: arguments[0] + i % 200, clientY: arguments[1],
                                     isPrimary: true, pointerId: 1, buttons, bubbles: true});
        for (let i = 0; i < 30000; i++)
          c.dispatchEvent(new PointerEvent("pointermove", {...at(i, 1), button: -1}));
        c.dispatchEvent(new PointerEvent("pointerup", {...at(0, 0), button: 0}));""", *a)
    page.mouse("mouseReleased", *a, "left", 0)
    page.wait_frames()
    assert differences(page.pixels(), reference_frame()) == [], "the drag did not end"
    assert page.exit_code() is None


# key, code, modifiers, whether the browser's own action is kept from it
KEYS = [
    ("F5", "F5", {}, False), ("F11", "F11", {}, False),
    ("r", "KeyR", {"ctrlKey": True}, False), ("c", "KeyC", {"metaKey": True}, False),
    (" ", "Space", {}, True), ("ArrowDown", "ArrowDown", {}, True),
    ("PageDown", "PageDown", {}, True), ("End", "End", {}, True), ("F1", "F1", {}, True),
    ("q", "KeyQ", {}, True),
]


def test_keys_left_to_the_browser_and_kept_from_it(page):
    kept = page.js("""const c = document.getElementById("screen");
        return arguments[0].map(([key, code, mods]) =>
          !c.dispatchEvent(new KeyboardEvent("keydown",
                                             {key, code, ...mods, bubbles: true, cancelable: true})));""",
                   [[k, c, m] for k, c, m, _ in KEYS])
    assert {k: v for (k, *_), v in zip(KEYS, kept)} == {k: want for k, _, _, want in KEYS}
    assert page.exit_code() is None


def test_assistive_technology_hears_the_drag_on_change(page):
    status = page.driver.find_element(By.ID, "status")
    assert status.get_attribute("role") == "status"
    assert status.value_of_css_property("display") != "none" and status.text == ""
    close = page.js("const r = document.getElementById('close').getBoundingClientRect();"
                    "return [r.width, r.height]")
    assert close[0] >= 24 and close[1] >= 24
    canvas = page.canvas()
    assert page.focused_id() == "screen"
    assert canvas.value_of_css_property("outline-style") != "none"
    assert float(canvas.value_of_css_property("outline-width")[:-2]) >= 1

    page.js("""window.dragChanges = 0;
        new MutationObserver(() => window.dragChanges++).observe(
            document.getElementById("drag"), {childList: true, characterData: true, subtree: true});""")
    a = page.viewport(60, 80)
    page.mouse("mouseMoved", *a)
    page.mouse("mousePressed", *a, "left", 1)
    for step in range(50):
        page.mouse("mouseMoved", a[0] + 2 * step, a[1] + step, "left", 1)
    page.wait_frames()
    drag = page.driver.find_element(By.ID, "drag")
    assert drag.get_attribute("aria-live") == "polite"
    assert "60, 80" in drag.text
    assert page.js("return window.dragChanges") <= 2
    page.js("document.getElementById('where').click()")  # the pointer stays put
    assert "from 60, 80 to 158, 129" in drag.text, drag.text
    page.mouse("mouseReleased", a[0] + 98, a[1] + 49, "left", 0)
    page_module.wait_for(lambda: "ended" in drag.text, what="the end of the drag told")


def test_a_short_viewport_starts_at_the_caption(launch, server):
    p = page_module.Page(launch("--window-size=800,213"), server)
    p.open()
    time.sleep(0.3)
    assert p.js("return window.scrollY") == 0
    assert p.focused_id() == "screen"


def test_a_slow_connection_shows_loading(launch, server):
    # WebDriver answers while the page is still loading.
    driver = launch(page_load_strategy="none")
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": False, "latency": 20, "downloadThroughput": 50 * 1024,
        "uploadThroughput": 50 * 1024})
    driver.get(server + "index.html")
    loading = page_module.wait_for(
        lambda: driver.execute_script(
            "const l = document.getElementById('loading');"
            "return l && l.offsetParent !== null ? l.textContent : ''"),
        what="the loading text", timeout=5)
    assert "Loading" in loading
    assert driver.execute_script("return window.skivora ? window.skivora.frames : 0") == 0
    driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})


LIVE_REGIONS = """
window.liveChanges = {};
for (const region of document.querySelectorAll("[aria-live], [role=status], [role=alert]")) {
  new MutationObserver(records => {
    window.liveChanges[region.id] = (window.liveChanges[region.id] || 0) + records.length;
  }).observe(region, {childList: true, characterData: true, subtree: true});
}
"""


def test_a_drag_is_told_once_not_every_frame(page):
    # The lens shown, a row of a line selected: what it says of the row is
    # said once, when selected.
    page.js("skivoraLens.show(true); skivoraLens.replay(40, 60, 300, 200)")
    page_module.wait_for(lambda: page.js("return skivoraLens.calls().length") == 261,
                         what="the replayed line")
    row = page_module.wait_for(lambda: page.js(
        "return document.querySelector('#lens-steps-body tr[aria-rowindex]')"), what="the rows")
    # A click of its own at the row: WebDriver's may scroll it under the
    # table's sticky header first.
    x, y = page.js("arguments[0].scrollIntoView({block: 'center'});"
                   "const r = arguments[0].getBoundingClientRect();"
                   "return [r.left + r.width / 2, r.top + r.height / 2]", row)
    page.mouse("mouseMoved", x, y)
    page.mouse("mousePressed", x, y, "left", 1)
    page.mouse("mouseReleased", x, y, "left", 0)
    page_module.wait_for(lambda: page.driver.find_element(By.ID, "lens-said")
                         .get_attribute("textContent").startswith("k = 0"),
                         what="the selection told")
    page.js("Module.skivoraHost.unpin(); window.scrollTo(0, 0)")
    page.wait_frames()
    page.js(LIVE_REGIONS)
    a = page.viewport(60, 80)
    page.mouse("mouseMoved", *a)
    page.mouse("mousePressed", *a, "left", 1)
    end = time.monotonic() + 2
    step = 0
    while time.monotonic() < end:
        step += 1
        page.mouse("mouseMoved", a[0] + step % 200, a[1] + step % 150, "left", 1)
        time.sleep(0.02)
    changes = page.js("return window.liveChanges")
    page.mouse("mouseReleased", a[0], a[1], "left", 0)
    assert step > 20
    # The start of the drag, with its anchor; nothing for the frames.
    assert changes == {"drag": 1}, changes


# Each focus stop as Tab reaches it (inside the lens's shadow root too),
# with its outline then; `window.stops` keeps the elements.
FOCUS_STOP = """
let e = document.activeElement;
while (e && e.shadowRoot && e.shadowRoot.activeElement) e = e.shadowRoot.activeElement;
if (!e || e === document.body) return null;
window.stops = window.stops || [];
if (window.stops.includes(e)) return "again";
window.stops.push(e);
const s = getComputedStyle(e);
return [e.id || e.getAttribute("aria-label") || e.textContent.trim().slice(0, 20),
        e.getAttribute("aria-pressed"), s.outlineStyle, parseFloat(s.outlineWidth), s.outlineColor];
"""
UNFOCUSED = """
document.activeElement.blur();
return window.stops.map(e => {
  const s = getComputedStyle(e);
  return [s.outlineStyle, parseFloat(s.outlineWidth), s.outlineColor];
});
"""


def test_every_control_shows_its_focus_pressed_or_not(page):
    page.js("skivoraLens.show(true); skivoraLens.replay(40, 60, 300, 200)")
    page_module.wait_for(lambda: page.js("return skivoraLens.calls().length") == 261,
                         what="the replayed line")
    page.js("skivoraLens.freeze(true); document.activeElement.blur(); window.scrollTo(0, 0)")
    stops = []
    for _ in range(80):
        page.keys(Keys.TAB)
        stop = page.js(FOCUS_STOP)
        if stop == "again":
            break
        if stop is not None:
            stops.append(stop)
    unfocused = page.js(UNFOCUSED)
    names = [s[0] for s in stops]
    for needed in ("menu-icon", "close", "screen", "1\u00d7", "lens-follow", "lens-freeze",
                   "lens-view", "lens-x1", "lens-link"):
        assert any(needed == n or needed in n for n in names), f"Tab never reached {needed}"
    assert any(s[1] == "true" for s in stops), "no pressed button among the stops"
    wrong = [f"{s[0]} (pressed {s[1]}): {s[2:]} focused, {u} not"
             for s, u in zip(stops, unfocused)
             if s[2] == "none" or s[3] < 2 or tuple(s[2:]) == tuple(u)]
    assert wrong == []
