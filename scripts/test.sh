#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/deps.sh test

echo "== formatting and lint"
bash scripts/check-format.sh
bash scripts/check-tidy.sh "$jobs"

for preset in linux linux-asan; do
  echo "== $preset"
  cmake --preset "$preset" -DSKIVORA_TESTS=ON
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

# The desktop tests (tests/desktop): each on an X server of its own, so the
# ones that measure nothing run side by side; the frame-rate and CPU checks
# and the soak run one at a time afterwards.
desktop=(/usr/bin/python3 -m pytest tests/desktop --binary build/linux/skivora)
echo "== end to end (Linux), window-system faults, hardened build"
"${desktop[@]}" -m "not timing and not wine and not package" -n "$((jobs < 6 ? jobs : 6))"
echo "== web page (Emscripten build in headless Chromium, against the linux preset's frames)"
cmake --preset web
cmake --build --preset web -j "$jobs"
# The other way to ship it, the .wasm beside the script: what the page says
# when opened from disk.
cmake --preset web -B build/web-separate -DSKIVORA_WEB_SINGLE_FILE=OFF
cmake --build build/web-separate -j "$jobs"
/usr/bin/python3 -m pytest -q -p no:cacheprovider tests/web
echo "== reliability: timing checks and the soak, one at a time; fuzzing"
"${desktop[@]}" -m "timing and not wine and not package" --soak-seconds 120
bash fuzz/run.sh 60

echo "== windows-cross (mingw-w64, tests under Wine)"
cmake --preset windows-cross
cmake --build --preset windows-cross -j "$jobs"
ctest --preset windows-cross
echo "== end to end (Windows build under Wine)"
"${desktop[@]}" -m "wine and not package" --wine-exe build/windows-cross/skivora.exe

echo "== release packages (.deb installed and removed on this machine, zip under Wine, both built twice)"
bash scripts/package.sh
/usr/bin/python3 -m pytest tests/desktop/test_packages.py \
  --deb build/packages/skivora_*.deb --zip build/packages/skivora-*-win64.zip
bash scripts/package.sh web
/usr/bin/python3 -m pytest -q -p no:cacheprovider tests/web/test_web_zip.py \
  --web-zip build/packages/skivora-*-web.zip
