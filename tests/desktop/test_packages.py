"""The release packages as a packager and a user meet them.

The Debian source package: the upstream tarball the GPL offer names, which
alone is exactly the tracked files (debian/ included), and the debian/
folder; lintian; the .deb the tarball alone builds again, byte for byte. The .deb: what it holds and declares, its debug
symbols, lintian, AppStream; then installed with apt-get in a root of its own
over this machine's (never into the machine's: root, or sudo), started from
/usr/bin and from its desktop actions on Xvfb with openbox, ended with Esc,
and removed again. The zip: unpacked, what it holds, the .exe's imports,
resources and manifest, then started from the unpacked folder under Wine and
ended with Esc. All of them: built twice from this commit in two fresh
folders, byte for byte the same.

Without --deb / --zip, scripts/package.sh builds them first; the source
package and the debug symbols are the ones beside the .deb.
"""

import os
import re
import shlex
import shutil
import struct
import subprocess
import tarfile
import xml.etree.ElementTree as ET
import zipfile
from email.utils import parsedate_to_datetime
from pathlib import Path

import pefile
import pytest

from .private_root import PrivateRoot
from .program import CLIENT_SIZE, Launcher
from .wine import WineLauncher

pytestmark = pytest.mark.package

# Every file the .deb holds, with its mode; every folder of it is 755.
DEB_FILES = {
    "/usr/bin/skivora": "-rwxr-xr-x",
    "/usr/share/applications/org.example.skivora.desktop": "-rw-r--r--",
    "/usr/share/metainfo/org.example.skivora.metainfo.xml": "-rw-r--r--",
    "/usr/share/icons/hicolor/48x48/apps/skivora.png": "-rw-r--r--",
    "/usr/share/icons/hicolor/256x256/apps/skivora.png": "-rw-r--r--",
    "/usr/share/icons/hicolor/scalable/apps/skivora.svg": "-rw-r--r--",
    "/usr/share/man/man1/skivora.1.gz": "-rw-r--r--",
    "/usr/share/doc/skivora/copyright": "-rw-r--r--",
    # debian/changelog, made from NEWS; and NEWS itself, the upstream one
    "/usr/share/doc/skivora/changelog.Debian.gz": "-rw-r--r--",
    "/usr/share/doc/skivora/changelog.gz": "-rw-r--r--",
    # the user's README, not the developers' (its links lead nowhere here),
    # and the notices the copyright file points to, by that name
    "/usr/share/doc/skivora/README": "-rw-r--r--",
    "/usr/share/doc/skivora/THIRD_PARTY_NOTICES.md": "-rw-r--r--",
    "/usr/share/lintian/overrides/skivora": "-rw-r--r--",
}
# What the program links, as dpkg-shlibdeps finds it: XCB, xkbcommon,
# Wayland, the C and C++ runtimes, and nothing else.
DEPENDS = {"libc6", "libgcc-s1", "libstdc++6", "libwayland-client0", "libwayland-cursor0",
           "libxau6", "libxcb-shm0", "libxcb-xkb1", "libxcb-xrm0", "libxcb1", "libxdmcp6",
           "libxkbcommon-x11-0", "libxkbcommon0"}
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
def source_package(deb):
    """The source package and the debug symbols beside the .deb, by the names
    dpkg-buildpackage gives them."""
    version = field(deb, "Version")
    upstream = version.rsplit("-", 1)[0]
    arch = field(deb, "Architecture")
    found = {"dsc": deb.parent / f"skivora_{version}.dsc",
             "orig": deb.parent / f"skivora_{upstream}.orig.tar.gz",
             "debian": deb.parent / f"skivora_{version}.debian.tar.xz",
             "dbgsym": deb.parent / f"skivora-dbgsym_{version}_{arch}.deb"}
    missing = [str(path) for path in found.values() if not path.is_file()]
    assert not missing, f"not beside the .deb: {missing}"
    return found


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


def upstream(deb):
    """The package's version without its Debian revision: the program's."""
    return field(deb, "Version").rsplit("-", 1)[0]


def project_version(repo):
    return re.search(r"^project\(skivora VERSION (\S+)",
                     (repo / "CMakeLists.txt").read_text(), re.M).group(1)


