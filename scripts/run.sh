#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
# It builds in a folder of its own, build/run, without the tests: the linux
# preset's folder (build/linux) stays as the README's build-and-test line
# leaves it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake --preset linux -B build/run -DSKIVORA_TESTS=OFF -DSKIVORA_BENCH=OFF
cmake --build build/run -j "$(nproc)" --target skivora
exec build/run/skivora "$@"
