"""The release packages as a user meets them.

The .deb: what it holds and declares, lintian, AppStream; then installed with
apt-get on this machine, started from /usr/bin on Xvfb with openbox, ended
with Esc, and removed again (root, or sudo). The zip: unpacked, what it holds,
the .exe's imports, resources and manifest, then started from the unpacked
folder under Wine and ended with Esc. Both: built twice from this commit in
two fresh folders, byte for byte the same.

Without --deb / --zip, scripts/package.sh builds them first.
"""

import os
import re
import shutil
import struct
import subprocess
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

import pefile
import pytest

from .linux import LinuxLauncher
from .wine import WineLauncher

pytestmark = pytest.mark.package

DEB_PATHS = (
    "/usr/bin/skivora",
    "/usr/share/applications/org.example.skivora.desktop",
    "/usr/share/metainfo/org.example.skivora.metainfo.xml",
    "/usr/share/icons/hicolor/48x48/apps/skivora.png",
    "/usr/share/icons/hicolor/256x256/apps/skivora.png",
    "/usr/share/icons/hicolor/scalable/apps/skivora.svg",
    "/usr/share/man/man1/skivora.1.gz",
    "/usr/share/doc/skivora/copyright",
    "/usr/share/doc/skivora/changelog.gz",
    "/usr/share/doc/skivora/README",
    "/usr/share/doc/skivora/THIRD_PARTY_NOTICES.md",
)
# The developers' README (its links lead nowhere in the package) and a
# licence copy beside the copyright file, which holds it already.
DEB_NOT = ("/usr/share/doc/skivora/README.md", "/usr/share/doc/skivora/LICENSE")
METAINFO = "usr/share/metainfo/org.example.skivora.metainfo.xml"
# A configure_file variable left unreplaced.
PLACEHOLDER = re.compile(r"@[A-Z_]+@")
SOURCE = "https://example.org/skivora/source/"
SYSTEM_DLLS = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "MSVCRT.DLL"}
# Windows 7, 8, 8.1, 10 and 11 (one id for the last two).
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}


def sh(*command, check=True, **kwargs):
    return subprocess.run([str(c) for c in command], capture_output=True, text=True,
                          check=check, **kwargs)


def as_root(*command):
    """The command as root: directly, or through sudo."""
    prefix = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    return subprocess.run(prefix + [str(c) for c in command], capture_output=True, text=True,
                          env=env, timeout=600)


def build_packages(repo, kinds=("deb", "zip")):
    done = subprocess.run(["bash", str(repo / "scripts/package.sh"), *kinds], cwd=repo,
                          capture_output=True, text=True,
                          env=dict(os.environ, JOBS=os.environ.get("JOBS", "8")))
    if done.returncode != 0:
        pytest.fail(f"scripts/package.sh {' '.join(kinds)} failed: {done.stdout[-1500:]}"
                    f"{done.stderr[-1500:]}")
    return repo / "build/packages"


def one(folder, pattern):
    found = sorted(Path(folder).glob(pattern))
    assert len(found) == 1, f"expected one {pattern} in {folder}; seen {found}"
    return found[0]


@pytest.fixture(scope="module")
def packages_built(repo, pytestconfig):
    """The folder scripts/package.sh fills, built once when a package is not given."""
    wanted = [kind for kind in ("deb", "zip") if not pytestconfig.getoption(kind)]
    return build_packages(repo, wanted) if wanted else None


@pytest.fixture(scope="module")
def deb(pytestconfig, packages_built):
    given = pytestconfig.getoption("deb")
    return Path(given).resolve() if given else one(packages_built, "skivora_*.deb")


@pytest.fixture(scope="module")
def zip_path(pytestconfig, packages_built):
    given = pytestconfig.getoption("zip")
    return Path(given).resolve() if given else one(packages_built, "skivora-*-win64.zip")


