#!/usr/bin/env bash
# Installs the Debian 12 packages the shell builds and tests with; skips what is there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git python3 zip unzip curl tmux
  libluajit2-5.1-dev luajit2 lua-cjson-dev lua-lpeg-dev lua-socket-dev
  libzip-dev libssl-dev libcurl4-openssl-dev libasio-dev libpcre2-dev libstb-dev libfmt-dev
  libgtest-dev libbenchmark-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libfreetype-dev fonts-dejavu-core fonts-wqy-microhei
  libbullet-dev
  libsdl2-dev libx11-dev xvfb xdotool
  protobuf-compiler libprotobuf-dev
)
if [[ "${QB_WITH_FUZZ:-0}" == 1 ]]; then packages+=(clang libclang-rt-14-dev); fi
# The Windows form of the desktop console is checked with the cross compiler where wanted.
if [[ "${QB_WITH_MINGW:-0}" == 1 ]]; then packages+=(g++-mingw-w64-x86-64-posix); fi
# The arm64 cross build (tools/run-tests-arm64.sh): Debian's cross compiler, qemu-user, and
# the libraries above as arm64 packages beside the host's (multi-arch).
arm64=0
if [[ "${QB_WITH_ARM64:-0}" == 1 ]]; then
  arm64=1
  packages+=(g++-aarch64-linux-gnu qemu-user)
  for p in libluajit2-5.1-dev lua-cjson-dev lua-lpeg-dev lua-socket-dev libzip-dev libssl-dev \
           libcurl4-openssl-dev libpcre2-dev libfmt-dev libgtest-dev libgmock-dev libegl-dev libgles-dev \
           libegl-mesa0 libgl1-mesa-dri libfreetype-dev libbullet-dev libsdl2-dev libx11-dev; do
    packages+=("$p:arm64")
  done
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
if [[ $arm64 -eq 1 ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
