#!/usr/bin/env bash
# Installs what building and testing Skivora needs on Debian 12.
# usage: scripts/deps.sh [run|package|test|web]   (run: enough to build and
# start it; package: enough to build the release packages; web: enough to
# build the browser page; test: everything)
set -euo pipefail

# What the build needs is debian/control's Build-Depends, the one list of it
# (apt-get build-dep ./ installs the same), with build-essential, which
# Debian assumes of every build. Read here with bash alone: a fresh system
# may have nothing else.
control=${BASH_SOURCE[0]%/*}
[[ $control == "${BASH_SOURCE[0]}" ]] && control=.
control=$control/../debian/control
build_depends() { # all | run: all, or without the package build's own
  local line text= reading=false item name
  while IFS= read -r line; do
    [[ $line == \#* ]] && continue
    if [[ $line == Build-Depends:* ]]; then
      reading=true
      text=${line#Build-Depends:}
    elif $reading && [[ $line == [[:space:]]* ]]; then
      text+=" $line"
    elif $reading; then
      break
    fi
  done <"$control"
  local -a items
  IFS=, read -ra items <<<"$text"
  for item in "${items[@]}"; do
    # debhelper and the unit tests of the package build (<!nocheck>) are
    # not needed to build and run the program.
    [[ $1 == run && ($item == *debhelper* || $item == *'<!nocheck>'*) ]] && continue
    name=${item%%[\(\[<|]*}
    name=${name//[[:space:]]/}
    name=${name%%:*}
    [[ $name == debhelper-compat ]] && name=debhelper
    [[ -z $name ]] || echo "$name"
  done
}
mapfile -t run_packages < <(build_depends run)
run_packages=(build-essential "${run_packages[@]}")
mapfile -t build_packages < <(build_depends all)
test_packages=(
  # the benchmarks' bare Xlib clients
  libx11-dev
  clang-format clang-tidy
  xvfb xdotool imagemagick openbox x11-utils wmctrl python3
  # cookies filed as ssh's X11 forwarding files them
  xauth
  # setxkbmap for the key map's layouts on a test display
  x11-xkb-utils
  # the benchmarks (bench/)
  libbenchmark-dev
  # fuzzing (libFuzzer), and the X client of the fault and soak scripts
  clang-14 libclang-rt-14-dev python3-xlib
  # the desktop tests (tests/desktop): pytest, and xdist to run them side by
  # side; Pillow writes their screenshots
  python3-pytest python3-pytest-xdist python3-pil
  # window managers that honour the Motif hints, for the close-only caption
  icewm fluxbox
  # the Wayland lane: sway headless (XWayland for the X11 host beside it),
  # its IPC client, grim for pictures, weston headless for a compositor
  # with no seat, and unshare/nsenter for the namespaces each runs in
  sway grim xwayland weston util-linux
  # the Windows build under Wine: the X libraries Wine loads at run time, a
  # Japanese font and the locale sources for code page 932
  g++-mingw-w64-x86-64-win32 wine wine64 fonts-wine locales fonts-ipafont-gothic
  libxcomposite1 libxcursor1 libxfixes3 libxi6 libxinerama1 libxrandr2 libxrender1 libxxf86vm1
)

# The release packages: the Debian build itself (Build-Depends, with
# debhelper and the unit tests it runs), lintian for its packages, the cross
# compiler for the zip; their tests also unpack and run them, and re-render
# the icon.
package_packages=(
  "${build_packages[@]}" lintian g++-mingw-w64-x86-64-win32
  # Info-ZIP writes the zip, strip-nondeterminism takes out what it keeps of
  # the build machine
  zip strip-nondeterminism
)
# The browser page: Emscripten (its optimiser runs under node with acorn) and
# zip for its package; its tests drive Chromium through WebDriver.
web_packages=(
  emscripten node-acorn zip
)
web_test_packages=(
  chromium chromium-driver python3-selenium python3-pytest python3-pil
)
package_test_packages=(
  desktop-file-utils librsvg2-bin unzip wine wine64
  # the Windows program's headers and resources, read by the zip's tests
  python3-pefile
  # the AppStream check, and man to render the manual page
  appstream man-db
)

packages=("${run_packages[@]}")
case ${1:-test} in
  package) packages+=("${package_packages[@]}" "${web_packages[@]}") ;;
  web) packages+=("${web_packages[@]}") ;;
  test)
    packages+=("${test_packages[@]}" "${package_packages[@]}" "${package_test_packages[@]}"
      "${web_packages[@]}" "${web_test_packages[@]}")
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

sudo=
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    # Nothing to install with: say what is missing and how to add it.
    {
      echo "deps.sh: these Debian packages are missing: ${missing[*]}"
      echo "Install them as root (su -), then run this again:"
      echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}"
    } >&2
    exit 1
  fi
  sudo=sudo
fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
