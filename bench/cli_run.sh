#!/bin/sh
# The command line's figures at 10,000 and 100,000 snippets, with the libraries run.sh
# generates (made here too when missing):
#   start@0              `quorvil --version`: the command's own start, against `sqlite3 -version`
#   list@N               `quorvil list` against `sqlite3 FILE "<the same SELECT>"`
#   pick_first_screen@N  `quorvil pick` started on a pseudo-terminal until its whole first
#                        screen has arrived, against `fzf --filter ''` over the same commands
#   pick_first_screen_in_process@N  the same without starting the program: the library
#                        read, matched, drawn and sent
#   pick_prepare_matching@N  building the match index once the first screen is out, before
#                        the first key is read (against `fzf --filter rsync` for scale)
#   pick_keystroke@N     one character of "rsync" typed: the list narrowed, the screen redrawn
#                        and sent (median over the keys), against `fzf --filter rsync`
#   prompt_keystroke@1000  one character typed at a placeholder's question offering 1,000
#                        choices: the offers narrowed, the screen redrawn and sent (median
#                        over the keys of "host-07"), against `fzf --filter host-07`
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
# The machine may be shared: its load goes with the figures.
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" start "$(realpath "$data/10000")" 0 "$BUILD_DIR/quorvil" "$RUNS"
"$bench" list "$(realpath "$data/100000")" 100000 "$BUILD_DIR/quorvil" "$RUNS"
for n in 10000 100000; do
  "$bench" pick "$(realpath "$data/$n")" "$n" "$BUILD_DIR/quorvil" "$RUNS"
done
"$bench" prompt "$(realpath "$data/10000")" "$RUNS"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
