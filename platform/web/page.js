// The page around the program: starting it (and again, without a reload),
// saying what happened when it ends or fails, its size on screen, full
// screen, what assistive technology is told, which keys are the page's own,
// and the offline copy with its updates (sw.js). present.js lays the page
// out for a projector through skivora.layout.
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

  var choice = "1";          // "1", "2", "3", "fit" or "present"
  var layout = {
    get choice() { return choice; },
    fit: fitScale,
    choose: choose,
    room: null,              // present.js: [width, height] for the canvas, CSS pixels
    fitted: null             // present.js: after each fit
  };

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
    } else if (choice === "present" && layout.room) {
      // The largest whole number of device pixels that fits the room.
      var room = layout.room();
      k = Math.max(1, Math.min(Math.floor(room[0] * dpr / canvas.width),
                               Math.floor(room[1] * dpr / canvas.height)));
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
    if (layout.fitted) layout.fitted();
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

  // A size: one of the buttons' (pressed then), or "present".
  function choose(size) {
    choice = size;
    Array.prototype.forEach.call(controls.querySelectorAll("[data-size]"), function (b) {
      b.setAttribute("aria-pressed", b.getAttribute("data-size") === size ? "true" : "false");
    });
    fitScale();
  }

  Array.prototype.forEach.call(controls.querySelectorAll("[data-size]"), function (button) {
    button.addEventListener("click", function () {
      choose(button.getAttribute("data-size"));
      canvas.focus({preventScroll: true});
    });
  });
  // In a frame whose page does not allow it (no allow="fullscreen"), the
  // browser refuses every request: no button then.
  if (!frame.requestFullscreen || !document.fullscreenEnabled) fullscreenButton.hidden = true;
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

  // A key the page acts on itself (the lens's letters, P): one the program
  // ignores (it ends on Esc, X, F9 and F12), with no Ctrl, Alt or Meta,
  // outside a field, and with no window menu open (whose loop reads letters).
  function pageKey(e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return false;
    var t = e.target;
    if (t && (t.tagName === "INPUT" || t.tagName === "SELECT" || t.tagName === "TEXTAREA")) {
      return false;
    }
    var menu = document.getElementById("window-menu");
    return !menu || menu.hidden;
  }

  window.skivora = {
    exitCode: null,
    build: null,             // the offline copy's build in use, once known
    layout: layout,
    pageKey: pageKey,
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

  // --- the offline copy and its updates --------------------------------

  var offline = document.getElementById("offline");
  var update = document.getElementById("update");

  function offerReload(text, waiting) {
    update.textContent = text + " ";
    var reload = document.createElement("button");
    reload.type = "button";
    reload.textContent = "Reload";
    reload.addEventListener("click", function () {
      // The new build takes over, then this page reloads into it whole.
      if (waiting && waiting.state === "installed") {
        switching = true;
        waiting.postMessage({type: "activate"});
      } else {
        location.reload();
      }
    });
    update.appendChild(reload);
  }

  function showBuild(worker) {
    var channel = new MessageChannel();
    channel.port1.onmessage = function (e) {
      window.skivora.build = e.data.build;
      offline.textContent = "It works offline: this browser keeps build " +
          e.data.build.slice(0, 12) + " of the page.";
    };
    worker.postMessage({type: "build"}, [channel.port2]);
  }

  var switching = false;
  var KEPT = "It is kept for offline use: a reload, or a later visit, works without a network.";
  if (location.protocol === "file:") {
    offline.textContent = "Opened from disk: it needs no network, and keeps no offline copy.";
  } else if (!("serviceWorker" in navigator)) {
    offline.textContent = "This browser keeps no offline copy of it here (that needs HTTPS, " +
        "or this computer's own address).";
  } else {
    var workers = navigator.serviceWorker;
    var controlled = workers.controller !== null;
    if (controlled) showBuild(workers.controller);
    workers.addEventListener("controllerchange", function () {
      if (switching) {
        location.reload();
      } else if (controlled) {
        offerReload("This page was updated in another tab: reload it to use the new version.",
                    null);
      }
    });
    workers.addEventListener("message", function (e) {
      if (e.data && e.data.type === "install-failed") {
        offline.textContent = "No offline copy: " + e.data.reason + ".";
      }
    });
    // A build waiting (installed whole) while this page runs an older one.
    var watch = function (worker) {
      if (!worker) return;
      var changed = function () {
        if (worker.state === "installed" && workers.controller) {
          offerReload("A new version of this page is ready.", worker);
        } else if (worker.state === "activated" && !workers.controller) {
          offline.textContent = KEPT;
        }
      };
      worker.addEventListener("statechange", changed);
      changed();
    };
    if (!controlled) offline.textContent = "Keeping a copy for offline use\u2026";
    workers.register("sw.js", {updateViaCache: "none"}).then(function (registration) {
      watch(registration.waiting);
      watch(registration.installing);
      registration.addEventListener("updatefound", function () { watch(registration.installing); });
      if (!controlled && registration.active && !registration.installing) {
        offline.textContent = KEPT;
      }
      // A server that answers "not modified" by date alone could hide a new
      // sw.js from the browser's own check: fetch it past the cache first,
      // then check again until the browser has seen it (a check already
      // under way when this one is asked for answers for both).
      if (controlled) {
        fetch("sw.js", {cache: "reload"}).then(function (response) {
          return response.text();
        }).then(function (text) {
          var served = /^var BUILD = "([0-9a-f]*)";$/m.exec(text);
          var check = function (tries) {
            return registration.update().then(function () {
              if (registration.installing || registration.waiting || tries === 0) return null;
              if (!served || served[1] === window.skivora.build) return null;
              return check(tries - 1);
            });
          };
          return check(3);
        }).catch(function () {
          // Offline, or the server is away: the copy in use goes on.
        });
      }
    }, function (reason) {
      offline.textContent = "No offline copy: " + describe(reason) + ".";
    });
  }
})();
