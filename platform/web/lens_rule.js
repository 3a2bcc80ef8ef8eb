// The program's rule for a line's pixels, with one line's numbers, and how
// far each pixel lies from the ideal line: along the longer direction one
// step per call, along the shorter floor(k * m / n). All in whole numbers
// (k * m stays below 2^53), so every fraction here is exact; the decimals
// are only for showing.
"use strict";

(function () {
  var MINUS = "\u2212";

  function signed(v) {
    return v < 0 ? MINUS + (-v) : String(v);
  }

  // The line from (x1, y1) to (x2, y2): its n (the longer extent), m (the
  // shorter) and the direction of each.
  function line(x1, y1, x2, y2) {
    var l = {x1: x1, y1: y1, x2: x2, y2: y2, dx: x2 - x1, dy: y2 - y1};
    l.xMajor = Math.abs(l.dx) > Math.abs(l.dy);
    l.n = l.xMajor ? Math.abs(l.dx) : Math.abs(l.dy);
    l.m = l.xMajor ? Math.abs(l.dy) : Math.abs(l.dx);
    l.major = l.xMajor ? "x" : "y";
    l.minor = l.xMajor ? "y" : "x";
    l.majorStart = l.xMajor ? x1 : y1;
    l.minorStart = l.xMajor ? y1 : x1;
    l.majorSign = (l.xMajor ? l.dx : l.dy) < 0 ? -1 : 1;
    l.minorSign = (l.xMajor ? l.dy : l.dx) < 0 ? -1 : 1;
    return l;
  }

  function point(l, majorAt, minorAt) {
    return l.xMajor ? [majorAt, minorAt] : [minorAt, majorAt];
  }

  // Call k: the pixel the rule puts there, floor(k * m / n) as offset and
  // remainder (k * m = offset * n + remainder), the error remainder / n
  // (the distance along the shorter direction from the ideal line, below 1),
  // and the pixel rounding to the nearest would put there instead.
  function at(l, k) {
    var product = k * l.m;
    var remainder = l.n === 0 ? 0 : product % l.n;
    var offset = l.n === 0 ? 0 : (product - remainder) / l.n;
    var majorAt = l.majorStart + l.majorSign * k;
    var nearest = offset + (2 * remainder >= l.n && l.n > 0 ? 1 : 0);
    return {
      k: k,
      product: product,
      offset: offset,
      remainder: remainder,
      error: l.n === 0 ? 0 : remainder / l.n,
      pixel: point(l, majorAt, l.minorStart + l.minorSign * offset),
      nearest: point(l, majorAt, l.minorStart + l.minorSign * nearest),
      // The ideal line at this call's column (or row), in pixel centres.
      ideal: point(l, majorAt, l.minorStart + l.minorSign * (l.n === 0 ? 0 : product / l.n))
    };
  }

  // The largest error of the line's calls and the first k that has it.
  function largest(l) {
    var best = {k: 0, remainder: 0};
    for (var k = 0; k <= l.n; k++) {
      var r = l.n === 0 ? 0 : k * l.m % l.n;
      if (r > best.remainder) best = {k: k, remainder: r};
    }
    return best;
  }

  // Where the pixels lie from the ideal line: rounding down moves each one
  // back towards the first end's row (or column).
  function side(l) {
    if (l.xMajor) return l.minorSign > 0 ? "above" : "below";
    return l.minorSign > 0 ? "to the left of" : "to the right of";
  }

  function opposite(l) {
    return {"above": "below", "below": "above", "to the left of": "to the right of",
            "to the right of": "to the left of"}[side(l)];
  }

  // An error as the table shows it: two decimals, never 1.00 for what is
  // below 1, never 0.00 for what is not 0.
  function errorCell(remainder, n) {
    if (remainder === 0) return "0";
    var v = Math.round(remainder * 100 / n) / 100;
    return Math.min(0.99, Math.max(0.01, v)).toFixed(2);
  }

  // In the CSV: six decimals, which tell apart every error of a line up to
  // the 65,536 calls of the longest (1/65,535 is about 0.000015).
  function errorCsv(remainder, n) {
    return remainder === 0 ? "0" : (remainder / n).toFixed(6);
  }

  function approx(v) {
    return "\u2248 " + (Math.round(v * 100) / 100).toFixed(2).replace("-", MINUS);
  }

  function fraction(a, b) {
    return a + "/" + b;
  }

  // The rule that places call k, written out with this line's numbers; (x, y)
  // is the pixel the program set, said apart should it differ.
  function ruleText(l, k, x, y) {
    if (l.n === 0) {
      return "k = 0 is the only call: the line is one pixel, at (" + x + ", " + y + ").";
    }
    var c = at(l, k);
    var majorStep = l.majorSign < 0 ? MINUS : "+", minorStep = l.minorSign < 0 ? MINUS : "+";
    var majorAt = l.xMajor ? c.pixel[0] : c.pixel[1];
    var minorAt = l.xMajor ? c.pixel[1] : c.pixel[0];
    var text = "k = " + k + ": " + l.major + " is the long direction (n = |\u0394" + l.major +
        "| = " + l.n + ", m = |\u0394" + l.minor + "| = " + l.m + "), so " + l.major + " = " +
        signed(l.majorStart) + " " + majorStep + " " + k + " = " + signed(majorAt) + " and " +
        l.minor + " = " + signed(l.minorStart) + " " + minorStep + " \u230A" + k + " \u00B7 " +
        l.m + " / " + l.n + "\u230B = " + signed(l.minorStart) + " " + minorStep + " \u230A" +
        c.product + " / " + l.n + "\u230B = " + signed(l.minorStart) + " " + minorStep + " " +
        c.offset + " = " + signed(minorAt) + ".";
    if (c.pixel[0] !== x || c.pixel[1] !== y) {
      text += " The program set (" + x + ", " + y + ") instead.";
    }
    return text;
  }

  // How far call k is from the ideal line, and on which side.
  function errorText(l, k) {
    if (l.n === 0) return "";
    var c = at(l, k);
    var ideal = l.xMajor ? c.ideal[1] : c.ideal[0];
    var step = l.minorSign < 0 ? " " + MINUS + " " : " + ";
    var there = "The ideal line has " + l.minor + " = " + signed(l.minorStart) + step +
        fraction(c.product, l.n);
    if (c.remainder === 0) {
      return there + " = " + signed(ideal) + " there: this pixel is on it.";
    }
    return there + " " + approx(ideal) + " there, so this pixel is " +
        fraction(c.remainder, l.n) + " " + approx(c.error) + " of a pixel " + side(l) +
        " it (along " + l.minor + ").";
  }

  // The largest error of the line, and why the rule errs to one side.
  function summaryText(l) {
    if (l.n === 0) return "One pixel: it is the whole line, with no error.";
    if (l.m === 0 || l.m === l.n) {
      return "Every pixel is on the ideal line: k \u00B7 " + l.m + " / " + l.n +
          " is a whole number for every k, so rounding it down changes nothing.";
    }
    var worst = largest(l);
    var c = at(l, worst.k);
    return "Largest error: " + fraction(worst.remainder, l.n) + " " + approx(c.error) +
        " of a pixel, at k = " + worst.k + " (" + c.pixel[0] + ", " + c.pixel[1] + "); " +
        "always less than 1, as \u230Av\u230B > v " + MINUS + " 1. \u230Ak \u00B7 " + l.m + " / " +
        l.n + "\u230B rounds down, so every pixel lies on the ideal line or " + side(l) +
        " it, never " + opposite(l) + ": the line leans to one side. Rounding to the nearest, " +
        "\u230Ak \u00B7 " + l.m + " / " + l.n + " + \u00BD\u230B, would keep every pixel " +
        "within \u00BD pixel, on both sides.";
  }

  window.skivoraRule = {
    line: line,
    at: at,
    largest: largest,
    side: side,
    errorCell: errorCell,
    errorCsv: errorCsv,
    ruleText: ruleText,
    errorText: errorText,
    summaryText: summaryText
  };
})();
