#!/usr/bin/env bash
# Sets up, builds and runs every test: unit and integration tests offscreen, end-to-end
# tests of the real binary under their own Xvfb, after a build of the programs on the stub
# platform that proves the platform line holds; then the unit tests and one whole session
# again on an AddressSanitizer + UndefinedBehaviorSanitizer build, and each fuzz target for
# a short while (QUORVIL_FUZZ_SECONDS, default 10; 0 skips fuzzing).
# QUORVIL_SANITIZERS=0 skips the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test-desktops
jobs="$(nproc)"
started=$(date +%s)

# End-to-end tests drive real windows with xdotool; on a loaded machine an input can land
# before a window takes it, so one that fails runs again. A pass on a later run is no plain
# pass: every such test is named FLAKY in the summary at the end, and one that never passes
# fails the whole run.
FLAKY=()
FAILED=()
summary() {
  local status=$? name
  for name in "${FLAKY[@]}"; do echo "FLAKY: $name"; done
  for name in "${FAILED[@]}"; do echo "FAILED: $name"; done
  [ ${#FLAKY[@]} -eq 0 ] || echo "${#FLAKY[@]} end-to-end test(s) passed only when run again"
  [ "$status" -eq 0 ] && echo "all tests passed in $(( $(date +%s) - started )) s"
}
trap summary EXIT

# Runs the tests CTest selects with the given arguments, then each one that failed again on
# its own, up to `runs` runs in all, each within `timeout` seconds.
#   run_retrying BUILD_DIR RUNS TIMEOUT CTEST_ARGUMENTS...
run_retrying() {
  local dir=$1 runs=$2 timeout=$3 name run
  shift 3
  local failed="$dir/Testing/Temporary/LastTestsFailed.log"
  rm -f "$failed"
  (cd "$dir" && ctest --output-on-failure --timeout "$timeout" "$@") && return 0
  [ -s "$failed" ] || return 1  # CTest itself failed, not a test
  local names=()
  mapfile -t names < <(cut -d: -f2- "$failed")
  for name in "${names[@]}"; do
    for ((run = 2; run <= runs; run++)); do
      echo "RETRY: $name, run $run of $runs"
      if (cd "$dir" && ctest --output-on-failure --timeout "$timeout" -R "^$name\$"); then
        FLAKY+=("$name (passed on run $run of $runs)")
        continue 2
      fi
    done
    FAILED+=("$name (failed all $runs runs)")
  done
  [ ${#FAILED[@]} -eq 0 ]
}

# Tests need no optimiser and no debug tables: unoptimised builds compile several times faster.
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 >/dev/null
cmake --build build/test -j"$jobs"
# The layers above the platform, built and linked against a platform with nothing behind its
# interface (no X11, no Wayland, no Linux calls): a port replaces only the os/ and platform/
# folders. Nothing of this build runs.
cmake -S . -B build/stub -DQUORVIL_PLATFORM=stub -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-O0 >/dev/null
cmake --build build/stub -j"$jobs" --target quorvil-window quorvil
# A unit test gets one run; an end-to-end test may run twice.
(cd build/test && ctest --output-on-failure -j"$jobs" --timeout 300 -LE e2e)
run_retrying build/test 2 300 -j"$jobs" -L e2e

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
  # session is driven by xdotool and on a loaded machine a click can land early: up to three
  # runs. A sanitizer finding is deterministic and fails every run.
  (cd build/asan && ctest --output-on-failure -j"$jobs" --timeout 600 -E '^e2e_')
  run_retrying build/asan 3 600 -R '^e2e_test_(sanitized_session|sigterm_alert)$'
fi

if [ "${QUORVIL_FUZZ_SECONDS:-10}" != 0 ]; then
  status=0
  JOBS="$jobs" fuzz/run.sh build/fuzz "${QUORVIL_FUZZ_SECONDS:-10}" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
fi
