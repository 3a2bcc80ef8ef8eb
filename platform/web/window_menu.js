// The window menu on the page's caption, as Windows draws the system menu:
// an icon at the caption's left opens it; the program's port runs it (the
// keys go to the window as they do on Windows, where the menu's modal loop
// reads them) and says here what to show. web_host.cpp calls show(); a click
// on the icon, an item or beside the menu goes back to the program.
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
  var picture = document.createElement("img");
  picture.src = "skivora.svg";
  picture.alt = "";
  icon.appendChild(picture);
  caption.insertBefore(icon, caption.firstChild);

  var menu = document.createElement("div");
  menu.id = "window-menu";
  menu.setAttribute("role", "menu");
  menu.setAttribute("aria-label", "Window menu");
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
    }
  };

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