def project_setting(repo, name):
    """A value packaging/project.cmake sets, where names and addresses live."""
    text = (repo / "packaging/project.cmake").read_text()
    return re.search(rf'^set\({name} "([^"]*)"\)', text, re.M).group(1)


def deb_contents(deb):
    listing = sh("dpkg-deb", "-c", deb).stdout.splitlines()
    return [line.split()[5].removeprefix(".") for line in listing]


# --- the .deb: what it holds and declares -----------------------------------


def test_deb_holds_the_program_its_entries_icons_and_documents(deb):
    listing = [line.split() for line in sh("dpkg-deb", "-c", deb).stdout.splitlines()]
    files = {entry[5].removeprefix("."): entry[0] for entry in listing
             if not entry[0].startswith("d")}
    folders = {entry[5]: entry[0] for entry in listing if entry[0].startswith("d")}
    assert files == DEB_FILES, (f"lacks {sorted(set(DEB_FILES) - set(files))}, holds besides "
                                f"{sorted(set(files) - set(DEB_FILES))}, modes {files}")
    assert set(folders.values()) == {"drwxr-xr-x"}, folders
    owners = {entry[1] for entry in listing}
    assert owners == {"root/root"}, owners


def test_deb_control_fields(deb, repo):
    # dpkg-shlibdeps found what the executable links, not a hand-written list.
    depends = {item.split()[0] for item in field(deb, "Depends").split(", ")}
    assert depends == DEPENDS, f"depends on {sorted(depends - DEPENDS)} besides, lacks " \
                               f"{sorted(DEPENDS - depends)}"
    empty = [f for f in ("Maintainer", "Section", "Priority", "Description") if not field(deb, f)]
    assert not empty, f"empty control fields: {empty}"
    # The project's release, in Debian's first revision of it.
    assert field(deb, "Version") == f"{project_version(repo)}-1", field(deb, "Version")
    assert field(deb, "Homepage") == project_setting(repo, "SKIVORA_HOMEPAGE")
    # What a user measures, not only what the program asks for, and both
    # window systems it runs on.
    description = field(deb, "Description")
    assert "394 x 375 client area" in description and "Wayland" in description and \
        "X11" in description, description
    # The glyphs are the unifont package's, compiled in: its source is named.
    unifont = sh("dpkg-query", "-W", "-f=${source:Package} (= ${source:Version})",
                 "unifont").stdout
    assert field(deb, "Built-Using") == unifont, field(deb, "Built-Using")


def test_deb_debug_symbols_are_the_programs(deb, deb_root, source_package, tmp_path):
    # dh_strip's dbgsym package: the debug info, found by the build id.
    notes = sh("readelf", "-n", deb_root / "usr/bin/skivora").stdout
    build_id = re.search(r"Build ID: ([0-9a-f]+)", notes).group(1)
    sh("dpkg-deb", "-x", source_package["dbgsym"], tmp_path)
    debug = tmp_path / f"usr/lib/debug/.build-id/{build_id[:2]}/{build_id[2:]}.debug"
    assert debug.is_file(), f"no {debug.name} for build id {build_id}"
    sections = sh("readelf", "-SW", debug).stdout
    assert ".debug_info" in sections, f"{debug} holds no .debug_info"
    depends = field(source_package["dbgsym"], "Depends")
    assert depends == f"skivora (= {field(deb, 'Version')})", depends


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
    changelog = sh("zcat", deb_root / "usr/share/doc/skivora/changelog.Debian.gz").stdout
    top = changelog.splitlines()[0]
    assert top.startswith(f"skivora ({version}) "), top
    releases = news_releases(repo)
    assert next(iter(releases)) == upstream(deb), f"NEWS starts with {next(iter(releases))}"
    # Every release and item of NEWS, in its order, however it is wrapped.
    headings = re.findall(r"^skivora \((\S+)\) ", changelog, re.M)
    assert headings == [f"{v}-1" for v in releases], (headings, list(releases))
    flat = " ".join(changelog.split())
    missing = [item for _, items in releases.values() for item in items
               if " ".join(item.split()) not in flat]
    assert not missing, f"NEWS items not in the changelog: {missing}"
    # NEWS itself is the upstream changelog.
    news = sh("zcat", deb_root / "usr/share/doc/skivora/changelog.gz").stdout
    assert news == (repo / "NEWS").read_text(), "changelog.gz is not NEWS"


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
    assert newest == upstream(deb), f"newest release {newest}"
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
    assert f"Skivora {upstream(deb)}" in text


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
        "debian/copyright")


