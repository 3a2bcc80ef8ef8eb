#!/usr/bin/env python3
"""Judges one screenshot of the program's window under Wine.

usage: wine_frame.py SHOT.ppm --client X,Y,W,H --text X,Y,REF.ppm [--text ...]
                     [--line X1,Y1,X2,Y2] [--save-client OUT.ppm]

--client is the client area on the screen, --text a text line at client
(X, Y) with the image the same GDI draws for it, --line the line that should
be on screen, in client coordinates (the anchor and the cursor sample).

Wine draws each call straight into the window, so a screenshot can show a
frame half drawn. The text lines come last in a frame and the next frame
clears them first, so a screenshot whose text lines are all whole shows a
whole frame; only such a frame is judged.

Prints one line and exits with 0 when the frame is whole and right, 3 when it
is not whole, 1 when it is whole and wrong.
"""

import argparse
import pathlib
import sys

# The pixel oracle is the desktop tests' (tests/desktop/pixels.py).
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from desktop.pixels import closed_form_line  # noqa: E402

WHITE = (255, 255, 255)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    i = 0
    while len(fields) < 4:
        while data[i : i + 1].isspace():
            i += 1
        if data[i : i + 1] == b"#":
            while data[i : i + 1] not in (b"\n", b""):
                i += 1
            continue
        j = i
        while not data[j : j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[i + 1 : i + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError(f"{path}: truncated")
    return width, height, pixels


class Image:
    def __init__(self, path):
        self.width, self.height, self.pixels = read_ppm(path)

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i : i + 3])


def ints(text, count):
    values = [int(v) for v in text.split(",")]
    if len(values) != count:
        raise argparse.ArgumentTypeError(f"expected {count} numbers: {text}")
    return values


def text_arg(text):
    x, y, path = text.split(",", 2)
    return int(x), int(y), path


def hexcolour(c):
    return "#%02x%02x%02x" % c


def judge(shot, client, texts, line):
    cx, cy, cw, ch = client
    if cx < 0 or cy < 0 or cx + cw > shot.width or cy + ch > shot.height:
        return 1, "the client area is not wholly on the screen"

    # Whole frame? Every text line exactly as the reference draws it.
    boxes = []
    for tx, ty, path in texts:
        ref = Image(path)
        boxes.append((tx, ty, tx + ref.width, ty + ref.height))
        bad = 0
        for y in range(ref.height):
            for x in range(ref.width):
                if shot.at(cx + tx + x, cy + ty + y) != ref.at(x, y):
                    bad += 1
        if bad:
            return 3, f"text at ({tx}, {ty}) differs from {path} in {bad} pixels"

    def in_box(x, y):
        return any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in boxes)

    expected = set()
    if line:
        for x, y in closed_form_line(*line):
            if 0 <= x < cw and 0 <= y < ch and not in_box(x, y):
                expected.add((x, y))

    colours = {}
    stray = []
    missing = []
    white_row = b"\xff" * (cw * 3)
    line_rows = {y for _, y in expected}
    box_rows = {y for _, y0, _, y1 in boxes for y in range(y0, y1)}
    for y in range(ch):
        i = ((cy + y) * shot.width + cx) * 3
        if y not in line_rows and y not in box_rows and shot.pixels[i : i + cw * 3] == white_row:
            continue
        for x in range(cw):
            if in_box(x, y):
                continue
            c = shot.at(cx + x, cy + y)
            if (x, y) in expected:
                if c == WHITE:
                    missing.append((x, y))
                else:
                    colours.setdefault(c, []).append((x, y))
            elif c != WHITE:
                stray.append((x, y, c))

    problems = []
    if stray:
        x, y, c = stray[0]
        problems.append(f"{len(stray)} pixels off the line are not white, first ({x}, {y}) {hexcolour(c)}")
    if missing:
        problems.append(f"{len(missing)} line pixels are white, first {missing[0]}")
    if len(colours) > 1:
        problems.append("the line has colours " + ", ".join(hexcolour(c) for c in colours))
    if problems:
        return 1, "; ".join(problems)
    if line:
        colour = next(iter(colours), None)
        shown = hexcolour(colour) if colour else "none visible"
        return 0, f"whole frame, {len(expected)} line pixels in {shown}"
    return 0, "whole frame, white but for the text"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("shot")
    parser.add_argument("--client", type=lambda t: ints(t, 4), required=True)
    parser.add_argument("--text", type=text_arg, action="append", default=[])
    parser.add_argument("--line", type=lambda t: ints(t, 4))
    parser.add_argument("--save-client")
    args = parser.parse_args()

    shot = Image(args.shot)
    status, message = judge(shot, args.client, args.text, args.line)
    if args.save_client and status == 0:
        cx, cy, cw, ch = args.client
        with open(args.save_client, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (cw, ch))
            for y in range(cy, cy + ch):
                i = (y * shot.width + cx) * 3
                f.write(shot.pixels[i : i + cw * 3])
    print(message)
    return status


if __name__ == "__main__":
    sys.exit(main())
