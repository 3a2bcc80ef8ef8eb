#!/usr/bin/env bash
# Builds the browser page (the web preset) and serves build/web on 127.0.0.1,
# printing the address to open. Ctrl+C stops it.
# usage: scripts/serve-web.sh [PORT]   (default: a free port)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-0}

bash scripts/deps.sh web
cmake --preset web
cmake --build --preset web -j "$(nproc)"

exec /usr/bin/python3 - "$port" build/web <<'PY'
import functools
import http.server
import sys

port, folder = int(sys.argv[1]), sys.argv[2]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
handler.func.extensions_map[".wasm"] = "application/wasm"
with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as httpd:
    print(f"Skivora: open http://127.0.0.1:{httpd.server_port}/ (Ctrl+C stops)", flush=True)
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass
PY