def test_deb_licences_and_source(deb_root, source_package):
    # Debian's way: the copyright file holds the Expat text and refers to the
    # system's GPL-2, which every Debian has; it says where the source is,
    # and which: the tarball made beside this package, by its name.
    copyright_file = (deb_root / "usr/share/doc/skivora/copyright").read_text()
    assert f"Source: {SOURCE}" in copyright_file.splitlines(), "no Source: field"
    assert "Permission is hereby granted, free of charge" in copyright_file, "no Expat text"
    assert '"/usr/share/common-licenses/GPL-2"' in copyright_file
    assert Path("/usr/share/common-licenses/GPL-2").is_file()
    assert not PLACEHOLDER.search(copyright_file), PLACEHOLDER.search(copyright_file)
    readme = (deb_root / "usr/share/doc/skivora/README").read_text()
    assert SOURCE in readme, "the README does not say where the source is"
    for name in ("orig", "dsc", "debian"):
        assert source_package[name].name in " ".join(copyright_file.split()), (
            f"the copyright file does not name {source_package[name].name}")
    assert source_package["orig"].name in " ".join(readme.split()), (
        f"the README does not name {source_package['orig'].name}")


def test_lintian_is_quiet(deb, source_package):
    # As a distribution's packager runs it, on the source package and what it
    # builds: every tag down to the pedantic ones.
    done = sh("lintian", "--pedantic", "--fail-on", "error,warning,info,pedantic",
              source_package["dsc"], deb, source_package["dbgsym"], check=False)
    tags = [line for line in done.stdout.splitlines() if re.match(r"^[EWIP]: ", line)]
    assert done.returncode == 0 and not tags, f"lintian: {tags or done.stderr[-500:]}"


# --- the source package -------------------------------------------------------


def tracked_files(repo):
    """{path: bytes} of what git tracks, as it is in the work tree (what
    scripts/package.sh packs)."""
    names = sh("git", "-C", repo, "ls-files", "-z").stdout.split("\0")
    return {name: (repo / name).read_bytes() for name in names if name}


def test_source_package_is_the_tracked_files(source_package, repo, tmp_path):
    # dpkg-source -x checks the .dsc's checksums, unpacks the upstream
    # tarball and puts debian/ from the Debian one in place.
    sh("dpkg-source", "--no-copy", "-x", source_package["dsc"], tmp_path / "src")
    unpacked = {str(p.relative_to(tmp_path / "src")): p.read_bytes()
                for p in (tmp_path / "src").rglob("*") if p.is_file()}
    # quilt's record of the patches applied: there are none.
    quilt = {name for name in unpacked if name.startswith(".pc/")}
    assert (tmp_path / "src/.pc/applied-patches").read_text() == ""
    unpacked = {name: data for name, data in unpacked.items() if name not in quilt}
    tracked = tracked_files(repo)
    differ = sorted(n for n in tracked.keys() & unpacked.keys() if tracked[n] != unpacked[n])
    assert unpacked.keys() == tracked.keys() and not differ, (
        f"the source package lacks {sorted(tracked.keys() - unpacked.keys())}, holds "
        f"{sorted(unpacked.keys() - tracked.keys())} besides, differs in {differ}")
    # The upstream tarball alone is all of it too, debian/ included: the
    # whole source of every package, the web page's as well.
    with tarfile.open(source_package["orig"]) as orig:
        in_orig = {m.name.split("/", 1)[1] for m in orig.getmembers() if m.isfile()}
    with tarfile.open(source_package["debian"]) as debian:
        outside = [n for n in debian.getnames() if n.split("/")[0] != "debian"]
    assert in_orig == tracked.keys() and not outside, (
        sorted(in_orig ^ tracked.keys()), outside)


