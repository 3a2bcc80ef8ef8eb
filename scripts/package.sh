#!/usr/bin/env bash
# Builds the release packages into build/packages/:
#   skivora_<version>.orig.tar.gz     the source: the upstream tarball (source)
#   skivora_<version>-<rev>.dsc       the Debian source package made from it,
#   skivora_<version>-<rev>.debian.tar.xz
#   skivora_<version>-<rev>_<arch>.deb        and built from that (deb): the
#   skivora-dbgsym_<version>-<rev>_<arch>.deb Linux program for Debian 12 and
#                                             its debug symbols
#   skivora-<version>-win64.zip       the Windows program, cross-built with mingw-w64
#   skivora-<version>-web.zip         the browser page: one folder for any static web host
# and runs lintian on the Debian packages.
# usage: scripts/package.sh [source] [deb] [zip] [web]   (no argument: deb and zip)
# JOBS=N limits the parallel build; DEB_BUILD_OPTIONS is dpkg-buildpackage's
# (nocheck: without the unit tests); SOURCE_DATE_EPOCH, when set, is the
# time stamped into the packages (else debian/changelog's, as
# dpkg-buildpackage takes it).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

# One source gives the same bytes wherever and whenever it is packaged: every
# time in the archives is the newest release's, as debian/changelog gives it.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  stamp=$(grep -m1 '^ -- ' debian/changelog)
  SOURCE_DATE_EPOCH=$(date -d "${stamp##*>  }" +%s)
fi
export SOURCE_DATE_EPOCH

bash scripts/deps.sh package

kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(deb zip)
out=build/packages
mkdir -p "$out"

# A build folder of its own, so that packaging never changes the cache of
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
    source)
      echo "== source tarball"
      rm -f "$out"/skivora_*.orig.tar.*
      bash scripts/orig-tarball.sh "$out"
      ;;
    deb)
      # As a packager builds it: the source package from the upstream
      # tarball unpacked (its debian/ folder included), and the binary
      # packages from that, in a folder of their own.
      echo "== Debian source package, and the .deb built from it"
      dir=build/package-deb
      rm -rf "$dir"
      mkdir -p "$dir"
      orig=$(bash scripts/orig-tarball.sh "$dir")
      tar -xzf "$orig" -C "$dir"
      upstream=${orig##*/skivora_}
      (cd "$dir/skivora-${upstream%.orig.tar.gz}" && dpkg-buildpackage -us -uc -j"$jobs")
      rm -f "$out"/skivora_*.orig.tar.* "$out"/skivora_*.dsc "$out"/skivora_*.debian.tar.* \
        "$out"/skivora_*.deb "$out"/skivora-dbgsym_*.deb
      cp "$orig" "$dir"/skivora_*.dsc "$dir"/skivora_*.debian.tar.* "$dir"/skivora_*.deb \
        "$dir"/skivora-dbgsym_*.deb "$out/"
      echo "== lintian"
      lintian --info "$dir"/skivora_*.changes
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
      echo "usage: $0 [source] [deb] [zip] [web]" >&2
      exit 2
      ;;
  esac
done
ls -l "$out"
