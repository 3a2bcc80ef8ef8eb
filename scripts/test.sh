#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/deps.sh test

echo "== formatting"
bash scripts/check-format.sh

for preset in linux linux-asan; do
  echo "== $preset"
  cmake --preset "$preset" -DSKIVORA_TESTS=ON
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "== end to end (Linux)"
bash tests/e2e/linux_e2e.sh build/linux/skivora

echo "== web page (Emscripten build in headless Chromium, against the linux preset's frames)"
cmake --preset web
cmake --build --preset web -j "$jobs"
/usr/bin/python3 -m pytest -q -p no:cacheprovider tests/web

echo "== reliability: hardened build, window-system faults, soak, fuzzing"
bash scripts/check-hardening.sh build/linux/skivora
bash tests/faults/run_all.sh build/linux/skivora
bash tests/soak/soak.sh 120 build/linux/skivora
bash fuzz/run.sh 60

echo "== windows-cross (mingw-w64, tests under Wine)"
cmake --preset windows-cross
cmake --build --preset windows-cross -j "$jobs"
ctest --preset windows-cross
echo "== end to end (Windows build under Wine)"
bash tests/e2e/wine_e2e.sh build/windows-cross/skivora.exe

echo "== release packages (.deb installed and removed on this machine, zip under Wine)"
bash scripts/package.sh
bash tests/package/deb_test.sh build/packages/skivora_*.deb
bash tests/package/zip_test.sh build/packages/skivora-*-win64.zip