def test_source_tarball_is_stamped_with_the_release(source_package, deb, deb_root):
    # One time for every entry, the newest changelog entry's, which is what
    # dpkg-buildpackage stamps the rest with: the same bytes every time.
    changelog = sh("zcat", deb_root / "usr/share/doc/skivora/changelog.Debian.gz").stdout
    date = re.search(r"^ -- .*>  (.+)$", changelog, re.M).group(1)
    release = int(parsedate_to_datetime(date).timestamp())
    with tarfile.open(source_package["orig"]) as orig:
        members = orig.getmembers()
    top = f"skivora-{upstream(deb)}"
    names = [m.name for m in members]
    assert names[0] == top and all(n.startswith(top + "/") for n in names[1:]), names[:3]
    assert names == sorted(names, key=lambda n: n.split("/")), "entries not in order"
    assert {m.mtime for m in members} == {release}, {m.mtime for m in members}
    assert {(m.uid, m.gid) for m in members} == {(0, 0)}
    assert {m.mode for m in members if m.isfile()} <= {0o644, 0o755}
    header = source_package["orig"].read_bytes()[:10]
    # gzip keeps no name and no time of its own (no FNAME flag, MTIME 0).
    assert header[3] & 0x08 == 0 and header[4:8] == b"\0\0\0\0", header.hex()


def test_source_tarball_builds_the_same_deb_again(source_package, deb, tmp_path):
    # As whoever has only the tarball the notices name: unpacked elsewhere,
    # built with debhelper as its debian/rules says.
    shutil.copy(source_package["orig"], tmp_path)
    with tarfile.open(source_package["orig"]) as orig:
        orig.extractall(tmp_path)
    jobs = os.environ.get("JOBS", "8")
    done = subprocess.run(["dpkg-buildpackage", "-us", "-uc", "-b", f"-j{jobs}"],
                          cwd=tmp_path / f"skivora-{upstream(deb)}", capture_output=True,
                          text=True)
    assert done.returncode == 0, f"dpkg-buildpackage: {done.stdout[-1500:]}{done.stderr[-1500:]}"
    for built in (deb, source_package["dbgsym"]):
        again = tmp_path / built.name
        assert again.read_bytes() == built.read_bytes(), f"{built.name} differs when built again"


def test_debian_folder_names_the_projects_addresses(repo):
    # packaging/project.cmake holds them; debian/ must repeat them (a source
    # package is read as it is), and repeat them right.
    control = (repo / "debian/control").read_text()
    copyright_file = (repo / "debian/copyright").read_text()
    setting = {name: project_setting(repo, name) for name in (
        "SKIVORA_HOMEPAGE", "SKIVORA_VCS_BROWSER", "SKIVORA_SOURCE", "SKIVORA_AUTHORS",
        "SKIVORA_EMAIL", "SKIVORA_NAME")}
    contact = f"{setting['SKIVORA_AUTHORS']} <{setting['SKIVORA_EMAIL']}>"
    expected = [
        (control, f"Homepage: {setting['SKIVORA_HOMEPAGE']}"),
        (control, f"Vcs-Browser: {setting['SKIVORA_VCS_BROWSER']}"),
        (control, f"Maintainer: {contact}"),
        (copyright_file, f"Upstream-Name: {setting['SKIVORA_NAME']}"),
        (copyright_file, f"Upstream-Contact: {contact}"),
        (copyright_file, f"Source: {setting['SKIVORA_SOURCE']}"),
    ]
    missing = [line for text, line in expected if line not in text.splitlines()]
    assert not missing, f"debian/ lacks {missing}"
    watch = (repo / "debian/watch").read_text().splitlines()[-1]
    assert watch.startswith(setting["SKIVORA_SOURCE"] + " "), watch
    changelog = (repo / "debian/changelog").read_text()
    assert changelog.startswith(f"skivora ({project_version(repo)}-1) "), changelog[:40]
    assert f" -- {contact}  " in changelog, "debian/changelog's maintainer"


# --- the .deb installed in a root of its own, then removed ----------------------
# Never on this machine itself: a Skivora installed here stays as it is.


class InRoot(Launcher):
    """A program started in a private root, on the machine's displays."""

    def __init__(self, root, *command):
        self.root, self.base = root, command

    def command(self, args):
        return self.root.command([*self.base, *args])


