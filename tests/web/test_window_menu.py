"""The window menu on the page's caption, as Windows shows this window's
system menu: opened by Alt+Space or by a click on the caption's icon, with
Restore, Move, Size, Minimize and Maximize greyed and Close (Alt+F4) the
bold default. Its popup and then the menu itself each take an Esc, so
Alt+Space, Esc, Esc, Esc ends the program at the third Esc, as the Windows
build does under Wine (tests/win32_orders.h holds that sequence against the
real user32, and tests/desktop/test_keys.py the Windows build's ending)."""

import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page import wait_for

# Label, shortcut, greyed: Windows' items for a window with a caption and a
# close box only.
ITEMS = [("Restore", "", True), ("Move", "", True), ("Size", "", True),
         ("Minimize", "", True), ("Maximize", "", True), ("Close", "Alt+F4", False)]

MENU = """
const m = document.getElementById('window-menu');
if (!m || m.hidden) return null;
return Array.from(m.querySelectorAll('[role=menuitem]')).map(e => [
  e.querySelector('.label').textContent, e.querySelector('.shortcut').textContent,
  e.getAttribute('aria-disabled') === 'true', Number(getComputedStyle(e).fontWeight),
  e.classList.contains('lit')]);
"""


def menu(page):
    return page.js(MENU)


def alt_space(page):
    ActionChains(page.driver).key_down(Keys.ALT).send_keys(" ").key_up(Keys.ALT).perform()


def still_running(page, seconds=0.5):
    """No frame is drawn while the menu's loop runs (on Windows neither):
    judged by the program not having ended."""
    time.sleep(seconds)
    return page.exit_code() is None


def item(page, label):
    found = page.js("return Array.from(document.querySelectorAll('#window-menu [role=menuitem]'))"
                    ".find(e => e.querySelector('.label').textContent === arguments[0]) || null",
                    label)
    assert found is not None, f"no menu item {label}"
    return found


def test_alt_space_opens_the_menu_and_the_third_esc_ends_it(page):
    alt_space(page)
    items = wait_for(lambda: menu(page), what="the window menu")
    assert [tuple(i[:3]) for i in items] == ITEMS
    assert [i[3] >= 600 for i in items] == [False] * 5 + [True], "only Close is bold"
    assert [i[4] for i in items] == [True] + [False] * 5, "the keyboard lights the first item"
    page.keys(Keys.ESCAPE)
    wait_for(lambda: menu(page) is None, what="the first Esc to close the popup")
    assert still_running(page), "the first Esc went to the program"
    page.keys(Keys.ESCAPE)
    assert still_running(page), "the second Esc went to the program"
    page.keys(Keys.ESCAPE)
    code, _ = page.wait_ended()
    assert code == 0


def test_click_on_the_icon_opens_it_and_close_ends_the_program(page):
    ActionChains(page.driver).click(page.driver.find_element(By.ID, "menu-icon")).perform()
    items = wait_for(lambda: menu(page), what="the window menu")
    assert [i[4] for i in items] == [False] * 6, "the pointer lights no item"
    # A greyed item does nothing, and the menu stays.
    ActionChains(page.driver).click(item(page, "Minimize")).perform()
    assert still_running(page) and menu(page) is not None
    ActionChains(page.driver).click(item(page, "Close")).perform()
    code, _ = page.wait_ended()
    assert code == 0


def test_click_beside_the_menu_closes_it(page):
    ActionChains(page.driver).click(page.driver.find_element(By.ID, "menu-icon")).perform()
    wait_for(lambda: menu(page), what="the window menu")
    ActionChains(page.driver).click(page.driver.find_element(By.ID, "about")).perform()
    wait_for(lambda: menu(page) is None, what="the menu to close")
    page.canvas().click()
    # Closed: the next Esc is the program's.
    page.keys(Keys.ESCAPE)
    code, _ = page.wait_ended()
    assert code == 0


FOCUSED = """
const e = document.activeElement;
if (!e) return null;
const label = e.querySelector && e.querySelector('.label');
return [e.getAttribute('role'), label ? label.textContent : e.id, e.classList.contains('lit')];
"""


def focused(page):
    return page.js(FOCUSED)


def test_keys_alone_reach_the_menu_and_move_its_focus(page):
    # From the window back to the caption's icon, a button.
    for _ in range(2):
        ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT) \
            .perform()
    icon = page.driver.find_element(By.ID, "menu-icon")
    assert page.focused_id() == "menu-icon"
    assert icon.get_attribute("aria-haspopup") == "menu" and icon.accessible_name
    page.keys(Keys.ENTER)
    wait_for(lambda: menu(page), what="the window menu from Enter on its icon")
    assert icon.get_attribute("aria-expanded") == "true"
    assert page.js("return document.getElementById('window-menu').getAttribute('role')") == "menu"
    # The lit item has the focus, so a screen reader reads it, as it moves.
    assert wait_for(lambda: focused(page)[1] == "Restore" and focused(page),
                    what="the first item focused") == ["menuitem", "Restore", True]
    page.keys(Keys.ARROW_DOWN)
    assert wait_for(lambda: focused(page)[1] == "Move" and focused(page),
                    what="Move focused") == ["menuitem", "Move", True]
    role, name, states = page.accessible("#window-menu .lit")
    assert (role, name, states.get("focused"), states.get("disabled")) == \
        ("menuitem", "Move", True, True)
    page.keys(Keys.ARROW_UP, Keys.ARROW_UP)  # up past the top, round to Close
    assert wait_for(lambda: focused(page)[1] == "Close" and focused(page),
                    what="Close focused") == ["menuitem", "Close", True]
    # Esc: the popup closes, the focus is the window's again; the menu's loop
    # takes one more Esc, as on Windows.
    page.keys(Keys.ESCAPE)
    wait_for(lambda: menu(page) is None, what="the popup closed")
    assert page.focused_id() == "screen"
    assert icon.get_attribute("aria-expanded") == "false"
    assert still_running(page)
    page.keys(Keys.ESCAPE)
    assert still_running(page)
    # Space on the icon, then an item's letter: Close.
    page.driver.find_element(By.ID, "menu-icon").send_keys(Keys.SPACE)
    wait_for(lambda: menu(page), what="the window menu from Space on its icon")
    page.keys("c")
    code, _ = page.wait_ended()
    assert code == 0


def test_alt_space_on_the_icon_and_tab_out_of_the_menu(page):
    icon = page.driver.find_element(By.ID, "menu-icon")
    page.js("arguments[0].focus()", icon)
    ActionChains(page.driver).key_down(Keys.ALT).send_keys(" ").key_up(Keys.ALT).perform()
    wait_for(lambda: menu(page), what="the window menu from Alt+Space on its icon")
    assert wait_for(lambda: focused(page)[1] == "Restore" and focused(page),
                    what="the first item focused") == ["menuitem", "Restore", True]
    # Tab leaves the menu, which closes as on a click beside it; the keys
    # are the program's again.
    page.keys(Keys.TAB)
    wait_for(lambda: menu(page) is None, what="the menu closed by Tab")
    page.canvas().click()
    page.keys(Keys.ESCAPE)
    code, _ = page.wait_ended()
    assert code == 0
