#!/usr/bin/env bash
# The arm64 build, as the phones run the shell: installs what is missing (the cross
# compiler, qemu-user, the arm64 libraries), cross-builds the player, the tools and the test
# programs in build-arm64/, and runs every test with CTest under qemu-user. Arguments go
# to ctest (for example -R suite.net).
set -euo pipefail
cd "$(dirname "$0")/.."
QB_WITH_ARM64=1 tools/install-deps.sh
cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLBASE_BENCH=OFF >/dev/null
cmake --build build-arm64 -j "$(nproc)"
cd build-arm64
ctest --output-on-failure -j "$(nproc)" "$@"