def status_in(root):
    return root.run("dpkg-query", "-W", "-f=${Version} ${Status}", "skivora").stdout


def install(root, deb):
    """What the tests below do: apt-get install from a state without the
    package, so that what runs is this package's program."""
    if status_in(root).endswith("ok installed"):
        root.run("apt-get", "remove", "-y", "skivora")
    return root.run("apt-get", "install", "-y", deb)


def remove(root):
    return root.run("apt-get", "remove", "-y", "skivora")


def left_in(root, paths):
    found = root.run("sh", "-c", 'for p; do [ ! -e "$p" ] || echo "$p"; done', "sh", *paths)
    return found.stdout.split()


@pytest.fixture(scope="module")
def installed(deb, tmp_path_factory):
    """The package installed in a root of its own over this machine's, and
    gone with it afterwards, whatever the tests found."""
    with PrivateRoot(tmp_path_factory.mktemp("root")) as root:
        yield {"root": root, "install": install(root, deb), "contents": deb_contents(deb)}


def test_installed_with_apt_get(installed):
    done = installed["install"]
    assert done.returncode == 0, f"apt-get install: {done.stdout[-800:]}{done.stderr[-800:]}"
    owner = installed["root"].run("dpkg", "-S", "/usr/bin/skivora").stdout
    assert owner.startswith("skivora:"), f"/usr/bin/skivora belongs to {owner!r}"


def test_installed_program_runs_and_ends_with_escape(installed, display, start, deb):
    root = installed["root"]
    version = root.run("/usr/bin/skivora", "--version").stdout.splitlines()
    assert version[0] == f"skivora {upstream(deb)}", version
    assert any("GNU GPL version 2 or later" in line for line in version), version
    help_text = root.run("/usr/bin/skivora", "--help").stdout
    assert "Report bugs to: https://example.org/skivora/issues/" in help_text, help_text
    program = start(InRoot(root, "/usr/bin/skivora"), display, timeout=15)
    program.expect_idle("the installed program's window")
    program.key("Escape")
    program.expect_exit(0, "the installed program on Esc", timeout=10)


@pytest.mark.parametrize("action, scale", [("scale2", 2), ("scale3", 3)])
def test_installed_desktop_actions_start_it_at_their_scale(installed, make_display, start,
                                                           deb_root, action, scale):
    # As a launcher runs an action: its Exec line, the command found on PATH.
    exec_line, _ = desktop_actions(
        deb_root / "usr/share/applications/org.example.skivora.desktop")[action]
    display = make_display(wm="openbox", size=(1600, 1200))
    program = start(InRoot(installed["root"], *shlex.split(exec_line)), display, timeout=15)
    _, _, w, h = program.client_geometry()
    assert (w, h) == (CLIENT_SIZE[0] * scale, CLIENT_SIZE[1] * scale), (
        f"{exec_line}: the client area is {w}x{h}")
    program.key("Escape")
    program.expect_exit(0, f"{exec_line} on Esc", timeout=10)


def test_removed_with_apt_get_leaving_nothing(installed):
    root = installed["root"]
    done = remove(root)
    assert done.returncode == 0, f"apt-get remove: {done.stdout[-800:]}{done.stderr[-800:]}"
    files = [p for p in installed["contents"] if not p.endswith("/")]
    left = left_in(root, files)
    assert not left, f"left after removal: {left}"
    status = status_in(root)
    assert not status.endswith("ok installed"), f"dpkg still lists it: {status}"


