#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: first the ordinary build, then a
# build with the address and undefined-behaviour sanitizers, whose tests and benchmarks
# (on small files) must run clean too. SANITIZE=0 skips the second build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/check-format.sh"

build=${BUILD_DIR:-$here/build}
BUILD_DIR=$build bash "$here/scripts/build.sh"
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j2)

# The data layer's and the windows' tests once more against a PostgreSQL server: a private
# cluster in a temporary folder, stopped at the end whatever the outcome. PG=0 skips this
# run. Tests about the file itself skip there by themselves. Every other test must pass on
# the server but those listed in pg_gaps (each line says why); a test on that list that
# passes should leave it.
if [ "${PG:-1}" != 0 ]; then
  pg_gaps=(
    # the test makes a store fail with a trigger written for the file engine
    RotationTest.RefusedStoreInTheMiddleLeavesEveryTurnAsBefore
    RotationTest.RefusedFirstRowLeavesNothingPending
    RegisterRefusedTest.RefusedAfterTheRowIsWrittenLeavesNothingAndTheNextRegisterStoresOnce
  )
  pg_base=$(bash "$here/scripts/pg-cluster.sh" start)
  trap 'bash "$here/scripts/pg-cluster.sh" stop' EXIT
  # The test suites of the data layer and of the windows (with the database tool's), by
  # name, as ctest knows their tests.
  suites=$(cd "$build" && for t in tests/tests_data tests/tests_program; do QT_QPA_PLATFORM=offscreen $t --gtest_list_tests; done |
    grep -v '^ ' | tr -d '.' | paste -sd'|')
  gaps=$(printf '%s\n' "${pg_gaps[@]}" | sed 's/\./\\./' | paste -sd'|')
  (cd "$build" && DESK_TEST_PG="$pg_base" QT_QPA_PLATFORM=offscreen \
    ctest --output-on-failure --timeout 600 -j2 -R "^($suites)\\." -E "^($gaps)\$")
  bash "$here/scripts/pg-cluster.sh" stop
  trap - EXIT
fi

if [ "${SANITIZE:-1}" != 0 ]; then
  asan=${ASAN_BUILD_DIR:-$here/build-asan}
  BUILD_DIR=$asan BUILD_TYPE=Debug \
    CMAKE_EXTRA="-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
    bash "$here/scripts/build.sh"
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  (cd "$asan" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j2)
  bash "$here/scripts/bench-smoke.sh" "$asan"
fi
