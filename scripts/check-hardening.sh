#!/usr/bin/env bash
# Checks that a built executable has the protections of the hardened build
# (tests/desktop/test_hardening.py: PIE, full RELRO, stack protector,
# fortified libc calls in every compile command, no executable stack).
# usage: scripts/check-hardening.sh BINARY [compile_commands.json]
set -euo pipefail
if [ $# -lt 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 BINARY [compile_commands.json]" >&2
  exit 2
fi
bin=$(realpath "$1")
commands=${2:+$(realpath "$2")}
cd "$(dirname "$0")/.."
exec /usr/bin/python3 -m pytest tests/desktop/test_hardening.py --binary "$bin" \
  ${commands:+--compile-commands "$commands"}
