#!/bin/sh
# Compiles the log folder's sources as the Windows build sees them (the *_win32.cpp
# files instead of the *_posix.cpp ones) with Debian's mingw-w64 cross compiler, syntax
# only. Needs the package mingw-w64; exits 77 (skipped) when the compiler is missing.
#
#   tests/log/check_win32_syntax.sh [SOURCE_DIR]
set -eu
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
# The posix thread model gives std::mutex and std::thread to GCC 12's mingw libstdc++.
cxx=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++ || true)
if [ -z "$cxx" ]; then
    echo "x86_64-w64-mingw32-g++ not found (apt-get install -y mingw-w64): skipped"
    exit 77
fi
status=0
for source in "$root"/src/log/*.cpp; do
    case "$source" in *_posix.cpp) continue ;; esac
    if "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I"$root/src" "$source"; then
        echo "ok   ${source#$root/}"
    else
        echo "FAIL ${source#$root/}"
        status=1
    fi
done
exit $status
