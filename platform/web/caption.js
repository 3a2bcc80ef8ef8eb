// The window's caption and frame: a click there keeps the keys going to the
// window, as a click on a Windows title bar does. Other parts of the caption
// (a window menu) add themselves with skivoraCaption.add(module), where
// module.pointerdown(e) may take a press first by returning true.
"use strict";

(function () {
  var frame = document.getElementById("window");
  var canvas = document.getElementById("screen");
  var close = document.getElementById("close");
  var modules = [];

  frame.addEventListener("pointerdown", function (e) {
    if (e.target === canvas) return;
    for (var i = 0; i < modules.length; i++) {
      if (modules[i].pointerdown && modules[i].pointerdown(e)) return;
    }
    // The close box is a button: it still takes its click, and the keys
    // stay with the window (the program ends on it anyway).
    e.preventDefault();
    canvas.focus({preventScroll: true});
  });

  // The caption is not a text to select.
  frame.addEventListener("mousedown", function (e) {
    if (e.target !== canvas && e.target !== close) e.preventDefault();
  });

  window.skivoraCaption = {
    add: function (module) { modules.push(module); }
  };
})();