def test_a_skivora_installed_on_the_machine_stays_after_the_package_tests(deb, tmp_path):
    # The machine, played by a root of its own, has another Skivora
    # installed; the package tests' root, made over it as the fixture above
    # is made over this machine, installs and removes this one.
    stub = tmp_path / "stub"
    (stub / "DEBIAN").mkdir(parents=True)
    (stub / "usr/bin").mkdir(parents=True)
    (stub / "DEBIAN/control").write_text(
        "Package: skivora\nVersion: 0.0.1-1\nArchitecture: all\n"
        "Maintainer: A user <user@example.org>\nDescription: a Skivora already installed\n")
    program = "#!/bin/sh\necho the Skivora already installed\n"
    (stub / "usr/bin/skivora").write_text(program)
    (stub / "usr/bin/skivora").chmod(0o755)
    sh("dpkg-deb", "--root-owner-group", "-b", stub, tmp_path / "stub.deb")
    with PrivateRoot(tmp_path / "machine") as machine:
        done = machine.run("dpkg", "-i", tmp_path / "stub.deb")
        assert done.returncode == 0, done.stderr
        before = status_in(machine)
        with PrivateRoot(tmp_path / "tests", over=machine) as tests:
            assert status_in(tests) == before, "the tests' root does not see the machine's"
            assert install(tests, deb).returncode == 0
            assert status_in(tests) == f"{field(deb, 'Version')} install ok installed"
            assert remove(tests).returncode == 0
        assert status_in(machine) == before == "0.0.1-1 install ok installed", before
        assert machine.run("cat", "/usr/bin/skivora").stdout == program
        others = left_in(machine, [p for p in deb_contents(deb)
                                   if p.startswith("/usr/share/") and not p.endswith("/")])
        assert not others, f"the package's files on the machine: {others}"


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
    v, arch = project_version(repo), sh("dpkg", "--print-architecture").stdout.strip()
    expected = {f"skivora_{v}.orig.tar.gz", f"skivora_{v}-1.dsc", f"skivora_{v}-1.debian.tar.xz",
                f"skivora_{v}-1_{arch}.deb", f"skivora-dbgsym_{v}-1_{arch}.deb",
                f"skivora-{v}-win64.zip"}
    assert set(built[0]) == set(built[1]) == expected, [sorted(b) for b in built]
    differ = [name for name in built[0] if built[0][name] != built[1][name]]
    assert not differ, f"{differ} differ between the two builds of {commit[:12]}"


# --- setting up without root --------------------------------------------------


def build_depends(repo):
    """{package: for the build's own tests only} of debian/control's Build-Depends."""
    lines = [line for line in (repo / "debian/control").read_text().splitlines()
             if not line.startswith("#")]
    start = next(i for i, line in enumerate(lines) if line.startswith("Build-Depends:"))
    text = lines[start].split(":", 1)[1]
    for line in lines[start + 1:]:
        if not line[:1].isspace():
            break
        text += line
    return {re.split(r"[\s(\[<:]", item.strip())[0]: "<!nocheck>" in item
            for item in text.split(",") if item.strip()}


@pytest.mark.parametrize("kind", ["run", "package"])
def test_deps_without_root_or_sudo_says_what_to_install(repo, tmp_path, kind):
    # A user who is not root, on a system with no sudo, and nothing installed.
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    for tool in ("bash", "grep"):
        (bin_dir / tool).symlink_to(shutil.which(tool))
    (bin_dir / "id").write_text("#!/bin/bash\necho 1000\n")
    (bin_dir / "dpkg-query").write_text("#!/bin/bash\nexit 1\n")
    for fake in ("id", "dpkg-query"):
        (bin_dir / fake).chmod(0o755)
    done = subprocess.run([str(bin_dir / "bash"), str(repo / "scripts/deps.sh"), kind],
                          capture_output=True, text=True, env={"PATH": str(bin_dir)})
    assert done.returncode != 0, "expected a failure without root or sudo"
    assert "sudo: command not found" not in done.stderr, done.stderr
    assert "libxcb1-dev" in done.stderr and "apt-get install" in done.stderr, done.stderr
    assert "as root" in done.stderr, done.stderr
    # What the build needs is debian/control's list: all of it for the
    # packages (debhelper, and the unit tests the package build runs), less
    # those to build and run the program; build-essential, as Debian assumes.
    listed = set(re.search(r"missing: (.*)", done.stderr).group(1).split())
    wanted = {"debhelper" if name == "debhelper-compat" else name
              for name, tests_only in build_depends(repo).items()
              if kind == "package" or not (tests_only or name == "debhelper-compat")}
    assert wanted | {"build-essential"} <= listed, sorted(wanted - listed)
    if kind == "run":
        assert listed == wanted | {"build-essential"}, sorted(listed - wanted)
