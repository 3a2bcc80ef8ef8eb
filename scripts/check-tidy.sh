#!/usr/bin/env bash
# Fails when clang-tidy (the checks in .clang-tidy) finds anything in our own
# sources, as the linux preset compiles them. Configures that preset first if
# it has no compile_commands.json yet.
# usage: scripts/check-tidy.sh [JOBS]   (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
build=build/linux

if [[ ! -f $build/compile_commands.json ]]; then
  cmake --preset linux -DSKIVORA_TESTS=ON >/dev/null
fi
# The generated font table and Wayland protocol headers, and the sources of
# headers they include, are built
# before clang-tidy can read them.
cmake --build --preset linux -j "$jobs" --target skivora_port skivora_wayland_protocols >/dev/null

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Every source of ours in the database; not build/ (the generated glyph table).
run-clang-tidy -quiet -j "$jobs" -p "$build" \
  "^$PWD/(app|input|raster|platform|tests|bench|fuzz)/.*\.cpp$" >"$log" 2>&1 || true
# Without the colours clang-tidy may add.
if sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E ': (warning|error): ' | sort -u | grep .; then
  echo "clang-tidy: fix the findings above (.clang-tidy holds the checks)" >&2
  exit 1
fi
echo "clang-tidy: clean"
