#!/usr/bin/env bash
# Builds the release packages into build/packages/:
#   skivora_<version>_<arch>.deb   the Linux program, for Debian 12
#   skivora-<version>-win64.zip    the Windows program, cross-built with mingw-w64
#   skivora-<version>-web.zip      the browser page: one folder for any static web host
# and runs lintian on the .deb.
# usage: scripts/package.sh [deb] [zip] [web]   (no argument: deb and zip)
# JOBS=N limits the parallel build; SOURCE_DATE_EPOCH, when set, is the time
# stamped into the packages (else the last commit's time).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

# One commit gives the same bytes wherever and whenever it is packaged: every
# time in the archives is this one (clamped), not the build's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=
  [ -n "$SOURCE_DATE_EPOCH" ] || SOURCE_DATE_EPOCH=$(stat -c %Y CMakeLists.txt)
fi
export SOURCE_DATE_EPOCH

bash scripts/deps.sh package

kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(deb zip)
out=build/packages
mkdir -p "$out"

# Build folders of their own, so that packaging never changes the cache of
# the presets developers build in; tests and benchmarks are not shipped.
build_and_pack() { # preset folder package-glob [cmake options...]
  local preset=$1 dir=$2 glob=$3
  shift 3
  cmake --preset "$preset" -B "$dir" -DSKIVORA_TESTS=OFF -DSKIVORA_BENCH=OFF "$@"
  cmake --build "$dir" -j "$jobs"
  rm -rf "$dir/packages"
  (cd "$dir" && cpack)
  # shellcheck disable=SC2086  # the glob is meant to expand
  rm -f "$out"/$glob
  # shellcheck disable=SC2086
  cp "$dir"/packages/$glob "$out/"
}

for kind in "${kinds[@]}"; do
  case $kind in
    deb)
      echo "== Debian package"
      # Debian's own build flags on top of the preset's: the same hardening,
      # and -ffile-prefix-map, so that the binary does not name this folder
      # (for the C of the generated Wayland protocol code too).
      export DEB_BUILD_MAINT_OPTIONS=hardening=+all
      build_and_pack linux build/package-linux 'skivora_*.deb' \
        "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
        "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
        "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
      echo "== lintian"
      lintian --info "$out"/skivora_*.deb
      ;;
    zip)
      echo "== Windows zip"
      build_and_pack windows-cross build/package-windows 'skivora-*-win64.zip'
      ;;
    web)
      echo "== web page zip"
      dir=build/package-web
      cmake --preset web -B "$dir"
      cmake --build "$dir" -j "$jobs"
      version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
      name=skivora-$version-web
      # The build puts the page's files and texts in site/ (see
      # cmake/packaging.cmake): the zip is that folder, named for the version.
      rm -rf "${dir:?}/$name" "$out/$name.zip"
      cp -r "$dir/site" "$dir/$name"
      (cd "$dir" && zip -q -r "../packages/$name.zip" "$name")
      # Sorted entries, the commit's time on each, nothing of this machine.
      strip-nondeterminism --type zip --timestamp "$SOURCE_DATE_EPOCH" "$out/$name.zip"
      ;;
    *)
      echo "usage: $0 [deb] [zip] [web]" >&2
      exit 2
      ;;
  esac
done
ls -l "$out"
