"""Pictures taken off an X screen: decoded to 8-bit RGB, written as PNG."""

from PIL import Image
from Xlib import X


class Picture:
    """width x height pixels as packed 8-bit RGB."""

    def __init__(self, width, height, rgb):
        if len(rgb) != width * height * 3:
            raise ValueError(f"{len(rgb)} bytes for {width}x{height}")
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i : i + 3])

    def rows(self):
        """Rows of (r, g, b) tuples, as the pixel oracle takes them."""
        rgb, w = self.rgb, self.width
        return [
            [tuple(rgb[i : i + 3]) for i in range(y * w * 3, (y + 1) * w * 3, 3)]
            for y in range(self.height)
        ]

    def crop(self, x, y, width, height):
        out = bytearray()
        for row in range(y, y + height):
            start = (row * self.width + x) * 3
            out += self.rgb[start : start + width * 3]
        return Picture(width, height, out)

    def save_png(self, path):
        Image.frombytes("RGB", (self.width, self.height), self.rgb).save(path, "PNG")


def _root_visual(screen):
    for depth in screen.allowed_depths:
        for visual in depth.visuals:
            if visual.visual_id == screen.root_visual:
                return visual
    raise RuntimeError("the root visual is not among the screen's visuals")


def _visual_masks(conn, screen):
    visual = _root_visual(screen)
    return visual.red_mask, visual.green_mask, visual.blue_mask


def _installed_colour_map(conn, screen):
    """The colour map the screen shows its pixels through."""
    installed = screen.root.list_installed_colormaps()
    cmap = installed[0] if installed else screen.default_colormap
    if isinstance(cmap, int):
        cmap = conn.create_resource_object("colormap", cmap)
    return cmap


def _through_colour_map(conn, screen, values):
    """{pixel value: rgb} as the screen shows them: through the colour map
    installed on it (a PseudoColor screen's pixels are indices into it)."""
    cmap = _installed_colour_map(conn, screen)
    values = sorted(values)
    colours = cmap.query_colors(values)
    return {v: bytes((c.red >> 8, c.green >> 8, c.blue >> 8)) for v, c in zip(values, colours)}


def _ramps(conn, screen):
    """A DirectColor XRGB8888 screen's three ramps, as byte translations:
    each channel's value is an index into its own ramp of the installed map."""
    colours = _installed_colour_map(conn, screen).query_colors(
        [i << 16 | i << 8 | i for i in range(256)])
    return [bytes(getattr(c, name) >> 8 for c in colours) for name in ("red", "green", "blue")]


def _channel(mask):
    """A mask's shift and its maximum value, to scale a channel to 8 bits."""
    shift = (mask & -mask).bit_length() - 1
    return shift, mask >> shift


def grab(conn, x, y, width, height, screen_number=0):
    """The screen's pixels in the rectangle (as the screen shows them, other
    windows included), as a Picture. Decodes TrueColor images of any depth,
    so a 16-bit screen reads as the same 8-bit colours ImageMagick makes,
    and the other visuals' pixels through the colour map installed."""
    screen = conn.screen(screen_number)
    image = screen.root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    bpp = next(f.bits_per_pixel for f in conn.display.info.pixmap_formats if f.depth == image.depth)
    size = bpp // 8
    if size not in (1, 2, 4):
        raise RuntimeError(f"unsupported pixmap format: {bpp} bits per pixel")
    pad = conn.display.info.bitmap_format_scanline_pad
    stride = ((width * bpp + pad - 1) // pad) * pad // 8
    order = "little" if conn.display.info.image_byte_order == X.LSBFirst else "big"
    masks = _visual_masks(conn, screen)
    visual_class = _root_visual(screen).visual_class
    data = image.data
    out = bytearray(width * height * 3)
    if (size == 4 and order == "little" and masks == (0xFF0000, 0xFF00, 0xFF)
            and visual_class in (X.TrueColor, X.DirectColor)):
        # The common XRGB8888 screen: bytes B, G, R, X, sliced row by row,
        # each through its ramp where the screen is DirectColor.
        red, green, blue = _ramps(conn, screen) if visual_class == X.DirectColor else (None,) * 3
        for row in range(height):
            line = data[row * stride : row * stride + width * 4]
            at = row * width * 3
            out[at : at + width * 3 : 3] = line[2::4].translate(red)
            out[at + 1 : at + width * 3 : 3] = line[1::4].translate(green)
            out[at + 2 : at + width * 3 : 3] = line[0::4].translate(blue)
        return Picture(width, height, out)
    channels = [_channel(m) for m in masks] if all(masks) else []
    cache = {}
    if visual_class != X.TrueColor or size == 1:
        values = {
            int.from_bytes(data[row * stride + col * size : row * stride + (col + 1) * size], order)
            for row in range(height) for col in range(width)
        }
        cache = _through_colour_map(conn, screen, values)
    o = 0
    for row in range(height):
        base = row * stride
        for col in range(width):
            i = base + col * size
            value = int.from_bytes(data[i : i + size], order)
            rgb = cache.get(value)
            if rgb is None:
                rgb = bytes(
                    (((value >> shift) & top) * 255 + top // 2) // top if top else 0 for shift, top in channels
                )
                cache[value] = rgb
            out[o : o + 3] = rgb
            o += 3
    return Picture(width, height, out)
