// The page around the program: starting it (and again, without a reload),
// saying what happened when it ends or fails, its size on screen, full
// screen, what assistive technology is told, and the offline cache.
"use strict";

(function () {
  var host = window.skivoraHost;
  var frame = document.getElementById("window");
  var canvas = document.getElementById("screen");
  var caption = document.getElementById("caption");
  var statusRegion = document.getElementById("status");
  var loading = document.getElementById("loading");
  var dragRegion = document.getElementById("drag");
  var controls = document.getElementById("controls");
  var fullscreenButton = document.getElementById("fullscreen");

  var compiled = null;      // the WebAssembly, compiled once for every run
  var running = null;       // this run's module object
  var stopped = false;      // this run has failed: no later message replaces that
  var violations = [];      // what the site's Content-Security-Policy refused

  function say(text, offerRestart) {
    statusRegion.textContent = text;
    if (offerRestart) {
      var again = document.createElement("button");
      again.type = "button";
      again.textContent = "Start again";
      again.addEventListener("click", start);
      statusRegion.appendChild(again);
      again.focus({preventScroll: true});
    }
  }

  function describe(reason) {
    if (reason && reason.message) return (reason.name ? reason.name + ": " : "") + reason.message;
    return String(reason);
  }

  document.addEventListener("securitypolicyviolation", function (e) {
    violations.push(e.effectiveDirective + " refused " + (e.blockedURI || "(inline)"));
  });

  function policyNote() {
    if (violations.length === 0) return "";
    return " This site's Content-Security-Policy refused it (" + violations.join("; ") +
        "). The page needs script-src 'self' 'wasm-unsafe-eval'" +
        (compiled ? "" : " and, for a separate skivora.wasm, connect-src 'self'") + ".";
  }

  function fail(text) {
    stopped = true;
    loading.hidden = true;
    frame.hidden = true;
    say(text, location.protocol !== "file:" || compiled !== null);
  }

  // The WebAssembly could not be fetched, compiled or started.
  function loadFailed(stage, reason) {
    // The policy's report comes as its own event, after the failure.
    setTimeout(function () {
      var fromDisk = location.protocol === "file:" && /^fetching/.test(stage) &&
          violations.length === 0;
      fail(fromDisk
          ? "The WebAssembly part of this page could not be loaded: the browser does not fetch " +
            "files for a page opened from disk. Serve the folder over HTTP instead " +
            "(for example: python3 -m http.server) and open it from there."
          : "Skivora could not start: " + stage + " failed (" + describe(reason) + ")." +
            policyNote());
    }, 100);
  }

  function stoppedBy(what) {
    if (stopped) return;
    var text = String(what);
    fail("Skivora stopped: " + (/OOM|out of memory/i.test(text)
        ? "it ran out of memory (" + text + ")."
        : text + ".") + " Start it again, or reload the page.");
  }

  host.onFailure = function (what) {
    fail("Skivora stopped: the page's code failed " + what + ". Start it again, or reload " +
         "the page.");
  };
  // A throw outside the host's own handlers (in a timer that resumes the
  // program, say): the run cannot go on, and the page says so.
  window.addEventListener("error", function (e) {
    if (running && !stopped) host.fail("while running", e.error || e.message);
  });
  window.addEventListener("unhandledrejection", function (e) {
    if (running && !stopped) host.fail("while running", e.reason);
  });

  // --- size -----------------------------------------------------------

  var choice = "1";

  // Whole device pixels for each of the program's pixels, so it stays
  // crisp, and at least one CSS pixel each (n CSS pixels at n x), unless
  // the screen is narrower than that (a phone): then the largest whole
  // number that fits its width. Fit and full screen: the largest that fits.
  function fitScale() {
    var dpr = window.devicePixelRatio || 1;
    var full = document.fullscreenElement === frame;
    var style = getComputedStyle(document.body);
    var margin = full ? 0 : parseFloat(style.paddingLeft) + parseFloat(style.paddingRight) + 6;
    var width = Math.floor((document.documentElement.clientWidth - margin) * dpr);
    var height = Math.floor((window.innerHeight - caption.offsetHeight -
                             (full ? 0 : parseFloat(style.paddingTop) + 6)) * dpr);
    var across = Math.max(1, Math.floor(width / canvas.width));
    var down = Math.max(1, Math.floor(height / canvas.height));
    var k;
    if (full || choice === "fit") {
      k = Math.min(across, down);
    } else {
      k = Math.min(Math.ceil(Number(choice) * dpr - 1e-6), across);
    }
    canvas.style.width = (canvas.width * k / dpr) + "px";
    canvas.style.height = (canvas.height * k / dpr) + "px";
    // On a device pixel's edge: else the browser snaps the canvas's edges
    // apart and one column or row of the program's pixels is drawn a device
    // pixel narrower.
    canvas.style.marginLeft = canvas.style.marginTop = "0px";
    var r = canvas.getBoundingClientRect();
    var gap = function (v) { return (Math.ceil(v * dpr - 1e-4) - v * dpr) / dpr; };
    canvas.style.marginLeft = gap(r.left + window.scrollX) + "px";
    canvas.style.marginTop = gap(r.top + window.scrollY) + "px";
  }

  // A window moved to a screen of another scale changes the ratio with no
  // resize: watch it as a query on the resolution too.
  function watchRatio() {
    var query = window.matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)");
    var changed = function () {
      query.removeEventListener("change", changed);
      fitScale();
      watchRatio();
    };
    query.addEventListener("change", changed);
  }
  window.addEventListener("resize", fitScale);
  document.addEventListener("fullscreenchange", fitScale);
  watchRatio();

  Array.prototype.forEach.call(controls.querySelectorAll("[data-size]"), function (button) {
    button.addEventListener("click", function () {
      choice = button.getAttribute("data-size");
      Array.prototype.forEach.call(controls.querySelectorAll("[data-size]"), function (b) {
        b.setAttribute("aria-pressed", b === button ? "true" : "false");
      });
      fitScale();
      canvas.focus({preventScroll: true});
    });
  });
  if (!frame.requestFullscreen) fullscreenButton.hidden = true;
  fullscreenButton.addEventListener("click", function () {
    frame.requestFullscreen().then(function () {
      canvas.focus({preventScroll: true});
    }, function (reason) {
      dragRegion.textContent = "Full screen was refused: " + describe(reason) + ".";
    });
  });

  // --- what assistive technology hears, on a change and on request ----

  host.onDragChange = function (on) {
    var a = host.anchor;
    dragRegion.textContent = on && a ? "Drawing a line from " + a[0] + ", " + a[1] + "."
                                     : "The line has ended.";
  };
  document.getElementById("where").addEventListener("click", function () {
    var a = host.anchor;
    if (!a) {
      dragRegion.textContent = "No line: press and hold the left button in the window, " +
          "then move.";
      return;
    }
    var c = host.cursor();
    dragRegion.textContent = "The line goes from " + a[0] + ", " + a[1] + " to " + c[0] +
        ", " + c[1] + ".";
  });

  // --- starting and ending --------------------------------------------

  host.onShown = function () {
    loading.hidden = true;
    controls.hidden = false;
    fitScale();
  };

  function start() {
    stopped = false;
    statusRegion.textContent = "";
    dragRegion.textContent = "";
    var module = {
      skivoraHost: host,
      skivoraCompiled: compiled,
      onCompiled: function (m) { compiled = m; },
      onLoadFailure: loadFailed,
      print: function (text) { console.log(text); },
      printErr: function (text) { console.warn(text); },
      onAbort: function (what) { stoppedBy(what); },
      onProgramEnd: function (code) {
        // As when a process ends: its window goes with it.
        frame.hidden = true;
        window.skivora.exitCode = code;
        running = null;
        if (!stopped) say("Skivora has ended (exit code " + code + ").", true);
      }
    };
    running = module;
    window.Module = module;
    window.skivora.exitCode = null;
    try {
      window.createSkivora(module);
    } catch (error) {
      stoppedBy("starting it failed (" + describe(error) + ")");
    }
  }

  window.skivora = {
    exitCode: null,
    get frames() { return host.frames; },
    get painted() { return host.painted; }
  };

  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
    loading.hidden = true;
    say("This page needs WebAssembly, which this browser does not offer or has turned off. " +
        "Open it in a current Firefox, Chrome, Edge or Safari with WebAssembly allowed.", false);
    return;
  }
  loading.textContent = "Loading Skivora\u2026";
  var slow = setTimeout(function () {
    loading.textContent = "Loading Skivora\u2026 still loading (about 700 KB: the connection " +
        "is slow).";
  }, 3000);
  var script = document.createElement("script");
  script.src = "skivora.js";
  script.onload = function () {
    clearTimeout(slow);
    if (typeof window.createSkivora !== "function") {
      fail("skivora.js loaded but did not define the program: it is not this page's.");
      return;
    }
    loading.textContent = "Starting Skivora\u2026";
    start();
  };
  script.onerror = function () {
    clearTimeout(slow);
    setTimeout(function () {
      fail("skivora.js could not be loaded. Put it beside this page, or serve the folder " +
           "over HTTP." + policyNote());
    }, 100);
  };
  document.body.appendChild(script);

  // Offline: the page's files from the cache when there is no network.
  if ("serviceWorker" in navigator && location.protocol !== "file:") {
    navigator.serviceWorker.register("sw.js").catch(function (reason) {
      console.warn("No offline copy: " + describe(reason));
    });
  }
})();
