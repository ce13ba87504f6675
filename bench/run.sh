#!/bin/sh
# Builds Quorvil in Release, generates the seeded snippet libraries (cached in the build
# folder), and prints every figure side by side with its peer, then a table.
#
#   bench/run.sh                  all figures at 100,000 plus the scaling rows
#   RUNS=9 bench/run.sh           more runs per median (default 7)
#   BUILD_DIR=out bench/run.sh    another build folder (default build)
#   SIZES="1000 10000" bench/run.sh   fewer library sizes for the scaling rows
#
# Needs: cmake, a C++20 compiler, Qt 6, SQLite 3, and the peers sqlite3 and fzf on PATH.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${RUNS:-7}
SIZES=${SIZES:-"1000 10000 100000 1000000"}

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j2 --target quorvil quorvil_bench >/dev/null
bench="$BUILD_DIR/bench/quorvil_bench"
data="$BUILD_DIR/bench-data"

for n in $SIZES 100000; do
  if [ ! -s "$data/$n/.quorvil.db" ]; then
    echo "# generating $n snippets" >&2
    "$bench" generate "$n" "$data/$n" 2>/dev/null
  fi
done

out=$(mktemp)
trap 'rm -f "$out"' EXIT
export QT_QPA_PLATFORM=offscreen
"$bench" measure "$data/100000" --runs "$RUNS" --binary "$BUILD_DIR/quorvil" 2>/dev/null | tee "$out"
for n in $SIZES; do
  [ "$n" = 100000 ] && continue
  "$bench" measure "$data/$n" --quick --runs "$RUNS" 2>/dev/null | tee -a "$out"
done

echo
printf '| %-22s | %14s | %14s | %6s |\n' figure ours peer ratio
printf '|%s|%s|%s|%s|\n' ------------------------ ---------------- ---------------- --------
grep -v '^#' "$out" | sort -t@ -k1,1 -k2,2n | while read -r name ours peer ratio; do
  printf '| %-22s | %14s | %14s | %6s |\n' "$name" "${ours#ours=}" "${peer#peer=}" "${ratio#ratio=}"
done
