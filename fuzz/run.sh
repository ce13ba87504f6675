#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time on a copy of its
# seed corpus. Usage: fuzz/run.sh [build-folder] [seconds-per-target] [target...]
# Exit status 77 (skipped) when clang is not installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/fuzz}"
mkdir -p "$build" && build="$(cd "$build" && pwd)"
seconds="${2:-10}"
shift $(( $# > 2 ? 2 : $# ))
command -v clang++ >/dev/null || { echo "clang++ not installed: fuzzing skipped"; exit 77; }

cmake -S "$root/fuzz" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -gline-tables-only" >/dev/null
cmake --build "$build" -j"${JOBS:-2}" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=0
for target in "${targets[@]}"; do
  # New inputs go to a scratch folder; the committed seeds are only read.
  work="$build/corpus/$target"
  mkdir -p "$work" "$build/crashes"
  seeds="$root/fuzz/corpus/${target#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  echo "== $target: ${seconds}s"
  if ! (cd "$build/crashes" && "$build/$target" -max_total_time="$seconds" -timeout=10 \
          -rss_limit_mb=4096 -max_len=65536 -print_final_stats=1 "$work" $seeds \
          > "$build/$target.log" 2>&1); then
    failed=1
    echo "FAIL: $target, see $build/$target.log and $build/crashes" >&2
    tail -40 "$build/$target.log" >&2 || true
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/$target.log" | tr '\n' ' '; echo
  fi
done
exit $failed
