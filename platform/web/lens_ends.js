// Handles on the two ends of the line in the lens: dragging one, or its
// arrow keys once focused (Shift: ten pixels), moves that end, and the page
// plays the new line to the program as input, as a replayed line is played
// (lens.moveEnds), so that the program itself draws each step.
"use strict";

(function () {
  var lens = window.skivoraLens;
  var handles = [document.getElementById("lens-end1"), document.getElementById("lens-end2")];
  var NAMES = ["First end", "Second end"];
  var HANDLE_MIN = 24;       // CSS pixels: a target large enough to hit
  var END_MIN = lens.END_MIN, END_MAX = lens.END_MAX;

  // The ends being moved, while a drag or a key holds them: the line the
  // program is asked for, shown before its frame comes back.
  var moving = null;         // {p: [x1, y1, x2, y2], which: 0 or 1, pointer}

  function ends() {
    if (moving) return moving.p;
    var line = lens.line();
    return line ? [line.x1, line.y1, line.x2, line.y2] : null;
  }

  function place() {
    var p = lens.shown ? ends() : null;
    handles.forEach(function (handle, i) {
      var at = p ? lens.cellBox(p[i * 2], p[i * 2 + 1]) : null;
      var show = Boolean(at && at.inside);
      if (handle.hidden === show) handle.hidden = !show;
      if (!show) return;
      var size = Math.max(HANDLE_MIN, at.side + 8);
      var left = at.left + at.side / 2 - size / 2, top = at.top + at.side / 2 - size / 2;
      var css = left + "px " + top + "px " + size + "px";
      if (handle.skvPlaced === css) return;
      handle.skvPlaced = css;
      handle.style.left = left + "px";
      handle.style.top = top + "px";
      handle.style.width = handle.style.height = size + "px";
      var name = NAMES[i] + " of the line, at " + p[i * 2] + ", " + p[i * 2 + 1];
      handle.setAttribute("aria-label", name);
    });
  }
  lens.onDrawn(place);

  function clampEnd(v) {
    return Math.max(END_MIN, Math.min(END_MAX, v));
  }

  // End `which` to program pixel (x, y).
  function move(which, x, y, held) {
    var p = (ends() || []).slice();
    if (p.length !== 4) return;
    x = clampEnd(x);
    y = clampEnd(y);
    if (p[which * 2] === x && p[which * 2 + 1] === y) return;
    p[which * 2] = x;
    p[which * 2 + 1] = y;
    moving = {p: p, which: which, held: held, at: performance.now()};
    lens.moveEnds(p);
    place();
  }

  // Once the frame of the line asked for is drawn (or, the pointer having
  // taken the program over, none comes), the handles follow the frame's.
  var GIVE_UP_MS = 1000;
  lens.onDrawn(function () {
    if (!moving || moving.held) return;
    var line = lens.line();
    var p = moving.p;
    if ((line && line.x1 === p[0] && line.y1 === p[1] && line.x2 === p[2] && line.y2 === p[3]) ||
        performance.now() - moving.at > GIVE_UP_MS) {
      moving = null;
    }
  });

  handles.forEach(function (handle, which) {
    handle.addEventListener("pointerdown", function (e) {
      if (!e.isPrimary || e.button !== 0 || !ends()) return;
      e.preventDefault();
      handle.setPointerCapture(e.pointerId);
      handle.focus({preventScroll: true});
      // Held where it was grabbed: the lens stays still under the pointer.
      lens.setFollow(false);
      moving = {p: ends().slice(), which: which, held: true, at: performance.now()};
    });
    handle.addEventListener("pointermove", function (e) {
      if (!moving || !moving.held || moving.which !== which) return;
      var cell = lens.cellAt(e);
      move(which, cell[0], cell[1], true);
    });
    var letGo = function () {
      if (!moving || moving.which !== which) return;
      moving.held = false;
      moving.at = performance.now();
    };
    handle.addEventListener("pointerup", letGo);
    handle.addEventListener("lostpointercapture", letGo);

    handle.addEventListener("keydown", function (e) {
      if (e.ctrlKey || e.altKey || e.metaKey) return;
      var step = e.shiftKey ? 10 : 1;
      var by = {ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step],
                ArrowDown: [0, step]}[e.key];
      if (!by) return;
      e.preventDefault();
      var p = ends();
      if (!p) return;
      var x = p[which * 2] + by[0], y = p[which * 2 + 1] + by[1];
      lens.reveal(x, y, 1, true);
      move(which, x, y, false);
    });
  });
})();
