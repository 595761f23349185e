#!/usr/bin/env bash
# Configures and builds everything into build/ (or the folder given as $BUILD_DIR).
# BUILD_TYPE picks the build type; CMAKE_EXTRA passes one more setting to CMake.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
extra=()
[ -n "${CMAKE_EXTRA:-}" ] && extra+=("$CMAKE_EXTRA")
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "${extra[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" "$@"
