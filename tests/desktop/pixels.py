"""The pixel oracle: what Skivora's client area must show.

check_idle: white everywhere but the two text lines, which are black on
white; with a reference picture, the black pixels are exactly the
reference's.
check_line: outside the text rows, the non-white pixels are exactly the line
from (x1, y1) to (x2, y2) clipped to the client area, all in one colour that
the line-colour generator produces.
check_frame: a whole drag frame, the text rows included: the status line's
digits against GNU Unifont's glyphs, the text cells covering the line.
All take rows of (r, g, b) tuples and return a list of problems, empty when
the picture is right.
"""

import functools

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
# Status line at y 10, instruction line at y 30, both one 16-pixel cell high.
TEXT_ROWS = (range(10, 26), range(30, 46))
STATUS_X = 10
DRAG_OFF = "Drag:OFF"
DRAG_OFF_WIDTH = 8 * len(DRAG_OFF)
INSTRUCTION = "ウィンドウを左クリックしたままカーソルを移動"
INSTRUCTION_WIDTH = 16 * len(INSTRUCTION)  # double-byte characters, 16 pixels wide


def in_text_rows(y):
    return any(y in rows for rows in TEXT_ROWS)


def closed_form_line(x1, y1, x2, y2):
    """Pixel k at major offset k and minor offset floor(k*m/n), n >= m."""
    dx, dy = x2 - x1, y2 - y1
    ax, ay = abs(dx), abs(dy)
    sx = -1 if dx < 0 else 1
    sy = -1 if dy < 0 else 1
    if ax > ay:
        return [(x1 + sx * k, y1 + sy * (k * ay // ax)) for k in range(ax + 1)]
    if ay == 0:
        return [(x1, y1)]
    return [(x1 + sx * (k * ax // ay), y1 + sy * k) for k in range(ay + 1)]


@functools.lru_cache(maxsize=None)
def generator_colours(frames):
    """The colour of every drag frame of a process, in order."""
    state = 1
    colours = {}
    for frame in range(frames):
        channels = []
        for _ in range(3):
            state = (state * 214013 + 2531011) % 2**32
            channels.append(((state >> 16) & 0x7FFF) // 128)
        colours.setdefault(tuple(channels), frame)
    return colours


def describe(points, limit=6):
    points = sorted(points, key=lambda p: (p[1], p[0]))
    text = " ".join(f"({x},{y})" for x, y in points[:limit])
    return text + (" ..." if len(points) > limit else "")


def check_idle(pixels, width, height, reference):
    problems = []
    black = set()
    for y in range(height):
        for x in range(width):
            p = pixels[y][x]
            if p == WHITE:
                continue
            if not in_text_rows(y):
                problems.append(f"pixel {p} at ({x},{y}) outside the text rows")
            elif p != BLACK:
                problems.append(f"pixel {p} at ({x},{y}) in a text row is neither black nor white")
            else:
                black.add((x, y))
        if len(problems) > 5:
            break
    for rows, width_limit, name in (
        (TEXT_ROWS[0], DRAG_OFF_WIDTH, "status"),
        (TEXT_ROWS[1], INSTRUCTION_WIDTH, "instruction"),
    ):
        ink = [(x, y) for x, y in black if y in rows]
        if not ink:
            problems.append(f"no black pixels in the {name} rows {rows.start}..{rows.stop - 1}")
            continue
        left = min(x for x, _ in ink)
        right = max(x for x, _ in ink)
        if left < STATUS_X or left > STATUS_X + 3 or right >= STATUS_X + width_limit:
            problems.append(
                f"{name} text spans x {left}..{right}, expected within "
                f"{STATUS_X}..{STATUS_X + width_limit - 1} starting at {STATUS_X}"
            )
    if reference is not None:
        ref_black = {
            (x, y) for y in range(height) for x in range(width) if reference[y][x] == BLACK
        }
        if black != ref_black:
            problems.append(
                f"black pixels differ from the reference: {len(black - ref_black)} extra "
                f"[{describe(black - ref_black)}], {len(ref_black - black)} missing "
                f"[{describe(ref_black - black)}]"
            )
    return problems


def check_line(pixels, width, height, x1, y1, x2, y2, tolerance=0):
    """tolerance: how far each channel of the line's colour may lie from a
    generator colour (a screen of fewer bits per channel quantises it)."""
    problems = []
    expected = {
        (x, y)
        for x, y in closed_form_line(x1, y1, x2, y2)
        if 0 <= x < width and 0 <= y < height and not in_text_rows(y)
    }
    drawn = {}
    for y in range(height):
        if in_text_rows(y):
            continue
        for x in range(width):
            if pixels[y][x] != WHITE:
                drawn[(x, y)] = pixels[y][x]
    actual = set(drawn)
    if actual != expected:
        problems.append(
            f"line ({x1},{y1})-({x2},{y2}): {len(expected)} pixels expected, {len(actual)} drawn; "
            f"extra [{describe(actual - expected)}], missing [{describe(expected - actual)}]"
        )
    colours = set(drawn.values())
    if len(colours) > 1:
        problems.append(f"the line has {len(colours)} colours: {sorted(colours)[:4]}")
    elif colours:
        colour = colours.pop()
        made = generator_colours(100000)
        near = colour in made or tolerance and any(
            all(abs(a - b) <= tolerance for a, b in zip(colour, c)) for c in made)
        if not near:
            problems.append(f"colour {colour} is none the line-colour generator makes"
                            + (f" (within {tolerance} a channel)" if tolerance else ""))
    return problems


UNIFONT = "/usr/share/unifont/unifont.hex"
TEXT_HEIGHT = 16


@functools.lru_cache(maxsize=None)
def unifont_ascii(path=UNIFONT):
    """{char: 16 rows of 8-bit masks} for printable ASCII, from GNU Unifont,
    the font the Linux build draws its text in."""
    glyphs = {}
    with open(path, encoding="ascii") as font:
        for line in font:
            code, _, bits = line.strip().partition(":")
            if len(code) == 4 and 0x20 <= int(code, 16) < 0x7F and len(bits) == 32:
                glyphs[chr(int(code, 16))] = [int(bits[i:i + 2], 16) for i in range(0, 32, 2)]
    return glyphs


def ascii_text(text, x, y):
    """(box, ink) of an ASCII text drawn at (x, y) as the program draws it:
    box is (left, top, right, bottom), its cells filled white; ink the set of
    black pixels."""
    glyphs = unifont_ascii()
    ink = set()
    for i, char in enumerate(text):
        for row, mask in enumerate(glyphs[char]):
            for column in range(8):
                if mask & (0x80 >> column):
                    ink.add((x + 8 * i + column, y + row))
    return (x, y, x + 8 * len(text), y + TEXT_HEIGHT), ink


def read_text(pixels, length, x=STATUS_X, y=TEXT_ROWS[0].start):
    """The ASCII text of `length` cells at (x, y), each cell read as the
    glyph whose ink it shows exactly ("?" where none fits)."""
    glyphs = unifont_ascii()
    text = ""
    for i in range(length):
        masks = []
        for row in range(TEXT_HEIGHT):
            line = pixels[y + row] if y + row < len(pixels) else []
            mask = 0
            for column in range(8):
                at = x + 8 * i + column
                if at < len(line) and line[at] == BLACK:
                    mask |= 0x80 >> column
            masks.append(mask)
        text += next((c for c, g in glyphs.items() if g == masks), "?")
    return text


def status_line(anchor, cursor):
    """The status line of a drag from client point anchor to cursor."""
    return "Drag:ON x1:%03d y1:%03d x2:%03d y2:%03d" % (*anchor, *cursor)


def _text_boxes(status):
    """The white cells of the status line `status` and of the instruction
    line, as (left, top, right, bottom)."""
    status_box, _ = ascii_text(status, STATUS_X, TEXT_ROWS[0].start)
    return status_box, (STATUS_X, TEXT_ROWS[1].start, STATUS_X + INSTRUCTION_WIDTH,
                        TEXT_ROWS[1].stop)


def _in_box(box, x, y):
    return box[0] <= x < box[2] and box[1] <= y < box[3]


def drag_line_pixels(x1, y1, x2, y2, status, width, height):
    """The closed-form line's pixels that a drag frame shows: on the client
    area and not under a text cell."""
    boxes = _text_boxes(status)
    return {(x, y) for x, y in closed_form_line(x1, y1, x2, y2)
            if 0 <= x < width and 0 <= y < height and not any(_in_box(b, x, y) for b in boxes)}


def check_frame(pixels, width, height, x1, y1, x2, y2, status, instruction):
    """A whole drag frame: the status line `status` exactly (digits and all)
    on its white cells at (10, 10); the instruction line exactly as in
    `instruction` (rows of a picture that shows it, the idle one); the
    closed-form line everywhere else, in one generator colour, hidden where
    the text's cells cover it; white besides."""
    problems = []
    _, status_ink = ascii_text(status, STATUS_X, TEXT_ROWS[0].start)
    status_box, instruction_box = _text_boxes(status)
    wrong_text = []
    for y in range(status_box[1], min(status_box[3], height)):
        for x in range(status_box[0], min(status_box[2], width)):
            want = BLACK if (x, y) in status_ink else WHITE
            if pixels[y][x] != want:
                wrong_text.append((x, y))
    if wrong_text:
        problems.append(f'status line "{status}": {len(wrong_text)} pixels differ from its '
                        f'glyphs on white (it reads "{read_text(pixels, len(status))}") '
                        f"[{describe(wrong_text)}]")
    wrong_text = [(x, y) for y in range(instruction_box[1], instruction_box[3])
                  for x in range(instruction_box[0], min(instruction_box[2], width))
                  if pixels[y][x] != instruction[y][x]]
    if wrong_text:
        problems.append(f"instruction line: {len(wrong_text)} pixels differ from the idle "
                        f"picture's [{describe(wrong_text)}]")

    def covered(x, y):
        return _in_box(status_box, x, y) or _in_box(instruction_box, x, y)

    expected = drag_line_pixels(x1, y1, x2, y2, status, width, height)
    drawn = {(x, y): pixels[y][x] for y in range(height) for x in range(width)
             if not covered(x, y) and pixels[y][x] != WHITE}
    if set(drawn) != expected:
        problems.append(
            f"line ({x1},{y1})-({x2},{y2}) outside the text cells: {len(expected)} pixels "
            f"expected, {len(drawn)} drawn; extra [{describe(set(drawn) - expected)}], "
            f"missing [{describe(expected - set(drawn))}]")
    colours = set(drawn.values())
    if len(colours) > 1:
        problems.append(f"the line has {len(colours)} colours: {sorted(colours)[:4]}")
    elif colours and colours.pop() not in generator_colours(100000):
        problems.append("the line's colour is none the line-colour generator makes")
    return problems