@pytest.fixture(scope="module")
def deb_root(deb, tmp_path_factory):
    root = tmp_path_factory.mktemp("deb") / "root"
    sh("dpkg-deb", "-x", deb, root)
    return root


def field(deb, name):
    return sh("dpkg-deb", "-f", deb, name).stdout.strip()


def deb_contents(deb):
    listing = sh("dpkg-deb", "-c", deb).stdout.splitlines()
    return [line.split()[5].removeprefix(".") for line in listing]


# --- the .deb: what it holds and declares -----------------------------------


def test_deb_holds_the_program_its_entries_icons_and_documents(deb):
    contents = set(deb_contents(deb))
    missing = [p for p in DEB_PATHS if p not in contents]
    extra = [p for p in DEB_NOT if p in contents]
    assert not missing and not extra, f"the package lacks {missing}, and holds {extra}"


def test_deb_control_fields(deb):
    # dpkg-shlibdeps found what the executable links, not a hand-written list.
    depends = field(deb, "Depends")
    assert "libxcb1" in depends and "libc6" in depends, depends
    assert "sdl" not in depends.lower(), depends
    empty = [f for f in ("Maintainer", "Section", "Priority", "Description") if not field(deb, f)]
    assert not empty, f"empty control fields: {empty}"
    # What a user measures, not only what the program asks for.
    assert "394 x 375 client area" in field(deb, "Description")


def test_deb_program_is_stripped_as_debian_strips(deb_root):
    sections = sh("readelf", "-SW", deb_root / "usr/bin/skivora").stdout
    names = set(re.findall(r"\]\s+(\S+)", sections))
    kept = names & {".symtab", ".debug_info", ".comment", ".note"}
    assert not kept, f"/usr/bin/skivora still has {sorted(kept)}"


def news_releases(repo):
    """{version: (date, [items, continuation lines joined])} of NEWS."""
    releases, items = {}, None
    for line in (repo / "NEWS").read_text().splitlines():
        heading = re.match(r"^Version (\S+) \((\d{4}-\d\d-\d\d)\)$", line)
        if heading:
            items = []
            releases[heading.group(1)] = (heading.group(2), items)
        elif items is not None and line.startswith("  * "):
            items.append(line[4:])
        elif items is not None and line.startswith("    "):
            items[-1] += " " + line.strip()
    return releases


def test_deb_changelog_is_made_from_news(deb, deb_root, repo):
    version = field(deb, "Version")
    changelog = sh("zcat", deb_root / "usr/share/doc/skivora/changelog.gz").stdout
    top = changelog.splitlines()[0]
    assert top.startswith(f"skivora ({version}) "), top
    releases = news_releases(repo)
    assert next(iter(releases)) == version, f"NEWS starts with {next(iter(releases))}"
    # Every release and item of NEWS, in its order, however it is wrapped.
    headings = re.findall(r"^skivora \((\S+)\) ", changelog, re.M)
    assert headings == list(releases), (headings, list(releases))
    flat = " ".join(changelog.split())
    missing = [item for _, items in releases.values() for item in items
               if " ".join(item.split()) not in flat]
    assert not missing, f"NEWS items not in the changelog: {missing}"


