#!/usr/bin/env bash
# Installs what is missing, builds the shell and runs the demo game for ten seconds, with
# the demo game server on a loopback port so that packets go both ways, and a local HTTP
# server with a file that the demo downloads with progress.
# Extra arguments go to the player instead of the default "--frames 300"; a run without
# --frames runs until interrupted (Ctrl-C), for example: tools/run-demo.sh --screen 1280x720
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target quillbase demo_server

work=$(mktemp -d)
cleanup() {
  [[ -n "${server:-}" ]] && kill "$server" 2>/dev/null || true
  [[ -n "${http:-}" ]] && kill "$http" 2>/dev/null || true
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

# A 4 MB file on a local HTTP server ("Serving HTTP on 127.0.0.1 port N ..." comes first).
mkdir -p "$work/www"
head -c 4000000 /dev/urandom >"$work/www/demo-download.bin"
python3 -u -m http.server --bind 127.0.0.1 --directory "$work/www" 0 >"$work/http.log" 2>&1 &
http=$!
for _ in $(seq 50); do
  port=$(sed -n 's/^Serving HTTP on [^ ]* port \([0-9]*\).*/\1/p' "$work/http.log")
  [[ -n "$port" ]] && break
  sleep 0.1
done
[[ -n "${port:-}" ]] && export QUILLBASE_DEMO_DOWNLOAD="http://127.0.0.1:$port/demo-download.bin"

args=("$@")
[[ ${#args[@]} -eq 0 ]] && args=(--frames 300)
build/src/quillbase "${args[@]}"
