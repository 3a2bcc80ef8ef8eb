"""The Skivora page as a test drives it: input through WebDriver actions at
client coordinates, the canvas read back with getImageData."""

import base64
import io
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By

WIDTH, HEIGHT = 394, 375

READ_CANVAS = """
const c = document.getElementById("screen");
const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
const rgb = new Uint8Array(c.width * c.height * 3);
for (let i = 0, j = 0; i < d.length; i += 4) {
  rgb[j++] = d[i]; rgb[j++] = d[i + 1]; rgb[j++] = d[i + 2];
}
let s = "";
for (let i = 0; i < rgb.length; i += 8192) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 8192));
return [c.width, c.height, btoa(s)];
"""


def focus_the_page(driver):
    """The page has the system's focus, as in a browser window in front: a
    headless Chromium gives it or not by version (Debian 12's first one
    does not), and with it go :focus, focus rings and the keys."""
    driver.execute_cdp_cmd("Emulation.setFocusEmulationEnabled", {"enabled": True})


def wait_for(condition, timeout=10.0, what="condition"):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


class Page:
    def __init__(self, driver, url):
        self.driver = driver
        self.url = url

    def open(self, url=None):
        self.driver.get(url or self.url + "index.html")
        self.wait_running()

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def frames(self):
        return self.js("return window.skivora ? window.skivora.frames : 0")

    def wait_running(self, frames=3):
        wait_for(lambda: self.frames() >= frames, what="the program's first frames")

    def exit_code(self):
        return self.js("return window.skivora.exitCode")

    def status(self):
        return self.driver.find_element(By.ID, "status").text

    def wait_ended(self, timeout=5.0):
        wait_for(lambda: self.exit_code() is not None, timeout, "the program to end")
        return self.exit_code(), self.status()

    def canvas(self):
        return self.driver.find_element(By.ID, "screen")

    def pixels(self):
        width, height, data = self.js(READ_CANVAS)
        raw = base64.b64decode(data)
        return [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
                for y in range(height)]

    def wait_frames(self, count=5):
        start = self.frames()
        wait_for(lambda: self.frames() >= start + count, what=f"{count} more frames")

    def viewport(self, x, y):
        """The viewport point of client point (x, y), at 1x."""
        left, top = self.js("const r = document.getElementById('screen')"
                            ".getBoundingClientRect(); return [r.left, r.top];")
        assert left == int(left) and top == int(top), (left, top)
        return int(left) + x, int(top) + y

    def drag(self, x1, y1, x2, y2):
        """Presses the left button at client (x1, y1) and moves, held, to
        (x2, y2), at 1x; returns once frames of the drag have been drawn."""
        a, b = self.viewport(x1, y1), self.viewport(x2, y2)
        self.mouse("mouseMoved", *a)
        self.mouse("mousePressed", *a, "left", 1)
        self.wait_frames(2)
        self.mouse("mouseMoved", *b, "left", 1)
        self.wait_frames()

    def canvas_box(self):
        """Left, top and width of the canvas in CSS pixels, its width in its
        own pixels, and the device pixel ratio."""
        return self.js("const c = document.getElementById('screen');"
                       "const r = c.getBoundingClientRect();"
                       "return [r.left, r.top, r.width, c.width, window.devicePixelRatio];")

    def chain(self):
        """Actions performed in one go: ChromeDriver keeps a pointer capture
        only within one chain."""
        return Chain(self)

    def focused_id(self):
        return self.js("return document.activeElement && document.activeElement.id")

    def keys(self, *keys):
        actions = ActionChains(self.driver)
        for key in keys:
            actions.send_keys(key)
        actions.perform()


    # --- input and pictures in device pixels, through the DevTools protocol

    def cdp(self, command, **params):
        return self.driver.execute_cdp_cmd(command, params)

    def mouse(self, kind, x, y, button="none", buttons=0):
        """A mouse event at viewport CSS point (x, y), fractions allowed:
        kind mouseMoved, mousePressed or mouseReleased; buttons the DOM
        bits held after it (1 left, 2 right, 4 middle)."""
        self.cdp("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button,
                 buttons=buttons, clickCount=1 if kind != "mouseMoved" else 0)

    def touch(self, kind, points):
        """touchStart, touchMove, touchEnd or touchCancel with points
        [(x, y, id)] in viewport CSS pixels."""
        self.cdp("Input.dispatchTouchEvent", type=kind,
                 touchPoints=[{"x": x, "y": y, "id": i} for x, y, i in points])

    def accessible(self, selector):
        """What assistive technology is told of the element `selector`
        names: its role, its name and its states ({"focused": True, ...})."""
        document = self.cdp("DOM.getDocument", depth=0)["root"]["nodeId"]
        node = self.cdp("DOM.querySelector", nodeId=document, selector=selector)["nodeId"]
        assert node, f"no element {selector}"
        ax = self.cdp("Accessibility.getPartialAXTree", nodeId=node,
                      fetchRelatives=False)["nodes"][0]
        states = {p["name"]: p["value"].get("value") for p in ax.get("properties", [])}
        return ax["role"]["value"], ax.get("name", {}).get("value"), states

    def screenshot(self):
        """The viewport as the screen shows it, one pixel a device pixel (PIL)."""
        from PIL import Image
        shot = self.cdp("Page.captureScreenshot", format="png", fromSurface=True)
        return Image.open(io.BytesIO(base64.b64decode(shot["data"]))).convert("RGB")


class Chain:
    def __init__(self, page):
        self.page = page
        self.builder = ActionBuilder(page.driver)

    def move(self, x, y):
        vx, vy = self.page.viewport(x, y)
        self.builder.pointer_action.move_to_location(vx, vy)
        return self

    def move_viewport(self, vx, vy):
        self.builder.pointer_action.move_to_location(vx, vy)
        return self

    def press(self):
        self.builder.pointer_action.pointer_down()
        return self

    def release(self):
        self.builder.pointer_action.pointer_up()
        return self

    def pause(self, seconds=0.25):
        self.builder.pointer_action.pause(seconds)
        return self

    def perform(self):
        self.builder.perform()

