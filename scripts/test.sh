#!/usr/bin/env bash
# Sets up, builds and runs every test: unit and integration tests offscreen, end-to-end
# tests of the real binary under their own Xvfb; then the unit tests and one whole session
# again on an AddressSanitizer + UndefinedBehaviorSanitizer build, and each fuzz target for
# a short while (QUORVIL_FUZZ_SECONDS, default 10; 0 skips fuzzing).
# QUORVIL_SANITIZERS=0 skips the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="$(nproc)"
started=$(date +%s)

# Tests need no optimiser and no debug tables: unoptimised builds compile several times faster.
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 >/dev/null
cmake --build build/test -j"$jobs"
# End-to-end tests drive real windows with xdotool; on a loaded machine an input can land
# before a window takes it, so each may run twice. A unit test gets one run.
(cd build/test && ctest --output-on-failure -j"$jobs" --timeout 300 -LE e2e &&
  ctest --output-on-failure -j"$jobs" --timeout 300 -L e2e --repeat until-pass:2)

if [ "${QUORVIL_SANITIZERS:-1}" != 0 ]; then
  # Line tables only: enough for the sanitizers' reports, cheaper to compile.
  cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" \
    -DQUORVIL_SANITIZE=ON >/dev/null
  cmake --build build/asan -j"$jobs"
  supp="$PWD/tests/sanitizer"
  export ASAN_OPTIONS="detect_leaks=1"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp"
  export UBSAN_OPTIONS="suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1"
  # The unit tests, and of the end-to-end tests the ones that exercise the sanitizers. The
  # session is driven by xdotool and on a loaded machine a click can land early: two retries.
  # A sanitizer finding is deterministic and fails both runs.
  (cd build/asan && ctest --output-on-failure -j"$jobs" --timeout 600 \
     -E '^e2e_' && ctest --output-on-failure --timeout 600 --repeat until-pass:3 \
     -R '^e2e_test_(sanitized_session|sigterm_alert)$')
fi

if [ "${QUORVIL_FUZZ_SECONDS:-10}" != 0 ]; then
  status=0
  JOBS="$jobs" fuzz/run.sh build/fuzz "${QUORVIL_FUZZ_SECONDS:-10}" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
fi
echo "all tests passed in $(( $(date +%s) - started )) s"
