#!/bin/sh
# Compiles every source of src/ as the Windows build sees it (the *_win32.cpp files
# instead of the *_posix.cpp ones) with Debian's mingw-w64 cross compiler, syntax only,
# warnings as errors. The third-party headers come from the Debian packages through a
# folder of links, so that no Linux system header can stand in for a Windows one.
# Needs g++-mingw-w64-x86-64-posix: without it the check is skipped (exit 77), unless
# QB_WITH_MINGW=1 (CI) asks for it, which makes a missing compiler a failure.
#
#   tests/check_win32_syntax.sh [SOURCE_DIR]
set -eu
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
# The posix thread model gives std::mutex and std::thread to GCC 12's mingw libstdc++.
cxx=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++ || true)
if [ -z "$cxx" ]; then
    echo "x86_64-w64-mingw32-g++ not found (apt-get install -y g++-mingw-w64-x86-64-posix)"
    if [ "${QB_WITH_MINGW:-0}" = 1 ]; then exit 1; fi
    echo "skipped"
    exit 77
fi

shim=$(mktemp -d)
trap 'rm -rf "$shim"' EXIT
for d in luajit-2.1 fmt asio stb EGL GLES3 KHR SDL2 freetype2 bullet; do
    [ -e "/usr/include/$d" ] && ln -s "/usr/include/$d" "$shim/$d"
done
for f in asio.hpp pcre2.h zip.h zipconf.h ft2build.h; do
    [ -e "/usr/include/$f" ] && cp "/usr/include/$f" "$shim/$f"  # copies: "" includes look beside them
done
# Debian's SDL_config.h points at its Linux configuration; here SDL's headers get a
# minimal Windows one instead (the C library part is all that they need).
mkdir -p "$shim/sdlconfig/SDL2"
printf '%s\n' '#define HAVE_LIBC 1' '#define HAVE_STDARG_H 1' '#define HAVE_STDDEF_H 1' '#define HAVE_STDINT_H 1' \
    '#define HAVE_STDIO_H 1' '#define HAVE_STDLIB_H 1' '#define HAVE_STRING_H 1' '#define HAVE_MATH_H 1' \
    '#define HAVE_FLOAT_H 1' '#define HAVE_LIMITS_H 1' '#define HAVE_CTYPE_H 1' '#define HAVE_WCHAR_H 1' \
    > "$shim/sdlconfig/SDL2/_real_SDL_config.h"
multiarch=/usr/include/x86_64-linux-gnu
[ -e "$multiarch/curl" ] && ln -s "$multiarch/curl" "$shim/curl"
mkdir "$shim/openssl"
for f in /usr/include/openssl/* "$multiarch"/openssl/*; do
    [ -e "$f" ] && ln -sf "$f" "$shim/openssl/$(basename "$f")"
done

flags="-std=c++20 -fsyntax-only -Wall -Wextra -Werror -DCURL_STATICLIB -DZIP_STATIC -D_WIN32_WINNT=0x0A00 -DWIN32_LEAN_AND_MEAN -DQB_VERSION=\"0\" -DQB_DEFAULT_DATA_DIR=\"content\""
flags="$flags -I$root/src -I$shim -I$shim/freetype2 -I$shim/bullet -I$shim/SDL2 -I$shim/sdlconfig"
# The Lua libraries built from source (src/luamods/NAME) are included by their own names.
for d in "$root"/src/luamods/*/; do [ -d "$d" ] && flags="$flags -I$d"; done
export cxx flags root
find "$root/src" -name '*.cpp' ! -name '*_posix.cpp' | sort | xargs -P 6 -I{} sh -c '
    if messages=$("$cxx" $flags "$1" 2>&1); then echo "ok   ${1#$root/}"
    else echo "FAIL ${1#$root/}"; printf "%s\n" "$messages"; exit 1; fi' _ {} > "$shim/report" || true
cat "$shim/report"
! grep -q '^FAIL' "$shim/report"
