#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a build directory of their own and runs each
# for a bounded time. Exits non-zero when a target finds a crash or fails to build.
#   QB_FUZZ_SECONDS  run time per target (default 20)
#   QB_FUZZ_BUILD    build directory (default: build-fuzz/ of the source tree)
#   QB_FUZZ_JOBS     parallel build jobs (default 4)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QB_FUZZ_BUILD:-$root/build-fuzz}
seconds=${QB_FUZZ_SECONDS:-20}
targets=(frames bytearray encrypt pb sproto pbc)

QB_WITH_FUZZ=1 bash "$root/tools/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLBASE_FUZZ=ON -DQUILLBASE_TESTS=OFF -DQUILLBASE_BENCH=OFF >/dev/null
cmake --build "$build" -j "${QB_FUZZ_JOBS:-4}" --target "${targets[@]/#/fuzz_}"

for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  echo "== fuzz_$t for ${seconds}s"
  extra=()
  # LuaJIT keeps its references as tagged values that the leak checker cannot follow, so for
  # pb it would report what Lua still holds; growing memory still trips the RSS limit.
  if [[ $t == pb ]]; then extra=(-detect_leaks=0); fi
  (cd "$build" && "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -max_len=4096 -print_final_stats=1 "${extra[@]}" "$corpus")
done
echo "fuzz targets ran clean: ${targets[*]}"
