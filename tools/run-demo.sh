#!/usr/bin/env bash
# Installs what is missing, builds the shell and runs the demo game for ten seconds, with
# the demo game server on a loopback port so that packets go both ways.
# Extra arguments go to the player (for example: --frames 0 runs until Ctrl-C).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target quillbase demo_server

work=$(mktemp -d)
cleanup() {
  [[ -n "${server:-}" ]] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The demo server prints "demo_server listening on HOST:PORT" first.
build/tools/demo_server --port 0 --seconds 120 >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do
  address=$(sed -n 's/^demo_server listening on //p' "$work/server.log")
  [[ -n "$address" ]] && break
  sleep 0.1
done
[[ -n "${address:-}" ]] && export QUILLBASE_DEMO_SERVER="$address"

args=("$@")
[[ ${#args[@]} -eq 0 ]] && args=(--frames 300)
build/src/quillbase "${args[@]}"