def test_deb_desktop_entry(deb_root):
    desktop = deb_root / "usr/share/applications/org.example.skivora.desktop"
    validated = sh("desktop-file-validate", desktop, check=False)
    report = validated.stdout + validated.stderr
    assert validated.returncode == 0 and not re.search(r"(error|warning|hint):", report), report
    lines = desktop.read_text().splitlines()
    # The launcher starts the program with no arguments, by the name the
    # package installs, with its icon, in one main menu category.
    for line in ("Exec=skivora", "Icon=skivora", "Terminal=false", "Name=Skivora",
                 "Categories=Education;ComputerScience;"):
        assert line in lines, f"the desktop entry lacks {line!r}"
    keys = {line.split("=", 1)[0] for line in lines if "=" in line}
    for key in ("GenericName", "Name[ja]", "Comment", "Comment[ja]", "Keywords"):
        assert key in keys, f"the desktop entry lacks {key}"
    # PlotLine rounds down; it is not Bresenham's midpoint line.
    keywords = next(line for line in lines if line.startswith("Keywords="))
    assert "bresenham" not in keywords.lower(), keywords
    # A task bar finds the entry of a window by its class (X11) or app id
    # (Wayland): the AppStream id, which names the entry too.
    assert "StartupWMClass=org.example.skivora" in lines, "the desktop entry's StartupWMClass"
    # The classroom sizes, as actions a launcher offers beside the program.
    actions = desktop_actions(desktop)
    assert {name: exec_line for name, (exec_line, _) in actions.items()} == {
        "scale2": "skivora --scale 2", "scale3": "skivora --scale 3"}, actions
    assert all(f"{n}×" in title for n, (_, title) in zip((2, 3), actions.values())), actions


def desktop_actions(desktop):
    """{action: (Exec, Name)} of the desktop entry's Actions, in their order."""
    groups, group = {}, None
    for line in desktop.read_text().splitlines():
        if line.startswith("["):
            group = groups.setdefault(line.strip("[]"), {})
        elif "=" in line and group is not None:
            key, value = line.split("=", 1)
            group[key] = value
    names = groups["Desktop Entry"].get("Actions", "").rstrip(";").split(";")
    return {name: (groups[f"Desktop Action {name}"]["Exec"],
                   groups[f"Desktop Action {name}"]["Name"]) for name in names if name}


def test_deb_appstream_metainfo_validates_and_names_this_release(deb, deb_root, repo):
    metainfo = deb_root / METAINFO
    validated = sh("appstreamcli", "validate", "--no-net", "--pedantic", metainfo, check=False)
    assert validated.returncode == 0, validated.stdout + validated.stderr
    component = ET.parse(metainfo).getroot()
    assert component.get("type") == "desktop-application"
    assert component.findtext("id") == "org.example.skivora"
    # Named after the id, as AppStream and the desktop-entry standard ask.
    assert component.find("launchable").text == "org.example.skivora.desktop"
    urls = {url.get("type"): url.text for url in component.findall("url")}
    assert set(urls) == {"homepage", "bugtracker", "vcs-browser"}, urls
    for tag in ("summary", "description", "screenshots/screenshot/image", "content_rating",
                "metadata_license", "project_license"):
        assert component.find(tag) is not None, f"the metainfo lacks <{tag}>"
    newest = component.find("releases/release").get("version")
    assert newest == field(deb, "Version"), f"newest release {newest}"
    # The releases are NEWS's, items and all.
    releases = {r.get("version"): (r.get("date"), [" ".join("".join(li.itertext()).split())
                                                    for li in r.iter("li")])
                for r in component.findall("releases/release")}
    assert releases == news_releases(repo), releases


