"""The site folder as it ships: the files its service worker lists, and other
builds of it for the tests of updates, made from it as the build makes one
(every file changed, then cmake/page_worker.cmake run over the folder)."""

import json
import os
import pathlib
import re
import shutil
import subprocess

ROOT = pathlib.Path(__file__).resolve().parents[2]


def worker_files(folder):
    """The build's name and {file: SHA-256} as the folder's sw.js lists them."""
    text = (pathlib.Path(folder) / "sw.js").read_text()
    build = re.search(r'^var BUILD = "([0-9a-f]*)";$', text, re.M).group(1)
    files = re.search(r"^var FILES = (\{.*?\});$", text, re.M | re.S).group(1)
    return build, json.loads(files)


def page_names(folder):
    """The site's files as its sw.js lists them, or, for a folder whose sw.js
    lists none (a build folder, or the page before this worker), as its
    page-files.txt does."""
    folder = pathlib.Path(folder)
    if "// <build>" in (folder / "sw.js").read_text():
        return sorted(worker_files(folder)[1])
    return sorted((folder / "page-files.txt").read_text().split())


def mark_name(name):
    """The CSS custom property that tells which build a style sheet is."""
    return "--mark-" + re.sub(r"[^a-z0-9]", "-", name.lower())


def marked_build(source, dest, mark, keep_times=True):
    """A copy of the site `source` in `dest` in which every file carries
    `mark`: each script records it in self.skivoraMarks[name], each style
    sheet in a custom property, index.html in a meta element, the rest at
    their end (an SVG's as a comment, the manifest's as a member); sw.js
    lists the copy anew. With
    `keep_times` every time stamp is the source's, as a server that answers
    "not modified" by date alone would see a new version copied with its old
    times."""
    source, dest = pathlib.Path(source), pathlib.Path(dest)
    names = page_names(source)
    extra = [n for n in ("sw.js", "page-files.txt") if (source / n).is_file()]
    for name in names + extra:
        (dest / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source / name, dest / name)
    for name in names:
        path = dest / name
        data = path.read_bytes()
        if name.endswith(".js"):
            data += (f"\n;(self.skivoraMarks = self.skivoraMarks || {{}})"
                     f"[{json.dumps(name)}] = {json.dumps(mark)};\n").encode()
        elif name.endswith(".css"):
            data += f'\n:root {{ {mark_name(name)}: "{mark}"; }}\n'.encode()
        elif name.endswith(".html"):
            data = data.replace(b"</head>", f'<meta name="skivora-mark" content="{mark}">\n'
                                f"</head>".encode(), 1)
        elif name.endswith(".svg"):
            data += f"<!-- skivora-mark {mark} -->\n".encode()
        elif name.endswith(".webmanifest"):
            manifest = json.loads(data)
            manifest["skivora_mark"] = mark
            data = json.dumps(manifest).encode()
        else:
            data += f"\nskivora-mark {mark}\n".encode()
        path.write_bytes(data)
    if "// <build>" in (dest / "sw.js").read_text():
        subprocess.run(["cmake", f"-DSITE={dest}", "-P",
                        str(ROOT / "cmake" / "page_worker.cmake")], check=True)
    if keep_times:
        for path in dest.rglob("*"):
            stat = (source / path.relative_to(dest)).stat()
            os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))
    return dest


# Which build each file is, as the page runs it: the scripts and styles that
# ran, index.html, and every other file as fetched through the page (so
# through its service worker, when one is in control).
MARKS = """
const done = arguments[arguments.length - 1];
const names = arguments[0], properties = arguments[1];
const marks = {};
const ran = self.skivoraMarks || {};
const style = getComputedStyle(document.documentElement);
const meta = document.querySelector("meta[name=skivora-mark]");
marks["index.html"] = meta ? meta.content : null;
Promise.all(names.map(async name => {
  if (name.endsWith(".js")) {
    marks[name] = ran[name] || null;
  } else if (name.endsWith(".css")) {
    marks[name] = style.getPropertyValue(properties[name]).trim().replace(/"/g, "") || null;
  } else if (name !== "index.html") {
    const text = await (await fetch(name)).text();
    const found = /skivora-mark (\\w+)/.exec(text) || /"skivora_mark": "(\\w+)"/.exec(text);
    marks[name] = found ? found[1] : null;
  }
})).then(() => done(marks), e => done({error: String(e)}));
"""


def marks(page, folder, running=False):
    """{file: the mark of the build it came from} for every file of the site,
    or (`running`) only for those the page runs: its scripts, styles and
    index.html."""
    names = [n for n in page_names(folder)
             if not running or n.endswith((".js", ".css")) or n == "index.html"]
    return page.driver.execute_async_script(MARKS, names, {n: mark_name(n) for n in names})
