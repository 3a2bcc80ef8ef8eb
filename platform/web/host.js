// The page's side of the browser host (web_host.cpp calls it through
// Module.skivoraHost): pointer input in the program's pixels, the live
// cursor for GetCursorPos, pointer capture, and the frames on the canvas.
// The listeners are the page's, made once; each run of the program (a fresh
// module instance) attaches to them on opening its window.
"use strict";

(function () {
  var canvas = document.getElementById("screen");
  var frame = document.getElementById("window");
  // DOM PointerEvent.button to the host's numbering (0 left, 1 middle,
  // 2 right) and to its bit in PointerEvent.buttons.
  var BUTTON_BITS = [1, 4, 2];

  var host = {
    run: null,           // the module instance of the program now running
    open: false,
    failed: null,        // the glue's own failure, once it happened
    pointerId: null,
    captured: false,
    releasing: false,
    held: 0,             // the buttons held as the program was told (DOM bits)
    // The last pointer position the page saw, in viewport CSS pixels: the
    // program point is worked out when asked, so a scroll or a layout move
    // under a resting pointer is not stale.
    client: null,
    anchor: null,        // where the last left press was, for the drag summary
    frames: 0,           // frames the program presented
    painted: 0,          // animation frames in which the canvas changed
    context: null,
    image: null,         // the program's picture, a view of its memory
    damage: [],          // left, top, right, bottom of each area not painted yet
    surface: null,       // [heap, byte address, width, height] of the picture
    paintPending: false,
    onFailure: null,     // page: a failure of this glue
    onDragChange: null,  // page: the drag began or ended
    onPaint: null,       // page: the canvas now shows the last presented frame
    // A program point the page plays to the program as the cursor (a
    // replayed line, host.play), until the pointer is pressed on the canvas.
    pinned: null
  };

  // Device pixels per program pixel, and the canvas's painted origin in
  // device pixels: Chromium puts the canvas on the nearest device pixel,
  // and CSS values in fractions floor a pixel short. Worked out again only
  // once the canvas may have moved: on a scroll, a resize, a change of the
  // document (a style, a class, an element), a font arriving, and at a
  // press. The program asks for the cursor and the origin at every frame,
  // and each look at the layout then costs a style and layout pass.
  var measured = null;
  function forget() {
    measured = null;
  }
  window.addEventListener("scroll", forget, {capture: true, passive: true});
  window.addEventListener("resize", forget);
  new MutationObserver(forget).observe(document, {
    subtree: true, childList: true, attributes: true, characterData: true
  });
  if (document.fonts) document.fonts.addEventListener("loadingdone", forget);
  function geometry() {
    if (measured) return measured;
    var r = canvas.getBoundingClientRect();
    var dpr = window.devicePixelRatio || 1;
    measured = {
      dpr: dpr,
      k: Math.max(1, Math.round(r.width * dpr / canvas.width)),
      left: Math.round(r.left * dpr),
      top: Math.round(r.top * dpr),
      rect: r,
      scroll: [window.scrollX, window.scrollY]
    };
    return measured;
  }

  // The program pixel whose device pixels hold viewport point (x, y).
  function programPoint(x, y) {
    var g = geometry();
    // A pointer on a device pixel's edge can come as x.99999 after scaling.
    var dx = Math.floor(x * g.dpr + 1e-3) - g.left;
    var dy = Math.floor(y * g.dpr + 1e-3) - g.top;
    return [Math.floor(dx / g.k), Math.floor(dy / g.k)];
  }
  host.programPoint = programPoint;

  function fail(what, error) {
    if (host.failed) return;
    host.failed = what + ": " + (error && error.message ? error.message : String(error));
    // The window cannot be shown any more: close it, so the program ends.
    if (host.open && host.run) host.run["_skv_close_event"]();
    if (host.onFailure) host.onFailure(host.failed);
  }
  host.fail = fail;

  // Every entry from the browser: a throw here is reported, not swallowed.
  function guarded(what, f) {
    return function (e) {
      if (host.failed) return;
      try {
        f(e);
      } catch (error) {
        fail(what, error);
      }
    };
  }

  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0);
  }

  // kind: 0 down, 1 up, 2 move; button in the host's numbering.
  function send(kind, button, e) {
    var p = programPoint(e.clientX, e.clientY);
    host.run["_skv_pointer_event"](kind, button, p[0], p[1], host.held, modifiers(e));
    if (button === 0 && kind !== 2) {
      host.anchor = kind === 0 ? p : null;
      if (host.onDragChange) host.onDragChange(kind === 0);
    }
  }

  // Buttons that changed: a press or release under another held button
  // comes as pointermove with e.button set, and as Windows does, each
  // button is told of whatever else is held.
  function buttonsChanged(e) {
    for (var b = 0; b < 3; b++) {
      var bit = BUTTON_BITS[b];
      var now = e.buttons & bit;
      if (now === (host.held & bit)) continue;
      host.held ^= bit;
      send(now ? 0 : 1, b, e);
    }
  }

  function ours(e) {
    return host.open && host.run && e.isPrimary;
  }

  window.addEventListener("pointermove", guarded("following the pointer", function (e) {
    if (e.isPrimary) host.client = [e.clientX, e.clientY];
  }), true);

  canvas.addEventListener("pointerdown", guarded("a press", function (e) {
    forget();
    if (!ours(e)) return;
    if (host.pinned) unpin();
    host.client = [e.clientX, e.clientY];
    canvas.focus({preventScroll: true});
    host.pointerId = e.pointerId;
    host.releasing = false;
    e.preventDefault();
    buttonsChanged(e);
  }));

  canvas.addEventListener("pointermove", guarded("a move", function (e) {
    if (!ours(e) || host.pinned) return;
    if (e.button >= 0) {
      host.pointerId = e.pointerId;
      buttonsChanged(e);
    }
    send(2, 0, e);
  }));

  canvas.addEventListener("pointerup", guarded("a release", function (e) {
    if (!ours(e)) return;
    // The browser ends a capture when the buttons are released: that is not
    // someone else taking it.
    if (e.buttons === 0) host.releasing = true;
    buttonsChanged(e);
  }));

  // No button is down any more, whatever the program was last told: a touch
  // the browser took for a gesture, a page coming back from the
  // back/forward cache.
  function releaseAll(e) {
    if (!host.open || !host.run || host.held === 0) return;
    host.releasing = true;
    var at = e && e.clientX !== undefined ? e : {
      clientX: host.client ? host.client[0] : 0,
      clientY: host.client ? host.client[1] : 0,
      shiftKey: false, ctrlKey: false, altKey: false
    };
    for (var b = 0; b < 3; b++) {
      var bit = BUTTON_BITS[b];
      if (host.held & bit) {
        host.held ^= bit;
        send(1, b, at);
      }
    }
  }

  canvas.addEventListener("pointercancel", guarded("a cancelled touch", function (e) {
    if (ours(e)) releaseAll(e);
  }));
  window.addEventListener("pageshow", guarded("the page's return", function (e) {
    if (e.persisted) releaseAll(null);
  }));

  canvas.addEventListener("lostpointercapture", guarded("a lost capture", function () {
    var taken = host.captured && !host.releasing;
    host.captured = false;
    if (taken && host.open && host.run) host.run["_skv_capture_lost"]();
  }));
  canvas.addEventListener("contextmenu", function (e) { e.preventDefault(); });
  document.getElementById("close").addEventListener("click", guarded("the close box", function () {
    if (host.open && host.run) host.run["_skv_close_event"]();
  }));

  // --- the verbs web_host.cpp calls ---------------------------------------

  host.openWindow = function (run, title, width, height) {
    host.run = run;
    host.open = true;
    host.failed = null;
    host.held = 0;
    host.anchor = null;
    host.pinned = null;
    host.pointerId = null;
    host.captured = false;
    host.damage = [];
    host.surface = null;
    canvas.width = width;
    canvas.height = height;
    host.context = canvas.getContext("2d", {alpha: false});
    host.image = null;
    document.getElementById("title").textContent = title;
    document.title = title;
    return 1;
  };

  host.map = function () {
    frame.hidden = false;
    canvas.focus({preventScroll: true});
    if (host.onShown) host.onShown();
  };

  host.discard = function () {
    if (host.captured && host.pointerId !== null) {
      host.captured = false;
      try {
        canvas.releasePointerCapture(host.pointerId);
      } catch (e) {
        // Gone already.
      }
    }
    host.open = false;
    host.damage = [];
    frame.hidden = true;
  };

  host.capture = function (grab) {
    if (host.pointerId === null) return;
    try {
      if (grab) {
        host.captured = true;
        host.releasing = false;
        canvas.setPointerCapture(host.pointerId);
      } else if (host.captured) {
        host.captured = false;
        canvas.releasePointerCapture(host.pointerId);
      }
    } catch (e) {
      // The pointer is gone (released already): no capture to hold.
      host.captured = false;
    }
  };

  host.cursor = function () {
    if (host.pinned) return host.pinned.slice();
    return host.client ? programPoint(host.client[0], host.client[1]) : [0, 0];
  };

  // Plays the left button to the program as if the pointer were at program
  // point p (kind: 0 down, 1 up, 2 move), and keeps the cursor there; a
  // press the program reads the cursor for, so p must hold until it has
  // taken the message. False when no program runs.
  host.play = function (kind, p) {
    if (!host.open || !host.run) return false;
    host.pinned = [p[0], p[1]];
    if (kind === 0) host.held |= 1;
    if (kind === 1) host.held &= ~1;
    var none = {shiftKey: false, ctrlKey: false, altKey: false};
    host.run["_skv_pointer_event"](kind, 0, p[0], p[1], host.held, modifiers(none));
    if (kind !== 2) {
      host.anchor = kind === 0 ? host.pinned.slice() : null;
      if (host.onDragChange) host.onDragChange(kind === 0);
    }
    return true;
  };

  // Ends what host.play holds: the button comes up where the cursor was
  // played, and the pointer is the cursor again.
  function unpin() {
    var p = host.pinned;
    if (host.held & 1) host.play(1, p);
    host.pinned = null;
  }
  host.unpin = function () {
    if (host.pinned) unpin();
  };

  // The canvas's place on the page in CSS pixels: the "screen" origin.
  host.origin = function () {
    var g = geometry();
    return [Math.round(g.rect.left + g.scroll[0]), Math.round(g.rect.top + g.scroll[1])];
  };

  // The areas the program presented since the last paint, straight from
  // the picture web_host.cpp keeps in the canvas's byte order: the image
  // is a view of the program's memory, so nothing is copied or converted
  // here.
  function paint() {
    host.paintPending = false;
    if (!host.open || host.failed || !host.surface) return;
    try {
      var heap = host.surface[0], at = host.surface[1];
      var width = host.surface[2], height = host.surface[3];
      if (!host.image || host.image.data.buffer !== heap.buffer ||
          host.image.data.byteOffset !== at || host.image.width !== width ||
          host.image.height !== height) {
        host.image = new ImageData(new Uint8ClampedArray(heap.buffer, at, width * height * 4),
                                   width, height);
      }
      var list = host.damage;
      host.damage = [];
      for (var i = 0; i + 3 < list.length; i += 4) {
        host.context.putImageData(host.image, 0, 0, list[i], list[i + 1],
                                  list[i + 2] - list[i], list[i + 3] - list[i + 1]);
      }
      host.run["_skv_painted"]();
      host.painted++;
      if (host.onPaint) host.onPaint();
    } catch (error) {
      fail("drawing the frame", error);
    }
  }

  // The program presents up to 100 frames a second; the screen shows one an
  // animation frame: what changed since the last paint (left, top, right,
  // bottom each) is drawn then, from the picture as it is by then (the
  // program only yields between whole frames).
  host.present = function (heap, rgba, width, height, rects) {
    host.frames++;
    if (host.failed) return;
    host.surface = [heap, rgba, width, height];
    host.damage = rects;
    if (host.damage.length !== 0 && !host.paintPending) {
      host.paintPending = true;
      window.requestAnimationFrame(paint);
    }
  };

  window.skivoraHost = host;
})();