def test_deb_manual_page(deb, deb_root):
    page = deb_root / "usr/share/man/man1/skivora.1.gz"
    rendered = subprocess.run(["man", "--warnings", "-l", str(page)], capture_output=True,
                              text=True, env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
    assert rendered.returncode == 0 and rendered.stderr == "", rendered.stderr
    text = rendered.stdout
    for section in ("OPTIONS", "KEYS", "ENVIRONMENT", "EXIT STATUS", "BUGS", "EXAMPLES",
                    "AUTHORS", "SEE ALSO"):
        assert re.search(rf"^{section}$", text, re.M), f"the manual page lacks {section}"
    for words in ("-h, --help", "--version", "--scale N", "SKIVORA_HOST", "SKIVORA_SCALE",
                  "GDK_SCALE", "Xft.dpi", "SKIVORA_STATS_FILE"):
        assert words in text, f"the manual page does not mention {words!r}"
    # The shipped program writes the stats file when asked: the page says so.
    assert "reads no files and writes none." not in " ".join(text.split())
    # Justified text: the spaces between words vary.
    assert re.search(r"client\s+area\s+of\s+394\s+×\s+375", text), "the 394 x 375 client area"
    assert f"Skivora {field(deb, 'Version')}" in text


def test_deb_readme_is_the_users(deb_root):
    readme = (deb_root / "usr/share/doc/skivora/README").read_text()
    for words in ("Esc, X, F9 or F12", "ウィンドウを左クリックしたままカーソルを移動", "MIT",
                  "GPL", "394 x 375"):
        assert words in readme, f"the README does not say {words!r}"
    assert "](" not in readme and not PLACEHOLDER.search(readme), "links or placeholders"


def test_deb_icons_are_the_svg_rendered(deb_root, tmp_path):
    # So that an edited SVG cannot ship with stale PNGs.
    icons = deb_root / "usr/share/icons/hicolor"
    for size in (48, 256):
        png = icons / f"{size}x{size}/apps/skivora.png"
        render = tmp_path / f"render-{size}.png"
        sh("rsvg-convert", "-w", size, "-h", size, icons / "scalable/apps/skivora.svg",
           "-o", render)
        got = sh("identify", "-format", "%wx%h", png).stdout
        diff = sh("compare", "-metric", "AE", png, render, "null:", check=False).stderr.strip()
        assert (got, diff) == (f"{size}x{size}", "0"), (
            f"the {size} px icon is {got}, differing from the SVG's rendering in {diff} pixels "
            "(run packaging/render-icons.sh)")


def test_deb_glyph_licence_is_the_font_packages(deb_root):
    # The licence the notice quotes is still the one Debian's unifont states.
    font = Path("/usr/share/doc/unifont/copyright").read_text()
    files_star = font.split("Files: *", 1)[1].splitlines()[:12]
    ours = (deb_root / "usr/share/doc/skivora/copyright").read_text().splitlines()
    assert "License: GPL-2+" in files_star and "License: GPL-2+" in ours, (
        "the unifont package's licence changed: update THIRD_PARTY_NOTICES.md and "
        "packaging/copyright")


def test_deb_licences_and_source(deb_root):
    # Debian's way: the copyright file holds the Expat text and refers to the
    # system's GPL-2, which every Debian has; it says where the source is.
    copyright_file = (deb_root / "usr/share/doc/skivora/copyright").read_text()
    assert f"Source: {SOURCE}" in copyright_file.splitlines(), "no Source: field"
    assert "Permission is hereby granted, free of charge" in copyright_file, "no Expat text"
    assert '"/usr/share/common-licenses/GPL-2"' in copyright_file
    assert Path("/usr/share/common-licenses/GPL-2").is_file()
    assert not PLACEHOLDER.search(copyright_file), PLACEHOLDER.search(copyright_file)
    readme = (deb_root / "usr/share/doc/skivora/README").read_text()
    assert SOURCE in readme, "the README does not say where the source is"


def test_deb_lintian_is_quiet(deb):
    # As a distribution's packager runs it: every tag down to the pedantic ones.
    done = sh("lintian", "--pedantic", "--fail-on", "error,warning,info,pedantic", deb,
              check=False)
    tags = [line for line in done.stdout.splitlines() if re.match(r"^[EWIP]: ", line)]
    assert done.returncode == 0 and not tags, f"lintian: {tags or done.stderr[-500:]}"


# --- the .deb installed on this machine, then removed ------------------------


@pytest.fixture(scope="module")
def installed(deb):
    """The package installed from a clean state, so that what runs is this
    package's program; removed afterwards whatever the tests found."""
    if sh("dpkg-query", "-W", "-f=${Status}", "skivora", check=False).stdout.endswith(
            "ok installed"):
        as_root("apt-get", "remove", "-y", "-o", "DPkg::Lock::Timeout=300", "skivora")
    done = as_root("apt-get", "install", "-y", "-o", "DPkg::Lock::Timeout=300", deb)
    result = {"install": done, "contents": deb_contents(deb)}
    yield result
    if "remove" not in result:
        as_root("apt-get", "remove", "-y", "-o", "DPkg::Lock::Timeout=300", "skivora")


def test_installed_with_apt_get(installed):
    done = installed["install"]
    assert done.returncode == 0, f"apt-get install: {done.stdout[-800:]}{done.stderr[-800:]}"
    owner = sh("dpkg", "-S", "/usr/bin/skivora", check=False).stdout
    assert owner.startswith("skivora:"), f"/usr/bin/skivora belongs to {owner!r}"


def test_installed_program_runs_and_ends_with_escape(installed, display, start, deb):
    version = sh("/usr/bin/skivora", "--version").stdout.splitlines()
    assert version[0] == f"skivora {field(deb, 'Version')}", version
    assert any("GNU GPL version 2 or later" in line for line in version), version
    help_text = sh("/usr/bin/skivora", "--help").stdout
    assert "Report bugs to: https://example.org/skivora/issues/" in help_text, help_text
    program = start(LinuxLauncher("/usr/bin/skivora"), display, timeout=15)
    program.expect_idle("the installed program's window")
    program.key("Escape")
    program.expect_exit(0, "the installed program on Esc", timeout=10)


def test_removed_with_apt_get_leaving_nothing(installed):
    done = as_root("apt-get", "remove", "-y", "-o", "DPkg::Lock::Timeout=300", "skivora")
    installed["remove"] = done
    assert done.returncode == 0, f"apt-get remove: {done.stdout[-800:]}{done.stderr[-800:]}"
    left = [p for p in installed["contents"] if Path(p).is_file()]
    assert not left and not Path("/usr/bin/skivora").exists(), f"left after removal: {left}"
    status = sh("dpkg-query", "-W", "-f=${Status}", "skivora", check=False).stdout
    assert not status.endswith("ok installed"), f"dpkg still lists it: {status}"


# --- the zip: what it holds ---------------------------------------------------


@pytest.fixture(scope="module")
def unpacked(zip_path, tmp_path_factory):
    where = tmp_path_factory.mktemp("zip")
    sh("unzip", "-q", zip_path, "-d", where)
    return where / zip_path.stem


def test_zip_is_one_folder_of_the_program_and_its_texts(zip_path, unpacked):
    files = sorted(str(p.relative_to(unpacked.parent)) for p in unpacked.parent.rglob("*")
                   if p.is_file())
    name = zip_path.stem
    assert files == [f"{name}/{f}" for f in (
        "LICENSE.txt", "NEWS.txt", "README.txt", "THIRD_PARTY_NOTICES.txt", "japanese-line.png",
        "skivora.exe")], files


def test_zip_entries_are_sorted_with_one_time(zip_path, repo):
    with zipfile.ZipFile(zip_path) as z:
        names = [i.filename for i in z.infolist()]
        times = {i.date_time for i in z.infolist()}
    assert names == sorted(names), names
    assert len(times) == 1, f"the entries carry {len(times)} different times: {sorted(times)}"


def test_zip_texts_are_notepad_friendly(unpacked):
    for text in ("README.txt", "LICENSE.txt", "NEWS.txt", "THIRD_PARTY_NOTICES.txt"):
        data = (unpacked / text).read_bytes()
        assert data, f"{text} is empty"
        lines = data.split(b"\n")[:-1]
        assert all(line.endswith(b"\r") for line in lines), f"{text}: not every line ends CR LF"
    readme = (unpacked / "README.txt").read_text()
    assert not PLACEHOLDER.search(readme), PLACEHOLDER.search(readme)
    # Notepad before Windows 10 1903 reads a text without a BOM as the ANSI
    # code page: ASCII reads the same in all of them.
    assert readme.isascii(), "README.txt is not plain ASCII"
    # Only our own code is in this build: the MIT text, and where the source is.
    assert (unpacked / "LICENSE.txt").read_text().startswith("MIT License")
    assert SOURCE in readme and "LICENSE.txt" in readme, "README.txt: licence or source"


def test_zip_carries_the_notice_of_the_runtime_it_links(unpacked):
    # The mingw-w64 start-up code in skivora.exe: its licence asks for its
    # notice beside the binary, word for word as Debian's package gives it.
    record = Path("/usr/share/doc/mingw-w64-x86-64-dev/copyright").read_text().splitlines()
    start = record.index("License: ZPL-2.1") + 1
    end = next(i for i in range(start, len(record)) if not record[i].startswith(" "))
    zpl = " ".join(" ".join("" if line == " ." else line for line in record[start:end]).split())
    notices = " ".join((unpacked / "THIRD_PARTY_NOTICES.txt").read_text().split())
    assert "Copyright (c) 2009-2016 the mingw-w64 project" in notices
    assert zpl in notices, "THIRD_PARTY_NOTICES lacks the mingw-w64 runtime's ZPL notice"


def test_zip_readme_says_how_to_see_the_japanese_line(unpacked, repo):
    readme = " ".join((unpacked / "README.txt").read_text().split())
    for words in ("language for non-Unicode programs", "Change system locale",
                  "localedef -i ja_JP -f UTF-8", "LC_ALL=ja_JP.UTF-8 wine skivora.exe",
                  "japanese-line.png"):
        assert words in readme, f"README.txt does not say {words!r}"
    picture = (unpacked / "japanese-line.png").read_bytes()
    assert picture == (repo / "packaging/japanese-line.png").read_bytes()
    width, height = struct.unpack(">II", picture[16:24])
    assert picture.startswith(b"\x89PNG") and width >= 200 and height >= 40, (width, height)


def test_zip_news_is_the_repositorys(unpacked, repo):
    assert (unpacked / "NEWS.txt").read_text() == (repo / "NEWS").read_text()


# --- the .exe's headers and resources, read from the file -----------------------


def resource(pe, kind, ident):
    """The bytes of the first language of resource (kind, ident), or None."""
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for by_type in directory.entries if directory is not None else ():
        if by_type.id != kind:
            continue
        for by_name in by_type.directory.entries:
            if by_name.id == ident:
                data = by_name.directory.entries[0].data.struct
                return pe.get_data(data.OffsetToData, data.Size)
    return None


RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


@pytest.fixture(scope="module")
def exe(unpacked):
    return pefile.PE(str(unpacked / "skivora.exe"))


def test_exe_imports_only_system_dlls(exe):
    # Nothing but the .exe ships, so it may import only DLLs every Windows has.
    assert exe.OPTIONAL_HEADER.Magic == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS, "not PE32+"
    dlls = [entry.dll.decode().upper() for entry in exe.DIRECTORY_ENTRY_IMPORT]
    assert dlls and not set(dlls) - SYSTEM_DLLS, f"imports {dlls}"


def test_exe_carries_its_icon_and_version_details(exe):
    assert resource(exe, RT_GROUP_ICON, 1) is not None, "no group icon"
    version = resource(exe, RT_VERSION, 1)
    assert version is not None and "Skivora".encode("utf-16-le") in version, "no version details"
    assert "ProductName".encode("utf-16-le") in version


def test_exe_has_no_link_time(exe):
    # A time stamp would make each build's bytes differ.
    stamp = exe.FILE_HEADER.TimeDateStamp
    assert stamp == 0, f"PE time stamp 0x{stamp:x}"


def test_exe_manifest_is_there_and_well_formed(exe):
    raw = resource(exe, RT_MANIFEST, 1)
    assert raw is not None, "no RT_MANIFEST resource 1 (CREATEPROCESS_MANIFEST_RESOURCE_ID)"
    root = ET.fromstring(raw)  # raises on XML that is not well-formed
    v1, v3 = "{urn:schemas-microsoft-com:asm.v1}", "{urn:schemas-microsoft-com:asm.v3}"
    compat = "{urn:schemas-microsoft-com:compatibility.v1}"
    assert root.tag == f"{v1}assembly" and root.get("manifestVersion") == "1.0", root.tag
    levels = [e.get("level") for e in root.iter(f"{v3}requestedExecutionLevel")]
    assert levels == ["asInvoker"], levels
    supported = {e.get("Id") for e in root.iter(f"{compat}supportedOS")}
    assert supported == SUPPORTED_OS, sorted(supported)
    aware = [e.text for e in root.iter(
        "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware")]
    awareness = [e.text for e in root.iter(
        "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness")]
    assert (aware, awareness) == (["false"], ["unaware"]), (aware, awareness)


# --- the zip under Wine --------------------------------------------------------


def drawn_by_wine(picture):
    """Wine draws the text in its own smoothed font, so the picture is judged
    by what any font gives: dark pixels in the status line's row, white
    everywhere below the text."""
    rows = picture.rows()
    status = [p for y in range(10, 26) for p in rows[y][10:200]]
    problems = []
    if not any(max(p) < 96 for p in status):
        problems.append("no dark pixel in the status line's row")
    below = {p for row in rows[50:] for p in row}
    if below != {(255, 255, 255)}:
        problems.append(f"below the text not all white: {sorted(below)[:3]}")
    return problems


@pytest.mark.wine
def test_exe_under_wine_opens_its_window_and_ends_with_escape(unpacked, wine_prefix, display,
                                                               start):
    # Started from its unpacked folder, as a double-click does.
    launcher = WineLauncher(unpacked / "skivora.exe", wine_prefix, japanese=False, cwd=unpacked)
    program = start(launcher, display, stats=False, timeout=30)
    program.expect_picture("skivora.exe under Wine", drawn_by_wine,
                           "white below the text, dark text in the status row")
    program.key("Escape")
    program.expect_exit(0, "skivora.exe on Esc", timeout=10)


# --- built twice, the same bytes ----------------------------------------------


def test_one_commit_built_in_two_folders_gives_the_same_packages(repo, tmp_path):
    commit = sh("git", "-C", repo, "rev-parse", "HEAD").stdout.strip()
    built = []
    for name in ("one", "two-elsewhere"):
        clone = tmp_path / name / "skivora"
        sh("git", "clone", "-q", "--no-checkout", repo, clone)
        sh("git", "-C", clone, "checkout", "-q", commit)
        folder = build_packages(clone)
        built.append({p.name: p.read_bytes() for p in folder.iterdir()})
    assert sorted(built[0]) == sorted(built[1]) and len(built[0]) == 2, [sorted(b) for b in built]
    differ = [name for name in built[0] if built[0][name] != built[1][name]]
    assert not differ, f"{differ} differ between the two builds of {commit[:12]}"


# --- setting up without root --------------------------------------------------


def test_deps_without_root_or_sudo_says_what_to_install(repo, tmp_path):
    # A user who is not root, on a system with no sudo, and nothing installed.
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    for tool in ("bash", "grep"):
        (bin_dir / tool).symlink_to(shutil.which(tool))
    (bin_dir / "id").write_text("#!/bin/bash\necho 1000\n")
    (bin_dir / "dpkg-query").write_text("#!/bin/bash\nexit 1\n")
    for fake in ("id", "dpkg-query"):
        (bin_dir / fake).chmod(0o755)
    done = subprocess.run([str(bin_dir / "bash"), str(repo / "scripts/deps.sh"), "run"],
                          capture_output=True, text=True, env={"PATH": str(bin_dir)})
    assert done.returncode != 0, "expected a failure without root or sudo"
    assert "sudo: command not found" not in done.stderr, done.stderr
    assert "libxcb1-dev" in done.stderr and "apt-get install" in done.stderr, done.stderr
    assert "as root" in done.stderr, done.stderr
