"""Judges one picture of the program's client area under Wine.

Wine draws each call straight into the window, so a picture can show a frame
half drawn. The text lines come last in a frame and the next frame clears
them first, so a picture whose text lines are all whole shows a whole frame;
only such a frame is judged. The text lines are compared with what the same
GDI draws for them (tests/windows/text_reference.cpp writes them as PPM).
"""

from pathlib import Path

from .picture import Picture
from .pixels import closed_form_line

WHITE = (255, 255, 255)
WHOLE, NOT_WHOLE, WRONG = "whole", "not whole", "wrong"


def read_ppm(path):
    """An 8-bit binary PPM as a Picture."""
    data = Path(path).read_bytes()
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
        while j < len(data) and not data[j : j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[i + 1 : i + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError(f"{path}: truncated")
    return Picture(width, height, pixels)


def hexcolour(c):
    return "#%02x%02x%02x" % c


def judge(shot, texts, line=None):
    """(verdict, message, colour) for the client area picture shot, with
    texts [(x, y, Picture)] the text lines it must show and line (x1, y1,
    x2, y2) the line it must show, in client coordinates. verdict is WHOLE
    (a whole frame and right), NOT_WHOLE or WRONG (whole and wrong); colour
    is the line's colour in a whole frame with a line on screen."""
    cw, ch = shot.width, shot.height
    boxes = []
    for tx, ty, ref in texts:
        boxes.append((tx, ty, tx + ref.width, ty + ref.height))
        if tx + ref.width > cw or ty + ref.height > ch:
            return WRONG, f"text at ({tx}, {ty}) does not fit in {cw}x{ch}", None
        bad = 0
        for y in range(ref.height):
            seen = shot.rgb[((ty + y) * cw + tx) * 3 : ((ty + y) * cw + tx + ref.width) * 3]
            want = ref.rgb[y * ref.width * 3 : (y + 1) * ref.width * 3]
            if seen != want:
                bad += sum(seen[i : i + 3] != want[i : i + 3] for i in range(0, len(want), 3))
        if bad:
            return (NOT_WHOLE, f"text at ({tx}, {ty}) differs from its reference in {bad} pixels",
                    None)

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
        if y not in line_rows and y not in box_rows and \
                shot.rgb[y * cw * 3 : (y + 1) * cw * 3] == white_row:
            continue
        for x in range(cw):
            if in_box(x, y):
                continue
            c = shot.pixel(x, y)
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
        problems.append(f"{len(stray)} pixels off the line are not white, "
                        f"first ({x}, {y}) {hexcolour(c)}")
    if missing:
        problems.append(f"{len(missing)} line pixels are white, first {missing[0]}")
    if len(colours) > 1:
        problems.append("the line has colours " + ", ".join(hexcolour(c) for c in colours))
    if problems:
        return WRONG, "; ".join(problems), None
    if line:
        colour = next(iter(colours), None)
        shown = hexcolour(colour) if colour else "none visible"
        return WHOLE, f"whole frame, {len(expected)} line pixels in {shown}", colour
    return WHOLE, "whole frame, white but for the text", None
