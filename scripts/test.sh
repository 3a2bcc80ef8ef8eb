#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test.
#
# After the Linux build, the suites that do not depend on one another run
# side by side, each with build folders, X servers and a Wine prefix of its
# own. The checks that measure frame rate and CPU, and the soak, run alone at
# the end, when nothing else loads the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
desktop=(/usr/bin/python3 -m pytest tests/desktop --binary build/linux/skivora)

bash scripts/deps.sh test

echo "== formatting"
bash scripts/check-format.sh

# Every later stage needs it: the lint reads its compile commands, the desktop
# and browser tests run or compare against its programs. The benchmarks are
# asked for by name: a folder configured before the
# benchmark library was installed has them cached off.
echo "== linux"
cmake --preset linux -DSKIVORA_TESTS=ON -DSKIVORA_BENCH=ON
cmake --build --preset linux -j "$jobs"

unit_and_desktop() {
  echo "== lint"
  bash scripts/check-tidy.sh "$jobs"
  echo "== linux: unit tests"
  ctest --preset linux -j "$jobs"
  echo "== end to end (Linux), window-system faults, hardened build"
  # The sanitizer build's checks run where it is built, below.
  "${desktop[@]}" -m "not timing and not wine and not package and not sanitizer" \
    -n "$((jobs < 6 ? jobs : 6))"
}

sanitizers() {
  cmake --preset linux-asan -DSKIVORA_TESTS=ON
  cmake --build --preset linux-asan -j "$jobs"
  ctest --preset linux-asan -j "$jobs"
  echo "== end to end (the sanitizer build's exit codes)"
  /usr/bin/python3 -m pytest tests/desktop -m sanitizer --asan-binary build/linux-asan/skivora
}

fuzzing() {
  bash fuzz/run.sh 60
}

web_page() {
  echo "== web page (Emscripten build in headless Chromium, against the linux preset's frames)"
  cmake --preset web
  cmake --build --preset web -j "$jobs"
  # The other way to ship it, the .wasm beside the script: what the page says
  # when opened from disk.
  cmake --preset web -B build/web-separate -DSKIVORA_WEB_SINGLE_FILE=OFF
  cmake --build build/web-separate -j "$jobs"
  # The zip is checked below, once this run has made it.
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/web --ignore=tests/web/test_web_zip.py
  echo "== web page zip"
  bash scripts/package.sh web
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/web/test_web_zip.py \
    --web-zip build/packages/skivora-*-web.zip
}

windows() {
  echo "== windows-cross (mingw-w64, tests under Wine)"
  cmake --preset windows-cross
  cmake --build --preset windows-cross -j "$jobs"
  ctest --preset windows-cross
  echo "== end to end (Windows build under Wine)"
  "${desktop[@]}" -m "wine and not package" --wine-exe build/windows-cross/skivora.exe
}

packages() {
  echo "== release packages (source package and .deb, installed and removed in a root of their own; zip under Wine; all built twice)"
  bash scripts/package.sh deb zip
  /usr/bin/python3 -m pytest tests/desktop/test_packages.py \
    --deb build/packages/skivora_*.deb --zip build/packages/skivora-*-win64.zip
}

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
names=(unit_and_desktop sanitizers fuzzing web_page windows packages)
pids=()
echo "== side by side: ${names[*]} (each logs to its own file, shown when it ends)"
for name in "${names[@]}"; do
  "$name" >"$logs/$name.log" 2>&1 &
  pids+=($!)
done
failed=()
for i in "${!names[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    echo "== $name: passed (the last lines of its log)"
    tail -n 15 "$logs/$name.log"
  else
    echo "== $name: FAILED (its whole log)"
    cat "$logs/$name.log"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi

echo "== reliability: frame-rate and CPU checks, and the soak, alone"
"${desktop[@]}" -m "timing and not wine and not package" --soak-seconds 120
