#!/usr/bin/env bash
# Installs what is missing, builds the shell and runs the demo game for ten seconds.
# Extra arguments go to the player (for example: --frames 0 runs until Ctrl-C).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target quillbase
args=("$@")
[[ ${#args[@]} -eq 0 ]] && args=(--frames 300)
exec build/src/quillbase "${args[@]}"
