#!/bin/sh
# The command line's figures at 10,000 and 100,000 snippets, with the libraries run.sh
# generates (made here too when missing):
#   list@N               `quorvil list` against `sqlite3 FILE "<the same SELECT>"`
#   pick_first_screen@N  `quorvil pick` started on a pseudo-terminal until its whole first
#                        screen has arrived, against `fzf --filter ''` over the same commands
#   pick_keystroke@N     one character typed: the list narrowed and the screen redrawn and
#                        sent (median over the keys of "rsync"), against `fzf --filter rsync`
#
#   RUNS=9 bench/cli_run.sh     BUILD_DIR=out bench/cli_run.sh
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${RUNS:-7}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j2 --target quorvil quorvil_bench quorvil_cli_bench >/dev/null
data="$BUILD_DIR/bench-data"
for n in 10000 100000; do
  [ -s "$data/$n/.quorvil.db" ] || "$BUILD_DIR/bench/quorvil_bench" generate "$n" "$data/$n" 2>/dev/null
done
bench="$BUILD_DIR/bench/quorvil_cli_bench"
"$bench" list "$(realpath "$data/100000")" 100000 "$BUILD_DIR/quorvil" "$RUNS"
for n in 10000 100000; do
  "$bench" pick "$(realpath "$data/$n")" "$n" "$BUILD_DIR/quorvil" "$RUNS"
done
