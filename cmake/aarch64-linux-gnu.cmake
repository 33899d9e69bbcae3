# Cross build for arm64 Linux with Debian's cross compiler and the arm64 (multi-arch)
# -dev packages; programs run under qemu-user (tools/run-tests-arm64.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Multi-arch: headers in /usr/include, libraries in /usr/lib/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")
# The arm64 loader and libraries live in the host's root (libc6:arm64 and friends).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
