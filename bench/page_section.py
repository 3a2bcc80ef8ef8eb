"""A benchmark's section of a docs page, written in place between its markers."""

from pathlib import Path


def write_section(path, text, start, end):
    """Puts `text`, which runs from the `start` marker to the `end` marker and
    a newline, in place of the page's section between those markers, or at
    the page's end where it has none. What follows keeps its blank line."""
    path = Path(path)
    old = path.read_text() if path.exists() else ""
    if start in old and end in old:
        before, rest = old.split(start, 1)
        after = rest.split(end, 1)[1].lstrip("\n")
        new = before + text + ("\n" if after else "") + after
    else:
        new = old.rstrip("\n") + ("\n\n" if old else "") + text
    path.write_text(new)
