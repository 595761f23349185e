#!/usr/bin/env bash
# Regenerates the window pictures in docs/screens/: installs what is needed, builds the
# test program and runs its picture tests on a virtual display (Xvfb) through the X11
# platform the program uses on a desk, writing the pictures straight into docs/screens/
# (or the folder given as $DESK_SCREENS_DIR).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
build=${BUILD_DIR:-$here/build}
BUILD_DIR=$build bash "$here/scripts/build.sh" --target tests_program
out=$(mkdir -p "${DESK_SCREENS_DIR:-$here/docs/screens}" && cd "${DESK_SCREENS_DIR:-$here/docs/screens}" && pwd)
cd "$build"
DESK_SCREENS_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" tests/tests_program --gtest_filter='*Screens.*:-NcidScreens.*'
# The desk set to a caller-ID server needs a process of its own (the device library reads its
# settings once per process).
DESK_SCREENS_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" tests/tests_program --gtest_filter='NcidScreens.*'
echo "pictures written to $out"
