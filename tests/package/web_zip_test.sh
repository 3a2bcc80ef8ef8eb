#!/usr/bin/env bash
# The web zip as a site owner meets it: unpacked, one folder holding exactly
# the page, its script and the notices, then that folder, as it is, served and
# opened from disk in headless Chromium (the browser tests, run on it).
# usage: tests/package/web_zip_test.sh [skivora-VERSION-web.zip]
#        (without one, scripts/package.sh web builds it)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

if [ $# -eq 0 ]; then
  bash "$repo/scripts/package.sh" web
  set -- "$repo"/build/packages/skivora-*-web.zip
fi
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 [skivora-VERSION-web.zip]" >&2
  exit 2
fi
zip=$(realpath "$1")
work=$(mktemp -d /tmp/skivora-webzip.XXXXXX)
trap 'rm -rf "$work"' EXIT

name=$(basename "$zip" .zip)
unzip -q "$zip" -d "$work"
expected=$(printf '%s\n' "$name/" "$name/LICENSE" "$name/THIRD_PARTY_NOTICES.md" \
  "$name/index.html" "$name/skivora.js" | sort)
actual=$(cd "$work" && find . -mindepth 1 | sed 's|^\./||; s|^\([^/]*\)$|\1/|' | sort)
if [ "$actual" != "$expected" ]; then
  echo "the zip holds:" >&2
  echo "$actual" >&2
  echo "expected:" >&2
  echo "$expected" >&2
  exit 1
fi

SKIVORA_WEB_DIR="$work/$name" /usr/bin/python3 -m pytest -q -p no:cacheprovider \
  "$repo/tests/web" -k "idle_frame or quit_keys or from_disk and not separate"
