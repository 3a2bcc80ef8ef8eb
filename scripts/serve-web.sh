#!/usr/bin/env bash
# Builds the browser page (the web preset) and serves its files, as the web
# zip holds them (build/web/site: the page, its script and its texts; nothing
# else of the build folder), on 127.0.0.1, printing the address to open.
# Ctrl+C stops it.
# usage: scripts/serve-web.sh [PORT]   (default: a free port)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-0}

bash scripts/deps.sh web
cmake --preset web
cmake --build --preset web -j "$(nproc)"

# Python's own static server (3.11 serves .wasm as application/wasm); it
# prints the address, the port the system chose for 0 included.
exec /usr/bin/python3 -m http.server --bind 127.0.0.1 --directory build/web/site "$port"
