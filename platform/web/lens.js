// The lens beside the window: the last frame the canvas shows, magnified
// with a grid, the line's cells numbered in the order the program set them,
// the ideal segment over them, the list of the frame's SetPixel calls and the
// rule that placed each, a freeze, exports, and a line replayed to the
// program as input. Everything it shows comes from what the port saw: the
// canvas and the frame's SetPixel calls (pixel_log.cpp hands them over as
// window.skivoraLens.framePixels), never the program's variables.
"use strict";

(function () {
  var host = window.skivoraHost;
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
  var stepsBody = document.getElementById("lens-steps-body");
  var stepsNote = document.getElementById("lens-steps-note");
  var replayForm = document.getElementById("lens-replay");
  var linkOutput = document.getElementById("lens-link");
  var problem = document.getElementById("lens-problem");
  var ends = ["x1", "y1", "x2", "y2"].map(function (name) {
    return document.getElementById("lens-" + name);
  });

  var CSS_SIZE = 320;        // the lens's side in CSS pixels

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
  var MAX_ROWS = 2000;       // rows the step list shows; the CSV has every call
  var LIST_EVERY_MS = 250;   // how often the live list and texts follow the frames
  var STORE = "skivora.lens";

  var lens = {
    recording: false,        // read by the program's build at every frame's end
    shown: false,
    incoming: null,          // the last presented frame's calls
    current: null,           // the calls of the frame the canvas shows
    frozen: null,            // {image, canvas, calls}: the held frame
    factor: 8,               // device pixels per program pixel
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
    var x = calls.xyc;
    var line = {x1: x[0], y1: x[1], x2: x[(n - 1) * 3], y2: x[(n - 1) * 3 + 1]};
    line.dx = line.x2 - line.x1;
    line.dy = line.y2 - line.y1;
    line.xMajor = Math.abs(line.dx) > Math.abs(line.dy);
    line.n = line.xMajor ? Math.abs(line.dx) : Math.abs(line.dy);
    line.m = line.xMajor ? Math.abs(line.dy) : Math.abs(line.dx);
    return line;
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

  var sizedFor = 0;

  // Whole device pixels, so each cell is exactly `factor` of them.
  function sizeCanvases() {
    var dpr = window.devicePixelRatio || 1;
    if (dpr === sizedFor) return;
    sizedFor = dpr;
    var side = Math.round(CSS_SIZE * dpr);
    [view, marks].forEach(function (c) {
      c.width = side;
      c.height = side;
      c.style.width = c.style.height = (side / dpr) + "px";
    });
  }

  function cellsAcross() {
    return Math.ceil(view.width / lens.factor);
  }

  function centreOn(x, y) {
    var across = cellsAcross();
    lens.origin = [x - Math.floor(across / 2), y - Math.floor(across / 2)];
  }

  function drawCells(source) {
    var g = view.getContext("2d", {alpha: false});
    var f = lens.factor;
    var across = cellsAcross();
    var ox = lens.origin[0], oy = lens.origin[1];
    g.imageSmoothingEnabled = false;
    // Beyond the client area: no program pixels there.
    g.fillStyle = "#8c8c8c";
    g.fillRect(0, 0, view.width, view.height);
    var left = Math.max(ox, 0), top = Math.max(oy, 0);
    var right = Math.min(ox + across, source.width), bottom = Math.min(oy + across, source.height);
    if (right > left && bottom > top) {
      g.drawImage(source, left, top, right - left, bottom - top,
                  (left - ox) * f, (top - oy) * f, (right - left) * f, (bottom - top) * f);
    }
    // The grid on each cell's first row and column of device pixels.
    g.fillStyle = "#b4b4b4";
    for (var i = 0; i < across; i++) {
      g.fillRect(i * f, 0, 1, view.height);
      g.fillRect(0, i * f, view.width, 1);
    }
  }

  function drawMarks(calls) {
    var g = marks.getContext("2d");
    var f = lens.factor;
    var ox = lens.origin[0], oy = lens.origin[1];
    var across = cellsAcross();
    g.clearRect(0, 0, marks.width, marks.height);
    var line = lineOf(calls);
    if (!line) return;
    // The ideal segment, pixel centre to pixel centre.
    var ax = (line.x1 - ox + 0.5) * f, ay = (line.y1 - oy + 0.5) * f;
    var bx = (line.x2 - ox + 0.5) * f, by = (line.y2 - oy + 0.5) * f;
    g.lineCap = "round";
    g.strokeStyle = "rgba(255, 255, 255, 0.85)";
    g.lineWidth = Math.max(3, f / 4);
    g.beginPath();
    g.moveTo(ax, ay);
    g.lineTo(bx, by);
    g.stroke();
    g.strokeStyle = "#000";
    g.lineWidth = Math.max(1, f / 10);
    g.stroke();
    // The numbers, where a cell is large enough to hold one.
    var xyc = calls.xyc;
    var n = count(calls);
    var numbers = f >= 12;
    if (numbers) {
      g.font = "bold " + Math.floor(f * 0.5) + "px system-ui, sans-serif";
      g.textAlign = "center";
      g.textBaseline = "middle";
    }
    for (var k = 0; k < n; k++) {
      var cx = xyc[k * 3] - ox, cy = xyc[k * 3 + 1] - oy;
      if (cx < 0 || cy < 0 || cx >= across || cy >= across) continue;
      if (k === lens.selected || k === lens.hovered) {
        g.strokeStyle = k === lens.selected ? "#ff0090" : "#0090ff";
        g.lineWidth = Math.max(2, f / 8);
        g.strokeRect(cx * f + 1.5, cy * f + 1.5, f - 2, f - 2);
      }
      if (!numbers) continue;
      var label = String(k);
      var px = (cx + 0.5) * f, py = (cy + 0.5) * f;
      g.lineWidth = 3;
      g.strokeStyle = "#fff";
      g.strokeText(label, px, py, f - 2);
      g.fillStyle = "#000";
      g.fillText(label, px, py, f - 2);
    }
  }

  function frameSource() {
    return lens.frozen ? lens.frozen.canvas : screen;
  }

  function draw() {
    var calls = shownCalls();
    if (lens.follow) {
      var line = lineOf(calls);
      if (line) centreOn(line.x2, line.y2);
    }
    drawCells(frameSource());
    drawMarks(calls);
  }

  // --- the texts and the step list ------------------------------------

  function signed(v) {
    return v < 0 ? "\u2212" + (-v) : String(v);
  }

  function describeLine(line, calls) {
    if (!calls || !calls.complete) return "Waiting for a frame recorded from its start.";
    if (count(calls) === 0) return "No line in this frame: press and hold the left button " +
        "in the window and move, or replay a line below.";
    if (!line) return "This frame made " + calls.total + " SetPixel calls; the first " +
        count(calls) + " are listed.";
    return "Line from (" + line.x1 + ", " + line.y1 + ") to (" + line.x2 + ", " + line.y2 +
        "): n + 1 = max(|\u0394x|, |\u0394y|) + 1 = max(" + Math.abs(line.dx) + ", " +
        Math.abs(line.dy) + ") + 1 = " + (line.n + 1) + " pixels; the frame made " +
        calls.total + " SetPixel call" + (calls.total === 1 ? "" : "s") + ".";
  }

  // The rule that places call k, written out with this line's numbers.
  function ruleFor(line, calls, k) {
    if (!line || k < 0 || k >= count(calls)) return "";
    var x = calls.xyc[k * 3], y = calls.xyc[k * 3 + 1];
    if (line.n === 0) {
      return "k = 0 is the only call: the line is one pixel, at (" + x + ", " + y + ").";
    }
    var major = line.xMajor ? "x" : "y", minor = line.xMajor ? "y" : "x";
    var majorStart = line.xMajor ? line.x1 : line.y1, minorStart = line.xMajor ? line.y1 : line.x1;
    var majorStep = (line.xMajor ? line.dx : line.dy) < 0 ? "\u2212" : "+";
    var minorStep = (line.xMajor ? line.dy : line.dx) < 0 ? "\u2212" : "+";
    var offset = Math.floor(k * line.m / line.n);
    var majorAt = majorStart + (majorStep === "+" ? k : -k);
    var minorAt = minorStart + (minorStep === "+" ? offset : -offset);
    var want = line.xMajor ? [majorAt, minorAt] : [minorAt, majorAt];
    var text = "k = " + k + ": " + major + " is the long direction (n = |\u0394" + major +
        "| = " + line.n + ", m = |\u0394" + minor + "| = " + line.m + "), so " + major + " = " +
        signed(majorStart) + " " + majorStep + " " + k + " = " + signed(majorAt) + " and " +
        minor + " = " + signed(minorStart) + " " + minorStep + " \u230A" + k + " \u00B7 " +
        line.m + " / " + line.n + "\u230B = " + signed(minorStart) + " " + minorStep +
        " \u230A" + (k * line.m) + " / " + line.n + "\u230B = " + signed(minorStart) + " " +
        minorStep + " " + offset + " = " + signed(minorAt) + ".";
    if (want[0] !== x || want[1] !== y) text += " The program set (" + x + ", " + y + ") instead.";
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

  function row(k) {
    return stepsBody.rows[k] || null;
  }

  function list(calls) {
    lens.listed = calls;
    var n = Math.min(count(calls), MAX_ROWS);
    var rows = stepsBody.rows;
    while (rows.length > n) stepsBody.deleteRow(-1);
    while (rows.length < n) {
      var tr = stepsBody.insertRow(-1);
      tr.tabIndex = -1;
      for (var c = 0; c < 3; c++) tr.insertCell(-1);
    }
    var xyc = calls ? calls.xyc : null;
    for (var k = 0; k < n; k++) {
      var cells = rows[k].cells;
      var values = [k, xyc[k * 3], xyc[k * 3 + 1]];
      for (var i = 0; i < 3; i++) {
        var s = String(values[i]);
        if (cells[i].textContent !== s) cells[i].textContent = s;
      }
      var outside = values[1] < 0 || values[2] < 0 || values[1] >= screen.width ||
          values[2] >= screen.height;
      if (rows[k].classList.contains("outside") !== outside) rows[k].classList.toggle("outside");
      var mine = k === lens.selected;
      rows[k].setAttribute("aria-selected", mine ? "true" : "false");
      rows[k].tabIndex = mine || (lens.selected < 0 && k === 0) ? 0 : -1;
    }
    var note = count(calls) > n ? "The list shows the first " + n + " calls of " +
        calls.total + "; the CSV has every one it recorded." : "";
    if (stepsNote.textContent !== note) stepsNote.textContent = note;
    var text = describeLine(lineOf(calls), calls);
    if (countText.textContent !== text) countText.textContent = text;
    showRule();
    lens.listedAt = performance.now();
  }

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
    var out = ["k,x,y,colour"];
    for (var k = 0; k < count(calls); k++) {
      out.push(k + "," + calls.xyc[k * 3] + "," + calls.xyc[k * 3 + 1] + "," +
               hex(calls.xyc[k * 3 + 2]));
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

  function baseName() {
    var line = lineOf(lens.frozen ? lens.frozen.calls : null);
    return "skivora" + (line ? "-line-" + [line.x1, line.y1, line.x2, line.y2].join("_") : "");
  }

  // --- replaying a line -------------------------------------------------

  // Plays a press at (x1, y1), then, once the program has taken it (a frame
  // later), a move to (x2, y2), and holds: the program draws the line.
  var replays = 0;

  function replay(x1, y1, x2, y2) {
    if (!host.open || !host.run || !(host.frames > 0)) {
      lens.replaying = [x1, y1, x2, y2];  // when the program shows its window
      return;
    }
    lens.replaying = null;
    host.unpin();
    if (host.held & 1) host.play(1, host.cursor());
    setFrozen(false);
    lens.follow = true;
    followButton.setAttribute("aria-pressed", "true");
    var before = host.frames;
    var mine = ++replays;
    host.play(0, [x1, y1]);
    var waited = 0;
    (function moveWhenTaken() {
      // The pointer took over, or another replay began.
      if (!host.pinned || mine !== replays) return;
      if (host.frames > before) {
        host.play(2, [x2, y2]);
        return;
      }
      if (waited++ < 500) setTimeout(moveWhenTaken, 4);
    })();
    ends.forEach(function (input, i) { input.value = [x1, y1, x2, y2][i]; });
    showLink([x1, y1, x2, y2]);
  }

  function parseLine(text) {
    var m = /^#?line=(-?\d{1,6}),(-?\d{1,6}),(-?\d{1,6}),(-?\d{1,6})$/.exec(text);
    return m ? m.slice(1).map(Number) : null;
  }

  function linkTo(p) {
    return location.href.split("#")[0] + "#line=" + p.join(",");
  }

  function showLink(p) {
    linkOutput.value = linkTo(p);
  }

  function currentEnds() {
    var line = lineOf(shownCalls());
    if (line) return [line.x1, line.y1, line.x2, line.y2];
    var typed = ends.map(function (input) { return parseInt(input.value, 10); });
    return typed.every(function (v) { return isFinite(v); }) ? typed : null;
  }

  function fromAddress() {
    var p = parseLine(location.hash);
    if (p) replay(p[0], p[1], p[2], p[3]);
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

  function cellAt(e) {
    var r = view.getBoundingClientRect();
    var dpr = window.devicePixelRatio || 1;
    return [lens.origin[0] + Math.floor((e.clientX - r.left) * dpr / lens.factor),
            lens.origin[1] + Math.floor((e.clientY - r.top) * dpr / lens.factor)];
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
      var dx = Math.round((panning.x - e.clientX) * dpr / lens.factor);
      var dy = Math.round((panning.y - e.clientY) * dpr / lens.factor);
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

  function select(k, focusRow) {
    lens.selected = k;
    if (focusRow && row(k)) row(k).focus();
    refresh(true);
  }

  // The list: a row under the pointer tells its rule; Up, Down, Home and
  // End move the selection, which a click or the focus sets too.
  stepsBody.addEventListener("pointerover", function (e) {
    var tr = e.target.closest("tr");
    lens.hovered = tr ? tr.sectionRowIndex : -1;
    showRule();
    if (lens.frozen) drawMarks(shownCalls());
  });
  stepsBody.addEventListener("pointerleave", function () {
    lens.hovered = -1;
    showRule();
  });
  stepsBody.addEventListener("click", function (e) {
    var tr = e.target.closest("tr");
    if (tr) select(tr.sectionRowIndex, true);
  });
  stepsBody.addEventListener("focusin", function (e) {
    var tr = e.target.closest("tr");
    if (tr && tr.sectionRowIndex !== lens.selected) select(tr.sectionRowIndex, false);
  });
  stepsBody.addEventListener("keydown", function (e) {
    var last = stepsBody.rows.length - 1;
    var k = lens.selected < 0 ? 0 : lens.selected;
    var to = {ArrowUp: k - 1, ArrowDown: k + 1, Home: 0, End: last}[e.key];
    if (to === undefined || last < 0) return;
    e.preventDefault();
    select(Math.max(0, Math.min(last, to)), true);
  });

  replayForm.addEventListener("submit", function (e) {
    e.preventDefault();
    var p = ends.map(function (input) { return Number(input.value); });
    if (!p.every(function (v) { return Number.isInteger(v); })) {
      problem.textContent = "Give four whole numbers: x1, y1, x2, y2.";
      return;
    }
    problem.textContent = "";
    history.replaceState(null, "", "#line=" + p.join(","));
    replay(p[0], p[1], p[2], p[3]);
  });
  document.getElementById("lens-copy").addEventListener("click", function () {
    var p = currentEnds();
    if (!p) {
      problem.textContent = "No line to link to yet.";
      return;
    }
    showLink(p);
    linkOutput.select();
    var done = function () { problem.textContent = "Link copied."; };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(linkOutput.value).then(done, function () {
        problem.textContent = "Copy the selected link with Ctrl+C.";
      });
    } else {
      problem.textContent = "Copy the selected link with Ctrl+C.";
    }
  });

  // F freezes and unfreezes, wherever the focus is but in a field: a key
  // the program does not act on (it ends on Esc, X, F9 and F12).
  document.addEventListener("keydown", function (e) {
    if (!lens.shown || e.ctrlKey || e.altKey || e.metaKey || e.repeat) return;
    if (e.key !== "f" && e.key !== "F") return;
    var t = e.target;
    if (t && (t.tagName === "INPUT" || t.tagName === "SELECT" || t.tagName === "TEXTAREA")) return;
    setFrozen(!lens.frozen);
  });

  window.addEventListener("hashchange", fromAddress);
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

  // Shown on a wide page unless hidden before; behind its button on a narrow one.
  var choice = remembered();
  centreOn(Math.floor(screen.width / 2), Math.floor(screen.height / 2));
  setShown(choice === "shown" || (choice === null && window.innerWidth >= 760), false);
  var fromHash = parseLine(location.hash);
  if (fromHash) lens.replaying = fromHash;

  // For the page's tests and anyone scripting it.
  lens.png = frozenPng;
  lens.csv = frozenCsv;
  lens.freeze = setFrozen;
  lens.show = function (on) { setShown(on, true); };
  lens.replay = replay;
  lens.view = function () {
    return {factor: lens.factor, origin: lens.origin.slice(), follow: lens.follow};
  };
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
