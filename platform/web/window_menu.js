// The window menu on the page's caption, as Windows draws the system menu:
// an icon at the caption's left opens it; the program's port runs it and says
// here what to show (web_host.cpp calls show()); a click on the icon, an item
// or beside the menu goes back to the program. The menu's modal loop reads
// the keys from the window, as on Windows, while assistive technology needs
// the focus on the lit item: so the lit item (or the menu, with none lit)
// takes the focus and hands every key it gets to the canvas, where the loop
// reads it. Enter or Space on the icon (a button) play Alt+Space to the
// window, the keyboard's way into the menu.
"use strict";

(function () {
  var frame = document.getElementById("window");
  var caption = document.getElementById("caption");
  var canvas = document.getElementById("screen");

  var icon = document.createElement("button");
  icon.type = "button";
  icon.id = "menu-icon";
  icon.title = "Window menu (Alt+Space)";
  icon.setAttribute("aria-label", "Window menu");
  icon.setAttribute("aria-haspopup", "menu");
  icon.setAttribute("aria-expanded", "false");
  icon.setAttribute("aria-controls", "window-menu");
  var picture = document.createElement("img");
  picture.src = "skivora.svg";
  picture.alt = "";
  icon.appendChild(picture);
  caption.insertBefore(icon, caption.firstChild);

  var menu = document.createElement("div");
  menu.id = "window-menu";
  menu.setAttribute("role", "menu");
  menu.setAttribute("aria-label", "Window menu");
  menu.tabIndex = -1;
  menu.hidden = true;
  frame.appendChild(menu);

  var shown = "";  // the items as last built

  function program() {
    var host = window.skivoraHost;
    return host && host.open && host.run ? host.run : null;
  }

  // "&Close" as the label with its letter underlined, as Windows shows it.
  function label(text) {
    var span = document.createElement("span");
    span.className = "label";
    var at = text.indexOf("&");
    if (at < 0 || at + 1 >= text.length) {
      span.textContent = text;
      return span;
    }
    span.appendChild(document.createTextNode(text.slice(0, at)));
    var letter = document.createElement("u");
    letter.textContent = text.charAt(at + 1);
    span.appendChild(letter);
    span.appendChild(document.createTextNode(text.slice(at + 2)));
    return span;
  }

  // items: one a line, "command|label|shortcut|greyed|default".
  function build(items) {
    if (items === shown) return;
    shown = items;
    menu.textContent = "";
    items.split("\n").forEach(function (line) {
      if (!line) return;
      var f = line.split("|");
      var command = Number(f[0]);
      if (command === 0) {
        var rule = document.createElement("div");
        rule.setAttribute("role", "separator");
        menu.appendChild(rule);
        return;
      }
      var item = document.createElement("div");
      item.setAttribute("role", "menuitem");
      item.tabIndex = -1;
      item.setAttribute("data-command", String(command));
      if (f[3] === "1") item.setAttribute("aria-disabled", "true");
      if (f[4] === "1") item.className = "default";
      item.appendChild(label(f[1]));
      var keys = document.createElement("span");
      keys.className = "shortcut";
      keys.textContent = f[2];
      item.appendChild(keys);
      if (f[2]) item.setAttribute("aria-keyshortcuts", f[2]);
      menu.appendChild(item);
    });
  }

  function place() {
    var f = frame.getBoundingClientRect();
    var c = caption.getBoundingClientRect();
    menu.style.left = (c.left - f.left) + "px";
    menu.style.top = (c.bottom - f.top) + "px";
  }

  // Where the focus goes with the menu: to the lit item, to the menu when
  // none is lit, back to the window when it closes.
  function focusFor(open, lit) {
    var entries = menu.children;
    var target = !open ? null : lit >= 0 && lit < entries.length ? entries[lit] : menu;
    if (target) {
      if (document.activeElement !== target) target.focus({preventScroll: true});
    } else if (menu.contains(document.activeElement)) {
      canvas.focus({preventScroll: true});
    }
  }

  window.skivoraWindowMenu = {
    // open: the popup is on screen; lit: the index of the lit item or -1.
    show: function (open, lit, items) {
      build(items);
      var entries = menu.children;
      for (var i = 0; i < entries.length; i++) {
        entries[i].classList.toggle("lit", i === lit);
      }
      if (open) place();
      menu.hidden = !open;
      icon.setAttribute("aria-expanded", open ? "true" : "false");
      focusFor(open, lit);
    }
  };

  // A key as the window would have had it: the program's loop reads it
  // there, and whether the browser's action is kept is the window's say.
  function toWindow(e) {
    var copy = new KeyboardEvent(e.type, {
      key: e.key, code: e.code, location: e.location, repeat: e.repeat,
      shiftKey: e.shiftKey, ctrlKey: e.ctrlKey, altKey: e.altKey, metaKey: e.metaKey,
      bubbles: true, cancelable: true
    });
    canvas.dispatchEvent(copy);
    return copy.defaultPrevented;
  }

  ["keydown", "keyup"].forEach(function (type) {
    menu.addEventListener(type, function (e) {
      if (!program()) return;
      e.stopPropagation();
      if (toWindow(e)) e.preventDefault();
    });
  });

  // The focus leaving the menu for elsewhere on the page (Tab, a click)
  // closes it, as a click beside it does.
  menu.addEventListener("focusout", function (e) {
    var run = program();
    var to = e.relatedTarget;
    if (!run || menu.hidden || !to || menu.contains(to) || to === canvas) return;
    run["_skv_menu_item"](0);
  });

  // Alt+Space, as the keyboard opens the menu on Windows: Alt down, Space
  // down and up, Alt up, to the window.
  function openByKeyboard() {
    if (!program()) return;
    canvas.focus({preventScroll: true});
    var alt = {key: "Alt", code: "AltLeft", location: 1};
    var space = {key: " ", code: "Space", location: 0};
    [["keydown", alt, true], ["keydown", space, true], ["keyup", space, true],
     ["keyup", alt, false]].forEach(function (step) {
      toWindow({type: step[0], key: step[1].key, code: step[1].code, location: step[1].location,
                repeat: false, shiftKey: false, ctrlKey: false, altKey: step[2], metaKey: false});
    });
  }

  // Enter and Space on the icon click it with no press before (a pointer's
  // click comes after its press, which opened the menu already).
  var pressed = false;
  icon.addEventListener("click", function (e) {
    if (pressed) {
      pressed = false;
      return;
    }
    e.preventDefault();
    openByKeyboard();
  });
  icon.addEventListener("keydown", function (e) {
    if (e.key === " " && e.altKey && !e.ctrlKey && !e.metaKey) {
      e.preventDefault();
      openByKeyboard();
    }
  });

  function itemCommand(target) {
    var item = target.closest ? target.closest("[role=menuitem]") : null;
    return item && menu.contains(item) ? Number(item.getAttribute("data-command")) : null;
  }

  // Presses on the window's frame come here first (caption.js).
  window.skivoraCaption.add({
    pointerdown: function (e) {
      var run = program();
      if (!run || !e.isPrimary || e.button !== 0) return false;
      if (icon.contains(e.target)) {
        e.preventDefault();
        pressed = true;
        var p = window.skivoraHost.programPoint(e.clientX, e.clientY);
        run["_skv_window_menu"](p[0], p[1]);
        canvas.focus({preventScroll: true});
        return true;
      }
      if (menu.hidden) return false;
      if (menu.contains(e.target)) {
        // Keep the keys with the window, as the menu's own loop reads them.
        e.preventDefault();
        var command = itemCommand(e.target);
        if (command !== null) run["_skv_menu_item"](command);
        canvas.focus({preventScroll: true});
        return true;
      }
      // Elsewhere on the caption: the menu closes, and the press goes on.
      run["_skv_menu_item"](0);
      return false;
    }
  });

  // A press beside the window closes the menu too (one on the canvas reaches
  // the program, whose menu loop closes it).
  document.addEventListener("pointerdown", function (e) {
    var run = program();
    if (run && !menu.hidden && !frame.contains(e.target)) run["_skv_menu_item"](0);
  }, true);
})();
