// The least a page can cost that shows what the program's page shows while
// dragging: a canvas of the client size whose picture changes every
// animation frame, one putImageData of the status line's strip (320 x 16,
// a new pattern each time). No program, no timers: bench/web_bench.py
// measures it beside the page.
"use strict";

(function () {
  var canvas = document.getElementById("screen");
  var context = canvas.getContext("2d", {alpha: false});
  var image = context.createImageData(canvas.width, canvas.height);
  var rgba = new Uint32Array(image.data.buffer);
  rgba.fill(0xFFFFFFFF);
  context.putImageData(image, 0, 0);
  var frame = 0;

  function step() {
    frame++;
    for (var y = 10; y < 26; y++) {
      for (var x = 10; x < 330; x++) {
        rgba[y * canvas.width + x] = ((x + y + frame) & 8) ? 0xFF000000 : 0xFFFFFFFF;
      }
    }
    context.putImageData(image, 0, 0, 10, 10, 320, 16);
    window.benchFrames = frame;
    requestAnimationFrame(step);
  }
  requestAnimationFrame(step);
})();
