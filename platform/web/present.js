// The page laid out for the screen in use, for a class (Present, or the key
// P): the heading and a one-line summary on top, the window below them at
// the largest whole scale that fits beside the lens, the lens as large as
// the rest allows with its steps under it and its rule and table beside it,
// all in view; the rest of the text below. page.css and lens.css place the
// parts (body.presenting); this says how large the window and the lens are.
"use strict";

(function () {
  var layout = window.skivora.layout;
  var lens = window.skivoraLens;
  var button = document.getElementById("present");
  var stage = document.getElementById("stage");
  var canvas = document.getElementById("screen");
  var box = document.getElementById("lens-box");
  var frame = document.getElementById("window");
  var stepsBox = document.getElementById("lens-steps-box");
  var STORE = "skivora.present";
  var GAP = 16;              // CSS pixels between the columns (page.css, lens.css)
  var LENS_MIN = 320;        // the lens's picture beside the window, at least
  var WORDS_MIN = 260;       // its texts and table beside the picture, at least
  var WINDOW_MIN = 400;      // the window at one CSS pixel a pixel, frame included
  var TABLE_MIN = 160;
  var LENS_SMALLEST = 200;
  var STACKED_MAX = 480;     // the lens below the window, on a narrow screen
  var presenting = false;
  var before = "1";          // the size to go back to
  var cap = Infinity;        // a scale found too large for the page's height
  var capFor = "";           // at this size of the page

  function padding() {
    var s = getComputedStyle(document.body);
    return {left: parseFloat(s.paddingLeft), right: parseFloat(s.paddingRight),
            bottom: parseFloat(s.paddingBottom)};
  }

  // Top of an element's box from the top of the page, in CSS pixels.
  function top(element) {
    return element.getBoundingClientRect().top + window.scrollY;
  }

  // The lens beside the window, or (a narrow screen) below it.
  function beside() {
    var pad = padding();
    var width = document.documentElement.clientWidth - pad.left - pad.right;
    return !lens.shown || width >= WINDOW_MIN + GAP + LENS_MIN + GAP + WORDS_MIN;
  }

  // Room for the canvas: the page's width less the window's frame and the
  // lens beside it, its height less the heading above and the controls
  // below the window.
  layout.room = function () {
    var pad = padding();
    var side = beside();
    document.body.classList.toggle("stacked", !side);
    var width = document.documentElement.clientWidth - pad.left - pad.right;
    var c = canvas.getBoundingClientRect(), s = stage.getBoundingClientRect();
    var frameWidth = frame.offsetWidth - c.width;
    var above = c.top - s.top, below = s.bottom - c.bottom;
    var lensWidth = side && lens.shown ? GAP + LENS_MIN + GAP + WORDS_MIN : 0;
    var roomWidth = width - frameWidth - lensWidth;
    var roomHeight = window.innerHeight - pad.bottom - top(stage) - above - below;
    var dpr = window.devicePixelRatio || 1;
    var size = width + " " + window.innerHeight + " " + dpr;
    if (size !== capFor) {
      cap = Infinity;
      capFor = size;
    }
    var most = (cap + 0.5) / dpr;
    return [Math.min(roomWidth, most * canvas.width), Math.min(roomHeight, most * canvas.height)];
  };

  // The lens's picture: as large as the height left above its step and
  // error bars and the width left beside its texts allow, in whole device
  // pixels (twice: the bars wrap less as it grows).
  function sizeLens() {
    var pad = padding();
    var dpr = window.devicePixelRatio || 1;
    var side = beside();
    var bars = document.getElementById("lens-errors");
    for (var i = 0; i < 2; i++) {
      var b = box.getBoundingClientRect();
      var under = bars.getBoundingClientRect().bottom - b.bottom + 4;
      var height = window.innerHeight - pad.bottom - top(box) - under;
      var width = document.documentElement.clientWidth - pad.right - (b.left + window.scrollX) -
          (side ? GAP + WORDS_MIN : 0);
      var css = side ? Math.min(width, height) : Math.min(width, STACKED_MAX);
      lens.setSide(Math.floor(Math.max(LENS_SMALLEST, css) * dpr) / dpr);
    }
    var table = window.innerHeight - pad.bottom - top(stepsBox) - 4;
    stepsBox.style.maxHeight = Math.max(TABLE_MIN, Math.floor(table)) + "px";
  }

  var refitting = false;
  layout.fitted = function () {
    if (!presenting || document.fullscreenElement || refitting) return;
    // The controls under the window wrap less as it grows: where the scale
    // chosen leaves the page too tall after all, one less.
    var pad = padding();
    var k = Math.round(canvas.getBoundingClientRect().width * (window.devicePixelRatio || 1) /
                       canvas.width);
    if (stage.getBoundingClientRect().bottom > window.innerHeight - pad.bottom + 0.5 && k > 1) {
      cap = k - 1;
      refitting = true;
      layout.fit();
      refitting = false;
    }
    if (lens.shown) sizeLens();
  };

  function setPresenting(on, remember) {
    if (on === presenting) return;
    presenting = on;
    cap = Infinity;
    document.body.classList.toggle("presenting", on);
    button.setAttribute("aria-pressed", on ? "true" : "false");
    if (on) {
      if (layout.choice !== "present") before = layout.choice;
      if (!lens.shown) lens.show(true);
      window.scrollTo(0, 0);
      layout.choose("present");
    } else {
      document.body.classList.remove("stacked");
      stepsBox.style.maxHeight = "";
      lens.setSide(0);
      if (layout.choice === "present") layout.choose(before);
    }
    if (remember) {
      try {
        localStorage.setItem(STORE, on ? "on" : "off");
      } catch (e) {
        // No storage here: the choice lasts the visit.
      }
    }
  }

  button.addEventListener("click", function () { setPresenting(!presenting, true); });
  // Another size chosen, or the lens shown or hidden: laid out again.
  Array.prototype.forEach.call(document.querySelectorAll("[data-size]"), function (b) {
    b.addEventListener("click", function () { setPresenting(false, true); });
  });
  document.getElementById("lens-toggle").addEventListener("click", function () {
    if (presenting) {
      cap = Infinity;
      layout.fit();
    }
  });
  document.addEventListener("keydown", function (e) {
    if (e.repeat || !window.skivora.pageKey(e) || (e.key !== "p" && e.key !== "P")) return;
    setPresenting(!presenting, true);
  });

  var remembered = null;
  try {
    remembered = localStorage.getItem(STORE);
  } catch (e) {
    // As above.
  }
  if (remembered === "on") setPresenting(true, false);

  window.skivora.present = function (on) { setPresenting(on, true); };
})();
