// Step and Play through the calls of the frame the lens shows, k = 0 ... n:
// each lights its cell in the lens and its row in the table and shows the
// rule with this line's numbers (the lens's selection), one at a time
// (Step, Back, or the keys . and ,) or at a chosen speed (Play, or K).
"use strict";

(function () {
  var lens = window.skivoraLens;
  var backButton = document.getElementById("lens-back");
  var stepButton = document.getElementById("lens-step");
  var playButton = document.getElementById("lens-play");
  var speed = document.getElementById("lens-speed");
  var said = document.getElementById("lens-said");
  var timer = null;

  // Call k selected and in view; false when the frame has no calls.
  function go(k, quiet) {
    var calls = lens.count();
    if (calls === 0) return false;
    k = Math.max(0, Math.min(calls - 1, k));
    var p = lens.pixel(k);
    lens.reveal(p[0], p[1], 2);
    lens.select(k, false, quiet);
    return true;
  }

  function step(by) {
    stop();
    var k = lens.selected;
    go(k < 0 ? (by > 0 ? 0 : lens.count() - 1) : k + by, false);
  }

  function setPlaying(on) {
    playButton.setAttribute("aria-pressed", on ? "true" : "false");
    playButton.textContent = on ? "Pause (K)" : "Play (K)";
  }

  function stop() {
    if (timer === null) return;
    clearTimeout(timer);
    timer = null;
    setPlaying(false);
  }

  // From the call after the selected one (from k = 0 again at the end), one
  // call each 1/speed s, up to k = n.
  function play() {
    var calls = lens.count();
    if (calls === 0) return;
    var k = lens.selected >= 0 && lens.selected < calls - 1 ? lens.selected : -1;
    var from = k + 1;
    setPlaying(true);
    var tick = function () {
      timer = null;
      if (!lens.shown || !go(++k, true)) {
        setPlaying(false);
        return;
      }
      if (k >= lens.count() - 1) {
        setPlaying(false);
        said.textContent = "Played k = " + from + " to " + k + ".";
        return;
      }
      timer = setTimeout(tick, 1000 / Number(speed.value));
    };
    tick();
  }

  function toggle() {
    if (timer !== null) stop(); else play();
  }

  backButton.addEventListener("click", function () { step(-1); });
  stepButton.addEventListener("click", function () { step(1); });
  playButton.addEventListener("click", toggle);

  document.addEventListener("keydown", function (e) {
    if (!lens.shown || !window.skivora.pageKey(e)) return;
    if (e.key === ".") {
      step(1);
    } else if (e.key === ",") {
      step(-1);
    } else if ((e.key === "k" || e.key === "K") && !e.repeat) {
      toggle();
    }
  });

  lens.play = play;
  lens.stop = stop;
})();
