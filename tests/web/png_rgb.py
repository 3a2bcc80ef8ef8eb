"""Reads a PNG (as the virtual host writes them) into rows of (r, g, b) tuples."""

from PIL import Image


def read(path):
    with Image.open(path) as image:
        rgb = image.convert("RGB")
        width, height = rgb.size
        data = rgb.tobytes()
    stride = width * 3
    return [[tuple(data[y * stride + x * 3:y * stride + x * 3 + 3]) for x in range(width)]
            for y in range(height)]
