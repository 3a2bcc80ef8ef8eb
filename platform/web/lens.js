// The lens beside the window: the last frame the canvas shows, magnified
// with a grid, the line's cells numbered in the order the program set them,
// the ideal segment over them (and, asked for, each call's distance from it
// and the pixels rounding to the nearest would choose), the list of the
// frame's SetPixel calls and the rule that placed each, a freeze, exports,
// and a line replayed to the program as input. Everything it shows comes
// from what the port saw: the canvas and the frame's SetPixel calls
// (pixel_log.cpp hands them over as window.skivoraLens.framePixels), never
// the program's variables. lens_ends.js adds the handles on the line's ends,
// lens_steps.js the steps through the calls; lens_rule.js is the rule.
"use strict";

(function () {
  var host = window.skivoraHost;
  var rule = window.skivoraRule;
  var screen = document.getElementById("screen");
  var section = document.getElementById("lens");
  var toggle = document.getElementById("lens-toggle");
  var box = document.getElementById("lens-box");
  var view = document.createElement("canvas");
  var marks = document.createElement("canvas");
  var zoomSelect = document.getElementById("lens-zoom");
  var followButton = document.getElementById("lens-follow");
  var freezeButton = document.getElementById("lens-freeze");
  var countText = document.getElementById("lens-count");
  var ruleText = document.getElementById("lens-rule");
  var said = document.getElementById("lens-said");
  var stepsBox = document.getElementById("lens-steps-box");
  var stepsTable = document.getElementById("lens-steps");
  var stepsBody = document.getElementById("lens-steps-body");
  var stepsNote = document.getElementById("lens-steps-note");
  var replayForm = document.getElementById("lens-replay");
  var linkOutput = document.getElementById("lens-link");
  var problem = document.getElementById("lens-problem");
  var errorButton = document.getElementById("lens-error-toggle");
  var compareButton = document.getElementById("lens-compare");
  var errorText = document.getElementById("lens-error");
  var ends = ["x1", "y1", "x2", "y2"].map(function (name) {
    return document.getElementById("lens-" + name);
  });

  var CSS_SIZE = 320;        // the lens's side in CSS pixels, unless presenting

  // The picture and, over it, the marks (the ideal segment, the numbers, the
  // selection), which leave the picture's cells exactly the frame's pixels.
  (function build() {
    var root = box.attachShadow({mode: "open"});
    view.id = "lens-view";
    view.tabIndex = 0;
    view.setAttribute("role", "img");
    view.setAttribute("aria-label", "The window's pixels magnified, each with a grid around " +
        "it; the line's pixels numbered in the order the program set them, the ideal line " +
        "drawn over them");
    marks.setAttribute("aria-hidden", "true");
    [view, marks].forEach(function (c) {
      c.width = c.height = CSS_SIZE;
      c.style.position = "absolute";
      c.style.left = c.style.top = "0";
      c.style.imageRendering = "pixelated";
      root.appendChild(c);
    });
    // The handles on the line's ends (light DOM buttons, lens_ends.js).
    root.appendChild(document.createElement("slot"));
    view.style.touchAction = "none";
    view.style.cursor = "grab";
    marks.style.pointerEvents = "none";
    view.addEventListener("focus", function () { view.style.outline = "2px solid #ffd400"; });
    view.addEventListener("blur", function () { view.style.outline = ""; });
    // What the lens shows is told in words beside it.
    var described = ["lens-count", "lens-keys"].map(function (id) {
      return document.getElementById(id);
    });
    if (view.ariaDescribedByElements !== undefined) view.ariaDescribedByElements = described;
  })();
  var LIST_EVERY_MS = 250;   // how often the live list and texts follow the frames
  var STORE = "skivora.lens";

  var lens = {
    recording: false,        // read by the program's build at every frame's end
    shown: false,
    incoming: null,          // the last presented frame's calls
    current: null,           // the calls of the frame the canvas shows
    frozen: null,            // {image, canvas, calls}: the held frame
    factor: 8,               // CSS pixels per program pixel, rounded to device pixels
    side: CSS_SIZE,          // the lens's side in CSS pixels
    error: false,            // each call's distance from the ideal line shown
    compare: false,          // the pixels rounding to the nearest would choose shown
    follow: true,
    origin: [0, 0],          // program point at the lens's top-left cell
    selected: -1,            // k of the selected call, -1 for none
    hovered: -1,             // k of the row or cell under the pointer
    listedAt: -Infinity,
    listed: null,            // the calls the list shows
    replaying: null,
    paints: 0,               // canvas paints while shown, and the lens's draws of them
    draws: 0
  };

  // --- the calls of a frame -------------------------------------------

  // `data` holds x, y, colour of each call; `total` may exceed what came
  // (the build keeps the first 65,536); `complete`: recorded for the whole
  // frame.
  lens.framePixels = function (data, total, complete) {
    if (!lens.recording) return;
    lens.incoming = {xyc: complete ? data.slice() : new Int32Array(0), total: total,
                     complete: complete};
    // A frame that changed nothing is not painted: while the lens has no
    // whole frame yet (just shown, the program idle), take it once the
    // present has run (the program has yielded by then), as the canvas
    // shows that frame already.
    if (complete && (!lens.current || !lens.current.complete) && !adopting) {
      adopting = true;
      Promise.resolve().then(function () {
        adopting = false;
        if (!lens.shown || host.paintPending || !lens.incoming) return;
        lens.current = lens.incoming;
        lens.incoming = null;
        if (!lens.frozen) refresh(true);
      }).catch(broken);
    }
  };
  var adopting = false;

  function count(calls) {
    return calls ? calls.xyc.length / 3 : 0;
  }

  // The line the calls drew, from its first and last call: ends, n and m.
  function lineOf(calls) {
    var n = count(calls);
    if (n === 0 || calls.total !== n) return null;
    if (!calls.line) {
      var x = calls.xyc;
      calls.line = rule.line(x[0], x[1], x[(n - 1) * 3], x[(n - 1) * 3 + 1]);
    }
    return calls.line;
  }

  // The distance of call k's pixel from the ideal line along the shorter
  // direction, as a fraction of n: [numerator, n].
  function errorOf(line, calls, k) {
    var minorAt = calls.xyc[k * 3 + (line.xMajor ? 1 : 0)];
    var along = (minorAt - line.minorStart) * line.minorSign;
    return [Math.abs(along * line.n - k * line.m), line.n];
  }

  function shownCalls() {
    return lens.frozen ? lens.frozen.calls : lens.current;
  }

  function hex(colour) {
    // COLORREF 0x00BBGGRR as #rrggbb.
    var rgb = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
    return "#" + (0x1000000 + rgb).toString(16).slice(1);
  }

  // --- the magnified picture --------------------------------------------

  var sizedFor = "";

  // Whole device pixels, so each cell is exactly cell() of them.
  function sizeCanvases() {
    var dpr = window.devicePixelRatio || 1;
    if (dpr + " " + lens.side === sizedFor) return;
    sizedFor = dpr + " " + lens.side;
    var side = Math.round(lens.side * dpr);
    [view, marks].forEach(function (c) {
      c.width = side;
      c.height = side;
      c.style.width = c.style.height = (side / dpr) + "px";
    });
    box.style.width = box.style.height = (side / dpr) + "px";
    marked = null;           // a canvas sized again is blank
  }

  // Device pixels a cell takes: the magnification in CSS pixels, rounded
  // to whole device pixels, so a cell is as large on every screen.
  function cell() {
    return Math.max(1, Math.round(lens.factor * (window.devicePixelRatio || 1)));
  }

  function cellsAcross() {
    return Math.ceil(view.width / cell());
  }

  function centreOn(x, y) {
    var across = cellsAcross();
    lens.origin = [x - Math.floor(across / 2), y - Math.floor(across / 2)];
  }

  function drawCells(source) {
    var g = view.getContext("2d", {alpha: false});
    var f = cell();
    var across = cellsAcross();
    var ox = lens.origin[0], oy = lens.origin[1];
    g.imageSmoothingEnabled = false;
    var left = Math.max(ox, 0), top = Math.max(oy, 0);
    var right = Math.min(ox + across, source.width), bottom = Math.min(oy + across, source.height);
    // Beyond the client area: no program pixels there. Only that part is
    // filled, as the lens draws every frame of a drag.
    g.fillStyle = "#8c8c8c";
    if (right <= left || bottom <= top) {
      g.fillRect(0, 0, view.width, view.height);
      return;
    }
    var x0 = (left - ox) * f, y0 = (top - oy) * f;
    var x1 = (right - ox) * f, y1 = (bottom - oy) * f;
    if (y0 > 0) g.fillRect(0, 0, view.width, y0);
    if (y1 < view.height) g.fillRect(0, y1, view.width, view.height - y1);
    if (x0 > 0) g.fillRect(0, y0, x0, y1 - y0);
    if (x1 < view.width) g.fillRect(x1, y0, view.width - x1, y1 - y0);
    g.drawImage(source, left, top, right - left, bottom - top, x0, y0, x1 - x0, y1 - y0);
  }

  // A number is written no smaller than this, in CSS pixels, and squeezed
  // to no less than SQUEEZE of its width; where it cannot be, it is left out
  // (the table and the rule still say it).
  var NUMBER_MIN = 9;
  var SQUEEZE = 0.8;
  var NUMBERS_FROM = 12;     // CSS pixels a cell needs before it holds a number
  var ERROR_COLOUR = "#d40000";

  // The font (in device pixels) and width limit call k's number is written
  // with in a cell of f device pixels, or null where it would not be legible.
  function numberFont(g, label, f, dpr) {
    var room = f - 2 * Math.ceil(dpr);
    var base = Math.max(NUMBER_MIN, Math.floor(f / dpr * 0.55)) * dpr;
    g.font = "bold " + base + "px system-ui, sans-serif";
    var width = g.measureText(label).width;
    if (width <= room) return {size: base, width: undefined};
    var size = Math.floor(base * room / width);
    if (size >= NUMBER_MIN * dpr) return {size: size, width: undefined};
    var least = NUMBER_MIN * dpr;
    if (room >= width * least / base * SQUEEZE) return {size: least, width: room};
    return null;
  }

  function drawNumber(g, label, px, py, f, dpr) {
    var font = numberFont(g, label, f, dpr);
    if (!font) return;
    g.font = "bold " + font.size + "px system-ui, sans-serif";
    g.lineWidth = Math.max(2, Math.round(font.size / 4));
    g.strokeStyle = "#fff";
    g.strokeText(label, px, py, font.width);
    g.fillStyle = "#000";
    g.fillText(label, px, py, font.width);
  }

  function drawMarks(calls) {
    var g = marks.getContext("2d");
    var f = cell();
    var dpr = window.devicePixelRatio || 1;
    var ox = lens.origin[0], oy = lens.origin[1];
    var across = cellsAcross();
    g.clearRect(0, 0, marks.width, marks.height);
    g.setLineDash([]);
    // The grid on each cell's first row and column of device pixels.
    g.fillStyle = "#b4b4b4";
    for (var i = 0; i < across; i++) {
      g.fillRect(i * f, 0, 1, marks.height);
      g.fillRect(0, i * f, marks.width, 1);
    }
    var line = lineOf(calls);
    if (!line) return;
    var centre = function (v, o) { return (v - o + 0.5) * f; };
    var inView = function (x, y) {
      return x >= ox && y >= oy && x < ox + across && y < oy + across;
    };
    // The ideal segment, pixel centre to pixel centre.
    g.lineCap = "round";
    g.strokeStyle = "rgba(255, 255, 255, 0.85)";
    g.lineWidth = Math.max(3, f / 4);
    g.beginPath();
    g.moveTo(centre(line.x1, ox), centre(line.y1, oy));
    g.lineTo(centre(line.x2, ox), centre(line.y2, oy));
    g.stroke();
    g.strokeStyle = "#000";
    g.lineWidth = Math.max(1, f / 10);
    g.stroke();
    var xyc = calls.xyc;
    var n = count(calls);
    // Asked for: where rounding to the nearest would put a pixel instead,
    // dashed (the page's comparison: the program draws none of them).
    if (lens.compare) {
      g.setLineDash([Math.max(2, f / 5), Math.max(2, f / 6)]);
      g.strokeStyle = "#ff7b00";
      g.lineWidth = Math.max(2, Math.round(f / 8));
      // The rule's own calls whose column (or row) is in view.
      var majorOrigin = line.xMajor ? ox : oy;
      var a = (majorOrigin - line.majorStart) * line.majorSign;
      var b = (majorOrigin + across - 1 - line.majorStart) * line.majorSign;
      for (var j = Math.max(0, Math.min(a, b)); j <= Math.min(line.n, Math.max(a, b)); j++) {
        var c = rule.at(line, j);
        if (c.nearest[0] === c.pixel[0] && c.nearest[1] === c.pixel[1]) continue;
        if (!inView(c.nearest[0], c.nearest[1])) continue;
        var inset = g.lineWidth / 2 + 1;
        g.strokeRect((c.nearest[0] - ox) * f + inset, (c.nearest[1] - oy) * f + inset,
                     f - 2 * inset, f - 2 * inset);
      }
      g.setLineDash([]);
    }
    // Asked for: each call's distance from the ideal line, from its pixel's
    // centre to the ideal line along the shorter direction, with a dot there.
    if (lens.error) {
      var width = Math.max(1, Math.round(f / 10));
      for (var e = 0; e < n; e++) {
        var ex = xyc[e * 3], ey = xyc[e * 3 + 1];
        if (!inView(ex, ey)) continue;
        var ideal = rule.at(line, e).ideal;
        var ix = centre(ideal[0], ox), iy = centre(ideal[1], oy);
        g.beginPath();
        g.moveTo(centre(ex, ox), centre(ey, oy));
        g.lineTo(ix, iy);
        g.lineWidth = width + 2;
        g.strokeStyle = "#fff";
        g.stroke();
        g.lineWidth = width;
        g.strokeStyle = ERROR_COLOUR;
        g.stroke();
        g.beginPath();
        g.arc(ix, iy, Math.max(1.5, f / 7), 0, 2 * Math.PI);
        g.fillStyle = ERROR_COLOUR;
        g.fill();
      }
    }
    // The selected and pointed-at cells, and the numbers where a cell is
    // large enough to hold one legibly.
    var numbers = f / dpr >= NUMBERS_FROM;
    g.textAlign = "center";
    g.textBaseline = "middle";
    for (var k = 0; k < n; k++) {
      var cx = xyc[k * 3] - ox, cy = xyc[k * 3 + 1] - oy;
      if (cx < 0 || cy < 0 || cx >= across || cy >= across) continue;
      if (k === lens.selected || k === lens.hovered) {
        g.strokeStyle = k === lens.selected ? "#ff0090" : "#0090ff";
        g.lineWidth = Math.max(2, f / 8);
        g.strokeRect(cx * f + 1.5, cy * f + 1.5, f - 2, f - 2);
      }
      if (numbers) drawNumber(g, String(k), (cx + 0.5) * f, (cy + 0.5) * f, f, dpr);
    }
  }

  function frameSource() {
    return lens.frozen ? lens.frozen.canvas : screen;
  }

  var drawnListeners = [];
  var marked = null;         // what the marks show: {key, calls}

  // Whether two frames set the same pixels in the same order (their colours
  // may differ: a drag redraws its line in a new one every frame).
  function samePixels(a, b) {
    if (a === b) return true;
    if (!a || !b || a.total !== b.total || a.complete !== b.complete ||
        a.xyc.length !== b.xyc.length) {
      return false;
    }
    for (var i = 0; i < a.xyc.length; i += 3) {
      if (a.xyc[i] !== b.xyc[i] || a.xyc[i + 1] !== b.xyc[i + 1]) return false;
    }
    return true;
  }

  function draw() {
    var calls = shownCalls();
    if (lens.follow) {
      var line = lineOf(calls);
      if (line) centreOn(line.x2, line.y2);
    }
    drawCells(frameSource());
    // The marks only when what they show changed: a frame that redraws the
    // same line leaves that canvas as it is.
    var key = [lens.origin[0], lens.origin[1], cell(), marks.width, lens.selected, lens.hovered,
               lens.error, lens.compare].join(" ");
    if (!marked || marked.key !== key || !samePixels(marked.calls, calls)) {
      drawMarks(calls);
      marked = {key: key, calls: calls};
    }
    for (var i = 0; i < drawnListeners.length; i++) drawnListeners[i]();
  }

  // --- the texts and the step list ------------------------------------

  function describeLine(line, calls) {
    if (!calls || !calls.complete) return "Waiting for a frame recorded from its start.";
    if (count(calls) === 0) return "No line in this frame: press and hold the left button " +
        "in the window and move, or replay a line below.";
    if (!line) return "This frame made " + calls.total + " SetPixel calls; the first " +
        count(calls) + " are listed.";
    return "Line from (" + line.x1 + ", " + line.y1 + ") to (" + line.x2 + ", " + line.y2 +
        "): n + 1 = max(|\u0394x|, |\u0394y|) + 1 = max(" + Math.abs(line.dx) + ", " +
        Math.abs(line.dy) + ") + 1 = " + (line.n + 1) + " pixel" + (line.n === 0 ? "" : "s") +
        "; the frame made " +
        calls.total + " SetPixel call" + (calls.total === 1 ? "" : "s") + ".";
  }

  // The rule that places call k, written out with this line's numbers (and,
  // with the error shown, how far its pixel is from the ideal line).
  function ruleFor(line, calls, k) {
    if (!line || k < 0 || k >= count(calls)) return "";
    var text = rule.ruleText(line, k, calls.xyc[k * 3], calls.xyc[k * 3 + 1]);
    if (lens.error && line.n > 0) text += " " + rule.errorText(line, k);
    return text;
  }

  function showRule() {
    var calls = shownCalls();
    var k = lens.hovered >= 0 ? lens.hovered : lens.selected;
    var text = ruleFor(lineOf(calls), calls, k);
    if (!text) text = "Point at a row of the list or a numbered cell, or select one, to see " +
        "the rule that placed it.";
    if (ruleText.textContent !== text) ruleText.textContent = text;
  }

  // A screen reader hears the selected call's rule once, when it is
  // selected (and on Enter in the table), not as the frames go by.
  function announce() {
    var calls = shownCalls();
    var text = ruleFor(lineOf(calls), calls, lens.selected);
    if (!text && lens.selected >= 0) {
      text = "k = " + lens.selected + " is not a call of this frame.";
    }
    said.textContent = "";
    if (text) setTimeout(function () { said.textContent = text; }, 50);
  }

  // --- the table of calls: only the rows in its box are made ------------
  //
  // However long the line (up to the 65,536 calls of a line between the
  // farthest ends), the table holds the rows on show and a few beyond,
  // between two spacers as tall as the rows left out; a new line shows
  // where it enters the window, a selection shows its row. Printed, it
  // holds every row (or, past PRINT_ALL, the part in the window).

  var OVERSCAN = 6;
  var PRINT_ALL = 2000;
  var rowHeight = 20;        // CSS pixels, measured from a row once made
  var made = {first: 0, last: 0, calls: null};
  var printing = false;
  var shownAnchor = null;    // the line the table last went to: its anchor, where it enters

  function spacer() {
    var tr = document.createElement("tr");
    tr.className = "spacer";
    tr.setAttribute("aria-hidden", "true");
    tr.appendChild(document.createElement("td")).colSpan = 3;
    return tr;
  }
  var topSpacer = stepsBody.appendChild(spacer());
  var bottomSpacer = stepsBody.appendChild(spacer());

  function outside(calls, k) {
    var x = calls.xyc[k * 3], y = calls.xyc[k * 3 + 1];
    return x < 0 || y < 0 || x >= screen.width || y >= screen.height;
  }

  // The first and last k in the window, or null.
  function insideRange(calls) {
    if (calls.inside === undefined) {
      calls.inside = null;
      var n = count(calls);
      for (var k = 0; k < n; k++) {
        if (outside(calls, k)) continue;
        if (!calls.inside) calls.inside = [k, k];
        calls.inside[1] = k;
      }
    }
    return calls.inside;
  }

  // The rows' top edge and the header's height, in the box's content.
  function rowsTop() {
    return stepsBody.getBoundingClientRect().top - stepsBox.getBoundingClientRect().top +
        stepsBox.scrollTop;
  }

  function headHeight() {
    return stepsTable.tHead.getBoundingClientRect().height;
  }

  function clamp(v, low, high) {
    return Math.max(low, Math.min(high, v));
  }

  function rowsWanted(n) {
    if (printing) {
      var inside = n > PRINT_ALL && lens.listed ? insideRange(lens.listed) : null;
      return inside ? [inside[0], inside[1] + 1] : [0, Math.min(n, PRINT_ALL)];
    }
    var top = rowsTop();
    var first = Math.floor((stepsBox.scrollTop + headHeight() - top) / rowHeight);
    var last = Math.ceil((stepsBox.scrollTop + stepsBox.clientHeight - top) / rowHeight);
    return [clamp(first - OVERSCAN, 0, n), clamp(last + OVERSCAN, 0, n)];
  }

  function rowOf(k) {
    if (k < made.first || k >= made.last) return null;
    return stepsBody.rows[1 + k - made.first];
  }

  // k, x, y, and with the error shown its distance from the ideal line.
  function columns() {
    return lens.error ? 4 : 3;
  }

  function errorCell(calls, k) {
    var line = lineOf(calls);
    if (!line) return "\u2013";
    var e = errorOf(line, calls, k);
    return rule.errorCell(e[0], e[1]);
  }

  function fill(tr, k, calls) {
    var values = [k, calls.xyc[k * 3], calls.xyc[k * 3 + 1]];
    if (lens.error) values.push(errorCell(calls, k));
    tr.skvK = k;
    tr.setAttribute("aria-rowindex", String(k + 2));
    for (var i = 0; i < values.length; i++) {
      var cell = tr.cells[i];
      var text = String(values[i]);
      if (cell.textContent !== text) cell.textContent = text;
    }
    var away = outside(calls, k);
    if (tr.classList.contains("outside") !== away) tr.classList.toggle("outside");
    tr.setAttribute("aria-selected", k === lens.selected ? "true" : "false");
  }

  function renderRows() {
    var calls = lens.listed;
    var n = count(calls);
    var wanted = rowsWanted(n);
    var first = wanted[0], last = wanted[1];
    var hadFocus = stepsBody.contains(document.activeElement) &&
        document.activeElement !== stepsBody;
    var have = stepsBody.rows.length - 2;
    // The error shown or hidden since the rows were made: made again.
    if (have > 0 && stepsBody.rows[1].cells.length !== columns()) {
      for (; have > 0; have--) stepsBody.removeChild(bottomSpacer.previousSibling);
    }
    for (; have < last - first; have++) {
      var tr = document.createElement("tr");
      tr.tabIndex = -1;
      for (var c = 0; c < columns(); c++) tr.appendChild(document.createElement("td"));
      stepsBody.insertBefore(tr, bottomSpacer);
    }
    for (; have > last - first; have--) stepsBody.removeChild(bottomSpacer.previousSibling);
    made = {first: first, last: last, calls: calls};
    for (var k = first; k < last; k++) fill(stepsBody.rows[1 + k - first], k, calls);
    // One row in the tab order: the selected one, else the first made.
    var tabStop = rowOf(lens.selected) || (last > first ? stepsBody.rows[1] : null);
    for (var r = 1; r <= last - first; r++) {
      var row = stepsBody.rows[r];
      var index = row === tabStop ? 0 : -1;
      if (row.tabIndex !== index) row.tabIndex = index;
    }
    topSpacer.cells[0].colSpan = bottomSpacer.cells[0].colSpan = columns();
    topSpacer.style.height = first * rowHeight + "px";
    bottomSpacer.style.height = (n - last) * rowHeight + "px";
    topSpacer.hidden = first === 0;
    bottomSpacer.hidden = last === n;
    stepsTable.setAttribute("aria-rowcount", String(n + 1));
    if (last > first) {
      var measured = stepsBody.rows[1].getBoundingClientRect().height;
      if (measured > 0 && Math.abs(measured - rowHeight) > 0.01) {
        rowHeight = measured;
        renderRows();
        return;
      }
    }
    if (hadFocus && rowOf(lens.selected) && document.activeElement !== rowOf(lens.selected)) {
      rowOf(lens.selected).focus({preventScroll: true});
    }
  }

  // Scrolls the box so row k shows: at the top, or wherever it is already
  // in view, else in the middle.
  function scrollToRow(k, atTop) {
    var head = headHeight();
    var top = rowsTop() + k * rowHeight;
    var view = stepsBox.clientHeight - head;
    if (atTop) {
      stepsBox.scrollTop = k === 0 ? 0 : top - head;
    } else if (top < stepsBox.scrollTop + head || top + rowHeight > stepsBox.scrollTop + head + view) {
      stepsBox.scrollTop = top - head - (view - rowHeight) / 2;
    }
  }

  stepsBox.addEventListener("scroll", function () {
    if (lens.shown && !printing) renderRows();
  }, {passive: true});

  function noteFor(calls) {
    var n = count(calls);
    if (n === 0 || !calls.complete) return "";
    var inside = insideRange(calls);
    var printed = printing && n > PRINT_ALL ? (inside
        ? "Printed: the rows in the window, k = " + inside[0] + " to " + inside[1] + " of " + n +
          "; the CSV has every one. "
        : "Printed: the first " + PRINT_ALL + " rows of " + n + "; the CSV has every one. ")
        : "";
    if (!inside) return printed + "None of this frame's pixels is in the window.";
    if (inside[0] === 0 && inside[1] === n - 1) return printed;
    return printed + "The rows in grey are outside the window; k = " + inside[0] + " to " +
        inside[1] + " are in it.";
  }

  function list(calls) {
    lens.listed = calls;
    var line = lineOf(calls);
    var n = count(calls);
    // A new line (another anchor, or another place where it enters the
    // window): the table goes to the selection, else to where the line
    // enters the window. A drag's anchor is in the window, so while it
    // moves the table stays where it is put.
    var inside = n > 0 ? insideRange(calls) : null;
    var anchor = line ? line.x1 + "," + line.y1 + " " + (inside ? inside[0] : "-") : null;
    var jump = anchor !== shownAnchor;
    shownAnchor = anchor;
    if (jump && n > 0) {
      renderRows();  // the rows' height, measured
      if (lens.selected >= 0 && lens.selected < n) {
        scrollToRow(lens.selected, false);
      } else {
        scrollToRow(inside ? inside[0] : 0, true);
      }
    }
    renderRows();
    var note = noteFor(calls);
    if (stepsNote.textContent !== note) stepsNote.textContent = note;
    var text = describeLine(line, calls);
    if (countText.textContent !== text) countText.textContent = text;
    var summary = [lens.error && line ? rule.summaryText(line) : "",
                   lens.compare && line ? COMPARED : ""].join(" ").trim();
    if (errorText.textContent !== summary) errorText.textContent = summary;
    errorText.hidden = summary === "";
    showRule();
    lens.listedAt = performance.now();
  }

  var COMPARED = "Dashed orange squares: where rounding to the nearest would put a pixel " +
      "instead (this page's comparison; the program never draws them).";

  var listTimer = null;

  function refresh(forceList) {
    if (!lens.shown) return;
    sizeCanvases();
    draw();
    var calls = shownCalls();
    if (calls === lens.listed && !forceList) return;
    var wait = LIST_EVERY_MS - (performance.now() - lens.listedAt);
    if (forceList || wait <= 0) {
      list(calls);
    } else if (listTimer === null) {
      // The last frame of a run is listed too, though no paint follows it.
      listTimer = setTimeout(function () {
        listTimer = null;
        if (lens.shown && shownCalls() !== lens.listed) list(shownCalls());
      }, wait);
    }
  }

  // The canvas has just drawn the frame whose calls came last.
  host.onPaint = function () {
    if (!lens.shown) return;
    lens.paints++;
    try {
      if (lens.incoming) {
        lens.current = lens.incoming;
        lens.incoming = null;
      }
      if (!lens.frozen) {
        refresh(false);
        lens.draws++;
      }
    } catch (error) {
      broken(error);
    }
  };

  function broken(error) {
    problem.textContent = "The lens stopped: " + (error && error.message ? error.message : error) +
        ". The program runs on.";
    setShown(false, false);
  }

  // Printed, the page is a worksheet: the window, the lens and the whole
  // table, dark on white (page.css and lens.css).
  function setPrinting(on) {
    if (on === printing) return;
    printing = on;
    if (lens.shown) list(shownCalls());
  }
  window.addEventListener("beforeprint", function () { setPrinting(true); });
  window.addEventListener("afterprint", function () { setPrinting(false); });
  // Print media without the print events (a print preview some browsers
  // draw ahead, or emulated).
  var printMedia = window.matchMedia("print");
  printMedia.addEventListener("change", function () { setPrinting(printMedia.matches); });

  // --- freeze, exports --------------------------------------------------

  function setFrozen(on) {
    if (on === Boolean(lens.frozen)) return;
    if (on) {
      var copy = document.createElement("canvas");
      copy.width = screen.width;
      copy.height = screen.height;
      var image = screen.getContext("2d").getImageData(0, 0, screen.width, screen.height);
      copy.getContext("2d", {alpha: false}).putImageData(image, 0, 0);
      lens.frozen = {image: image, canvas: copy, calls: lens.current};
    } else {
      lens.frozen = null;
    }
    freezeButton.setAttribute("aria-pressed", on ? "true" : "false");
    freezeButton.textContent = on ? "Unfreeze (F)" : "Freeze (F)";
    section.classList.toggle("frozen", on);
    refresh(true);
  }

  function frozenPng() {
    if (!lens.frozen) setFrozen(true);
    var image = lens.frozen.image;
    var out = document.createElement("canvas");
    out.width = image.width;
    out.height = image.height;
    out.getContext("2d", {alpha: false}).putImageData(image, 0, 0);
    return new Promise(function (resolve, reject) {
      out.toBlob(function (blob) {
        if (blob) resolve(blob); else reject(new Error("the browser made no PNG"));
      }, "image/png");
    });
  }

  function frozenCsv() {
    if (!lens.frozen) setFrozen(true);
    var calls = lens.frozen.calls;
    // With the error shown, its column too: the distance from the ideal
    // line along the shorter direction, in pixels.
    var line = lens.error ? lineOf(calls) : null;
    var out = [line ? "k,x,y,colour,error" : "k,x,y,colour"];
    for (var k = 0; k < count(calls); k++) {
      var row = k + "," + calls.xyc[k * 3] + "," + calls.xyc[k * 3 + 1] + "," +
          hex(calls.xyc[k * 3 + 2]);
      if (line) {
        var e = errorOf(line, calls, k);
        row += "," + rule.errorCsv(e[0], e[1]);
      }
      out.push(row);
    }
    return out.join("\n") + "\n";
  }

  function save(blob, name) {
    var a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(a.href); }, 10000);
  }

  // skivora-line-50_70_340_310; a negative end as m25, so that no name has
  // "--" in it or starts a part with a dash.
  function baseName() {
    var line = lineOf(lens.frozen ? lens.frozen.calls : null);
    if (!line) return "skivora";
    return "skivora-line-" + [line.x1, line.y1, line.x2, line.y2].map(function (v) {
      return v < 0 ? "m" + (-v) : String(v);
    }).join("_");
  }

  // --- replaying a line -------------------------------------------------

  // What an end may be: what the program's anchor holds (a short, as on
  // Windows). Every line between two such ends has at most 65,536 pixels,
  // all of which the port records for the lens.
  var END_MIN = -32768, END_MAX = 32767;
  var NAMES = ["x1", "y1", "x2", "y2"];
  var RANGE = "whole numbers of window pixels from \u221232768 to 32767";
  var EXAMPLE = "#line=50,70,340,310";

  // The four ends from their texts (spaces around each allowed), or the
  // problem with them.
  function parseEnds(texts) {
    if (texts.length !== 4) {
      return {problem: "it has " + texts.length + " number" + (texts.length === 1 ? "" : "s") +
                       " where a line has four, x1,y1,x2,y2"};
    }
    var ends = [];
    for (var i = 0; i < 4; i++) {
      var text = texts[i].trim();
      if (text === "") return {problem: NAMES[i] + " is missing"};
      if (!/^-?[0-9]+$/.test(text)) {
        return {problem: NAMES[i] + " is \u201c" + text + "\u201d, not a whole number (digits, " +
                         "with a minus sign for a negative one)"};
      }
      var v = Number(text);
      if (v < END_MIN || v > END_MAX) {
        return {problem: NAMES[i] + " is " + text + ", beyond what the program's anchor holds " +
                         "(\u221232768 to 32767)"};
      }
      ends.push(v === 0 ? 0 : v);
    }
    return {ends: ends};
  }

  // An address's line: {ends}, {problem} for an address that asks for a line
  // but gives none, or null for one that names no line. "#line=1,2,3,4."
  // (a link that ends a sentence) is that line.
  function parseAddress(hash) {
    var text = hash.replace(/^#/, "");
    try {
      text = decodeURIComponent(text);
    } catch (e) {
      // Not percent-encoding after all: taken as it came.
    }
    if (!/^line/i.test(text)) return null;
    var parsed = /^line=/i.test(text)
        ? parseEnds(text.slice(5).replace(/\.$/, "").split(","))
        : {problem: "it has no \u201c=\u201d after \u201cline\u201d"};
    if (parsed.problem) {
      parsed.problem = "The address \u201c#" + text + "\u201d draws no line: " + parsed.problem +
          ". A line's address is #line=x1,y1,x2,y2 in " + RANGE + ", as " + EXAMPLE + ".";
    }
    return parsed;
  }

  // Plays a press at (x1, y1), then, once the program has taken it (a frame
  // later), a move to (x2, y2), and holds: the program draws the line. The
  // lens then follows the line's end, unless `keepView`.
  var replays = 0;
  var played = null;         // the line last played: {id, p: its ends, moved}

  function replay(x1, y1, x2, y2, keepView) {
    if (!host.open || !host.run || !(host.frames > 0)) {
      lens.replaying = [x1, y1, x2, y2];  // when the program shows its window
      return;
    }
    lens.replaying = null;
    host.unpin();
    if (host.held & 1) host.play(1, host.cursor());
    setFrozen(false);
    if (!keepView) {
      lens.follow = true;
      followButton.setAttribute("aria-pressed", "true");
    }
    var before = host.frames;
    var mine = {id: ++replays, p: [x1, y1, x2, y2], moved: false};
    played = mine;
    host.play(0, [x1, y1]);
    var waited = 0;
    (function moveWhenTaken() {
      // The pointer took over, or another replay began.
      if (!host.pinned || mine.id !== replays) return;
      if (host.frames > before) {
        mine.moved = true;
        host.play(2, [mine.p[2], mine.p[3]]);
        return;
      }
      if (waited++ < 500) setTimeout(moveWhenTaken, 4);
    })();
    showEnds(mine.p);
  }

  function showEnds(p) {
    ends.forEach(function (input, i) { input.value = p[i]; });
    showLink(p);
  }

  // The line's ends moved in the lens (its handles), the lens staying where
  // it is: with the first end still held where it was, the second end moves
  // as the pointer's would; else the line is played again from its first end.
  function moveEnds(p) {
    var same = played && played.id === replays && host.pinned && (host.held & 1) &&
        played.p[0] === p[0] && played.p[1] === p[1];
    if (!same) {
      replay(p[0], p[1], p[2], p[3], true);
      return;
    }
    played.p = p.slice();
    setFrozen(false);
    if (played.moved) host.play(2, [p[2], p[3]]);
    showEnds(p);
  }

  // An address with no line lets go of the line replayed (the pointer's own
  // drag is the pointer's).
  function release() {
    lens.replaying = null;
    replays++;
    host.unpin();
  }

  function linkTo(p) {
    return location.href.split("#")[0] + "#line=" + p.join(",");
  }

  function showLink(p) {
    linkOutput.href = "#line=" + p.join(",");
    linkOutput.textContent = linkTo(p);
    linkOutput.hidden = false;
  }

  function currentEnds() {
    var line = lineOf(shownCalls());
    if (line) return [line.x1, line.y1, line.x2, line.y2];
    var typed = parseEnds(ends.map(function (input) { return input.value; }));
    return typed.ends || null;
  }

  // The address says which line is on show: on opening, on a link to a line
  // (the same one again too), on Back and Forward.
  function fromAddress() {
    var parsed = parseAddress(location.hash);
    if (parsed === null) {
      release();
      return;
    }
    if (!lens.shown) setShown(true, false);
    if (parsed.problem) {
      release();
      problem.textContent = parsed.problem;
      return;
    }
    problem.textContent = "";
    replay(parsed.ends[0], parsed.ends[1], parsed.ends[2], parsed.ends[3]);
  }

  // --- shown or hidden ------------------------------------------------

  function setShown(on, remember) {
    lens.shown = on;
    lens.recording = on;
    section.hidden = !on;
    toggle.setAttribute("aria-expanded", on ? "true" : "false");
    toggle.textContent = on ? "Hide the lens" : "Show the lens";
    if (!on) {
      setFrozen(false);
      lens.current = lens.incoming = null;
      lens.listed = null;
      shownAnchor = null;
    }
    if (remember) {
      try {
        localStorage.setItem(STORE, on ? "shown" : "hidden");
      } catch (e) {
        // No storage here (a private window, a policy): the choice lasts the visit.
      }
    }
    if (on) {
      problem.textContent = "";
      refresh(true);
    }
  }

  function remembered() {
    try {
      return localStorage.getItem(STORE);
    } catch (e) {
      return null;
    }
  }

  // --- the controls -----------------------------------------------------

  toggle.addEventListener("click", function () { setShown(!lens.shown, true); });

  zoomSelect.addEventListener("change", function () {
    var was = cellsAcross();
    var middle = [lens.origin[0] + Math.floor(was / 2), lens.origin[1] + Math.floor(was / 2)];
    lens.factor = Number(zoomSelect.value);
    centreOn(middle[0], middle[1]);
    refresh(true);
  });

  function setFollow(on) {
    lens.follow = on;
    followButton.setAttribute("aria-pressed", on ? "true" : "false");
    refresh(false);
  }

  // The error: drawn in the lens, a column of the table and the CSV, the
  // largest said with why; the comparison: drawn, and named as the page's.
  function setError(on) {
    lens.error = on;
    errorButton.setAttribute("aria-pressed", on ? "true" : "false");
    var head = stepsTable.tHead.rows[0];
    if (on && head.cells.length === 3) {
      var th = document.createElement("th");
      th.scope = "col";
      th.textContent = "error";
      th.title = "The distance from the ideal line along the shorter direction, in pixels";
      head.appendChild(th);
    } else if (!on && head.cells.length === 4) {
      head.removeChild(head.cells[3]);
    }
    refresh(true);
    showRule();
  }
  errorButton.addEventListener("click", function () { setError(!lens.error); });
  compareButton.addEventListener("click", function () {
    lens.compare = !lens.compare;
    compareButton.setAttribute("aria-pressed", lens.compare ? "true" : "false");
    refresh(true);
  });
  followButton.addEventListener("click", function () { setFollow(!lens.follow); });
  freezeButton.addEventListener("click", function () { setFrozen(!lens.frozen); });

  document.getElementById("lens-png").addEventListener("click", function () {
    frozenPng().then(function (blob) { save(blob, baseName() + ".png"); }, broken);
  });
  document.getElementById("lens-csv").addEventListener("click", function () {
    save(new Blob([frozenCsv()], {type: "text/csv"}), baseName() + ".csv");
  });

  function pan(dx, dy) {
    lens.origin = [lens.origin[0] + dx, lens.origin[1] + dy];
    setFollow(false);
    refresh(false);
  }

  // The lens: keys pan (Shift: ten cells), + and - change the
  // magnification, Home follows the line's end again.
  view.addEventListener("keydown", function (e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    var step = e.shiftKey ? 10 : 1;
    var moves = {ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step],
                 ArrowDown: [0, step]};
    if (moves[e.key]) {
      pan(moves[e.key][0], moves[e.key][1]);
    } else if (e.key === "+" || e.key === "=" || e.key === "-") {
      var i = zoomSelect.selectedIndex + (e.key === "-" ? -1 : 1);
      if (i < 0 || i >= zoomSelect.options.length) return;
      zoomSelect.selectedIndex = i;
      zoomSelect.dispatchEvent(new Event("change"));
    } else if (e.key === "Home") {
      setFollow(true);
    } else {
      return;
    }
    e.preventDefault();
  });

  // The program pixel whose cell holds viewport point (x, y) of an event.
  function cellAt(e) {
    var r = view.getBoundingClientRect();
    var dpr = window.devicePixelRatio || 1;
    var f = cell();
    return [lens.origin[0] + Math.floor(Math.floor((e.clientX - r.left) * dpr + 1e-3) / f),
            lens.origin[1] + Math.floor(Math.floor((e.clientY - r.top) * dpr + 1e-3) / f)];
  }

  function callAt(cell) {
    var calls = shownCalls();
    for (var k = 0; k < count(calls); k++) {
      if (calls.xyc[k * 3] === cell[0] && calls.xyc[k * 3 + 1] === cell[1]) return k;
    }
    return -1;
  }

  // A drag on the lens moves it; a click selects the call in that cell.
  var panning = null;
  view.addEventListener("pointerdown", function (e) {
    if (!e.isPrimary || e.button !== 0) return;
    panning = {x: e.clientX, y: e.clientY, origin: lens.origin.slice(), moved: false};
    view.setPointerCapture(e.pointerId);
    view.focus({preventScroll: true});
    e.preventDefault();
  });
  view.addEventListener("pointermove", function (e) {
    if (panning) {
      var dpr = window.devicePixelRatio || 1;
      var dx = Math.round((panning.x - e.clientX) * dpr / cell());
      var dy = Math.round((panning.y - e.clientY) * dpr / cell());
      if (dx !== 0 || dy !== 0 || panning.moved) {
        panning.moved = true;
        lens.origin = [panning.origin[0] + dx, panning.origin[1] + dy];
        if (lens.follow) setFollow(false); else refresh(false);
      }
      return;
    }
    var k = callAt(cellAt(e));
    if (k !== lens.hovered) {
      lens.hovered = k;
      showRule();
      if (lens.frozen) refresh(false);
    }
  });
  view.addEventListener("pointerup", function (e) {
    if (panning && !panning.moved) select(callAt(cellAt(e)), false);
    panning = null;
  });
  view.addEventListener("pointerleave", function () {
    if (lens.hovered >= 0) {
      lens.hovered = -1;
      showRule();
    }
  });

  // Selects call k (or none, -1): its row shown in the table (focused,
  // with `focusRow`) and its cell in the lens; its rule said, unless `quiet`.
  function select(k, focusRow, quiet) {
    var changed = k !== lens.selected;
    lens.selected = k;
    if (k >= 0 && k < count(lens.listed)) {
      renderRows();
      scrollToRow(k, false);
    }
    refresh(true);
    if (focusRow && rowOf(k)) rowOf(k).focus({preventScroll: true});
    if (changed && !quiet) announce();
  }

  function rowAt(target) {
    var tr = target.closest ? target.closest("tr") : null;
    return tr && tr.skvK !== undefined && stepsBody.contains(tr) ? tr : null;
  }

  // The table: a row under the pointer tells its rule; Up, Down, Page Up,
  // Page Down, Home and End move the selection, which a click or the focus
  // sets too; Enter says the selected call's rule again.
  stepsBody.addEventListener("pointerover", function (e) {
    var tr = rowAt(e.target);
    lens.hovered = tr ? tr.skvK : -1;
    showRule();
    if (lens.frozen) draw();
  });
  stepsBody.addEventListener("pointerleave", function () {
    lens.hovered = -1;
    showRule();
  });
  stepsBody.addEventListener("click", function (e) {
    var tr = rowAt(e.target);
    if (tr) select(tr.skvK, true);
  });
  stepsBody.addEventListener("focusin", function (e) {
    var tr = rowAt(e.target);
    if (tr && tr.skvK !== lens.selected) select(tr.skvK, false);
  });
  stepsBody.addEventListener("keydown", function (e) {
    var n = count(lens.listed);
    if (n === 0 || e.ctrlKey || e.altKey || e.metaKey) return;
    if (e.key === "Enter") {
      e.preventDefault();
      announce();
      return;
    }
    var k = lens.selected < 0 ? 0 : lens.selected;
    var page = Math.max(1, Math.floor((stepsBox.clientHeight - headHeight()) / rowHeight) - 1);
    var to = {ArrowUp: k - 1, ArrowDown: k + 1, PageUp: k - page, PageDown: k + page, Home: 0,
              End: n - 1}[e.key];
    if (to === undefined) return;
    e.preventDefault();
    select(clamp(to, 0, n - 1), true);
  });

  replayForm.addEventListener("submit", function (e) {
    e.preventDefault();
    var parsed = parseEnds(ends.map(function (input) { return input.value; }));
    if (parsed.problem) {
      problem.textContent = "Not drawn: " + parsed.problem + ". Each end is two " + RANGE + ".";
      return;
    }
    var p = parsed.ends;
    problem.textContent = "";
    // A line of its own in the history: Back goes to the one before.
    var hash = "#line=" + p.join(",");
    if (location.hash !== hash) history.pushState(null, "", hash);
    replay(p[0], p[1], p[2], p[3]);
  });
  document.getElementById("lens-copy").addEventListener("click", function () {
    var p = currentEnds();
    if (!p) {
      problem.textContent = "No line to link to yet.";
      return;
    }
    showLink(p);
    var byHand = function () {
      window.getSelection().selectAllChildren(linkOutput);
      problem.textContent = "Copy the selected link with Ctrl+C.";
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(linkOutput.textContent).then(function () {
        problem.textContent = "Link copied.";
      }, byHand);
    } else {
      byHand();
    }
  });

  // F freezes and unfreezes, E shows the error or hides it, wherever the
  // focus is but in a field: keys the program does not act on (it ends on
  // Esc, X, F9 and F12).
  document.addEventListener("keydown", function (e) {
    if (!lens.shown || e.repeat || !window.skivora.pageKey(e)) return;
    if (e.key === "f" || e.key === "F") {
      setFrozen(!lens.frozen);
    } else if (e.key === "e" || e.key === "E") {
      setError(!lens.error);
    }
  });

  // Every navigation to an address in this page (a link, the same one again,
  // Back, Forward) comes as popstate, including those that do not change it.
  window.addEventListener("popstate", fromAddress);
  window.addEventListener("resize", function () { refresh(true); });

  // A replay asked for before the program showed its window.
  var shownBefore = host.onShown;
  host.onShown = function () {
    if (shownBefore) shownBefore();
    toggle.hidden = false;
    var wait = function () {
      if (!lens.replaying) return;
      if (host.frames > 0) {
        var p = lens.replaying;
        replay(p[0], p[1], p[2], p[3]);
      } else {
        setTimeout(wait, 10);
      }
    };
    wait();
  };

  // Shown on a wide page unless hidden before; behind its button on a
  // narrow one; shown for an address that names a line.
  var choice = remembered();
  centreOn(Math.floor(screen.width / 2), Math.floor(screen.height / 2));
  var fromHash = parseAddress(location.hash);
  setShown(fromHash !== null || choice === "shown" ||
           (choice === null && window.innerWidth >= 760), false);
  if (fromHash && fromHash.ends) lens.replaying = fromHash.ends;
  if (fromHash && fromHash.problem) problem.textContent = fromHash.problem;

  // For the page's tests and anyone scripting it.
  lens.png = frozenPng;
  lens.csv = frozenCsv;
  lens.freeze = setFrozen;
  lens.show = function (on) { setShown(on, true); };
  lens.replay = replay;
  lens.parseAddress = parseAddress;
  lens.view = function () {
    return {factor: lens.factor, cell: cell(), side: lens.side, origin: lens.origin.slice(),
            follow: lens.follow};
  };
  lens.setError = setError;

  // For the page's other scripts (lens_ends.js, lens_steps.js, present.js).
  lens.line = function () { return lineOf(shownCalls()); };
  lens.count = function () { return count(shownCalls()); };
  lens.pixel = function (k) {
    var calls = shownCalls();
    return [calls.xyc[k * 3], calls.xyc[k * 3 + 1]];
  };
  lens.select = select;
  lens.moveEnds = moveEnds;
  lens.setFollow = setFollow;
  lens.cellAt = cellAt;
  lens.onDrawn = function (f) { drawnListeners.push(f); };
  // The cell of program pixel (x, y) in CSS pixels from the lens's top
  // left, and its side.
  lens.cellBox = function (x, y) {
    var dpr = window.devicePixelRatio || 1, f = cell();
    return {left: (x - lens.origin[0]) * f / dpr, top: (y - lens.origin[1]) * f / dpr,
            side: f / dpr, inside: x >= lens.origin[0] && y >= lens.origin[1] &&
            x < lens.origin[0] + cellsAcross() && y < lens.origin[1] + cellsAcross()};
  };
  // Moves the lens so that pixel (x, y) is in it, `margin` cells from its
  // edges, if it is not: onto the whole line where it fits (unless
  // `alone`), else onto (x, y).
  lens.reveal = function (x, y, margin, alone) {
    var across = cellsAcross(), ox = lens.origin[0], oy = lens.origin[1];
    var m = Math.min(margin || 0, Math.floor((across - 1) / 2));
    if (x >= ox + m && y >= oy + m && x < ox + across - m && y < oy + across - m) return;
    var line = lineOf(shownCalls());
    var room = across - 2 * m;
    if (line && !alone && Math.abs(line.dx) < room && Math.abs(line.dy) < room) {
      centreOn(Math.floor((line.x1 + line.x2) / 2), Math.floor((line.y1 + line.y2) / 2));
    } else {
      centreOn(x, y);
    }
    setFollow(false);
  };
  // The lens's side in CSS pixels (presenting), or back to its own.
  lens.setSide = function (css) {
    var side = css || CSS_SIZE;
    if (side === lens.side) return;
    var was = cellsAcross();
    var middle = [lens.origin[0] + Math.floor(was / 2), lens.origin[1] + Math.floor(was / 2)];
    lens.side = side;
    sizeCanvases();
    centreOn(middle[0], middle[1]);
    refresh(true);
  };
  lens.CSS_SIZE = CSS_SIZE;
  lens.END_MIN = END_MIN;  // what a pointer can give the program's short anchor
  lens.END_MAX = END_MAX;
  lens.calls = function () {
    var calls = shownCalls();
    var out = [];
    for (var k = 0; calls && k < count(calls); k++) {
      out.push([calls.xyc[k * 3], calls.xyc[k * 3 + 1], calls.xyc[k * 3 + 2]]);
    }
    return out;
  };
  window.skivoraLens = lens;
  if (window.skivora) window.skivora.lens = lens;
})();
