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

import pytest

from .linux import LinuxLauncher
from .wine import WineLauncher

pytestmark = pytest.mark.package

DEB_PATHS = (
    "/usr/bin/skivora",
    "/usr/share/applications/skivora.desktop",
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


def test_deb_changelog_tops_with_this_version(deb, deb_root):
    version = field(deb, "Version")
    top = sh("zcat", deb_root / "usr/share/doc/skivora/changelog.gz").stdout.splitlines()[0]
    assert top.startswith(f"skivora ({version}) "), top


def test_deb_desktop_entry(deb_root):
    desktop = deb_root / "usr/share/applications/skivora.desktop"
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


def test_deb_appstream_metainfo_validates_and_names_this_release(deb, deb_root):
    metainfo = deb_root / METAINFO
    validated = sh("appstreamcli", "validate", "--no-net", "--pedantic", metainfo, check=False)
    assert validated.returncode == 0, validated.stdout + validated.stderr
    component = ET.parse(metainfo).getroot()
    assert component.get("type") == "desktop-application"
    assert component.findtext("id") == "org.example.skivora"
    assert component.find("launchable").text == "skivora.desktop"
    for tag in ("summary", "description", "screenshots/screenshot/image", "content_rating",
                "metadata_license", "project_license"):
        assert component.find(tag) is not None, f"the metainfo lacks <{tag}>"
    newest = component.find("releases/release").get("version")
    assert newest == field(deb, "Version"), f"newest release {newest}"


def test_deb_manual_page(deb, deb_root):
    page = deb_root / "usr/share/man/man1/skivora.1.gz"
    rendered = subprocess.run(["man", "--warnings", "-l", str(page)], capture_output=True,
                              text=True, env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
    assert rendered.returncode == 0 and rendered.stderr == "", rendered.stderr
    text = rendered.stdout
    for section in ("OPTIONS", "KEYS", "ENVIRONMENT", "EXIT STATUS", "BUGS", "SEE ALSO"):
        assert re.search(rf"^{section}$", text, re.M), f"the manual page lacks {section}"
    for words in ("--help", "--version", "SKIVORA_HOST", "SKIVORA_SCALE", "GDK_SCALE",
                  "Xft.dpi"):
        assert words in text, f"the manual page does not mention {words!r}"
    # Justified text: the spaces between words vary.
    assert re.search(r"client\s+area\s+of\s+394\s+×\s+375", text), "the 394 x 375 client area"
    assert f"Skivora {field(deb, 'Version')}" in text


def test_deb_readme_is_the_users(deb_root):
    readme = (deb_root / "usr/share/doc/skivora/README").read_text()
    for words in ("Esc, X, F9 or F12", "ウィンドウを左クリックしたままカーソルを移動", "MIT",
                  "GPL", "394 x 375"):
        assert words in readme, f"the README does not say {words!r}"
    assert "](" not in readme and "@PROJECT_VERSION@" not in readme, "links or placeholders"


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


def test_deb_lintian_is_quiet(deb):
    done = sh("lintian", "--fail-on", "error,warning", deb, check=False)
    tags = [line for line in done.stdout.splitlines() if re.match(r"^[EW]: ", line)]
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
    assert sh("/usr/bin/skivora", "--version").stdout == f"skivora {field(deb, 'Version')}\n"
    program = start(LinuxLauncher("/usr/bin/skivora"), display, timeout=15)
    program.expect_idle("the installed program's window")
    program.key("Escape")
    code, seconds = program.wait_exit(10)
    assert code == 0, f"the installed program on Esc: exit {code} after {seconds:.1f} s"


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


def test_zip_is_one_folder_of_four_files(zip_path, unpacked):
    files = sorted(str(p.relative_to(unpacked.parent)) for p in unpacked.parent.rglob("*")
                   if p.is_file())
    name = zip_path.stem
    assert files == [f"{name}/LICENSE.txt", f"{name}/README.txt",
                     f"{name}/THIRD_PARTY_NOTICES.txt", f"{name}/skivora.exe"], files


def test_zip_entries_are_sorted_with_one_time(zip_path, repo):
    with zipfile.ZipFile(zip_path) as z:
        names = [i.filename for i in z.infolist()]
        times = {i.date_time for i in z.infolist()}
    assert names == sorted(names), names
    assert len(times) == 1, f"the entries carry {len(times)} different times: {sorted(times)}"


def test_zip_texts_are_notepad_friendly(unpacked):
    for text in ("README.txt", "LICENSE.txt", "THIRD_PARTY_NOTICES.txt"):
        data = (unpacked / text).read_bytes()
        assert data, f"{text} is empty"
        lines = data.split(b"\n")[:-1]
        assert all(line.endswith(b"\r") for line in lines), f"{text}: not every line ends CR LF"
    assert b"@PROJECT_VERSION@" not in (unpacked / "README.txt").read_bytes()
    assert (unpacked / "LICENSE.txt").read_text().startswith("MIT License")


# --- the .exe's headers and resources, read from the file -----------------------


class PeFile:
    """Just enough of a PE image: the file header's time stamp, the imported
    DLLs and the resources by type and name."""

    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
        sections, self.timestamp = struct.unpack_from("<HI", data, pe + 6)
        optional_size = struct.unpack_from("<H", data, pe + 20)[0]
        optional = pe + 24
        assert struct.unpack_from("<H", data, optional)[0] == 0x20B, "not PE32+"
        self.directories = [struct.unpack_from("<II", data, optional + 112 + 8 * i)
                            for i in range(16)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((address, max(size, raw_size), raw))

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError(f"RVA 0x{rva:x} is in no section")

    def cstring(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode()

    def imported_dlls(self):
        rva, _ = self.directories[1]
        dlls, at = [], self.offset(rva)
        while True:
            entry = struct.unpack_from("<IIIII", self.data, at)
            if not any(entry):
                return dlls
            dlls.append(self.cstring(entry[3]).upper())
            at += 20

    def resource(self, kind, name):
        """The bytes of the first language of resource (kind, name), or None."""
        base = self.offset(self.directories[2][0])

        def entries(at):
            named, numbered = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + numbered):
                ident, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                yield ident, target

        def find(at, ident):
            for entry, target in entries(at):
                if entry == ident:
                    return target
            return None

        by_type = find(base, kind)
        by_name = by_type is not None and find(base + (by_type & 0x7FFFFFFF), name)
        if not by_name:
            return None
        language = next(entries(base + (by_name & 0x7FFFFFFF)))[1]
        rva, size = struct.unpack_from("<II", self.data, base + language)
        at = self.offset(rva)
        return self.data[at:at + size]


RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


@pytest.fixture(scope="module")
def exe(unpacked):
    return PeFile((unpacked / "skivora.exe").read_bytes())


def test_exe_imports_only_system_dlls(exe):
    # Nothing but the .exe ships, so it may import only DLLs every Windows has.
    dlls = exe.imported_dlls()
    assert dlls and not set(dlls) - SYSTEM_DLLS, f"imports {dlls}"


def test_exe_carries_its_icon_and_version_details(exe):
    assert exe.resource(RT_GROUP_ICON, 1) is not None, "no group icon"
    version = exe.resource(RT_VERSION, 1)
    assert version is not None and "Skivora".encode("utf-16-le") in version, "no version details"
    assert "ProductName".encode("utf-16-le") in version


def test_exe_has_no_link_time(exe):
    # A time stamp would make each build's bytes differ.
    assert exe.timestamp == 0, f"PE time stamp 0x{exe.timestamp:x}"


def test_exe_manifest_is_there_and_well_formed(exe):
    raw = exe.resource(RT_MANIFEST, 1)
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
    code, seconds = program.wait_exit(10)
    assert code == 0, f"skivora.exe on Esc: exit {code} after {seconds:.1f} s"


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
