#!/bin/bash
# Where an opening and a keystroke spend their instructions, on a real display: the real
# program runs under callgrind on Xvfb with openbox and a tray, instrumentation is switched
# on once it is idle, and quorvil_latency drives it as bench/latency.sh does (one untimed
# opening, then RUNS openings, each with a keystroke and a closing). Prints the instructions
# of the program's main steps, in all and per opening. Instruction counts do not move with
# the machine's load, so they compare two builds where wall times on a shared machine do not.
#
#   bench/latency_profile.sh                           20,000 snippets, 3 runs
#   SIZE=100000 RUNS=2 bench/latency_profile.sh
#   QUORVIL=/elsewhere/quorvil-window bench/latency_profile.sh   another build of the program
#   BUILD=0 bench/latency_profile.sh                   the build folder as it is, not built
#
# Needs: valgrind, Xvfb, openbox, trayer, xprop.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SIZE=${SIZE:-20000}
RUNS=${RUNS:-3}

if [ "${BUILD:-1}" != 0 ]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j2 --target quorvil quorvil_bench quorvil_latency latency_qt_peer >/dev/null
fi
bin=$(cd "$BUILD_DIR" && pwd)
# The window program itself: the `quorvil` command would exec it, and valgrind does not
# follow an exec.
QUORVIL=${QUORVIL:-$bin/quorvil-window}
data="$BUILD_DIR/bench-data"
if [ ! -s "$data/$SIZE/.quorvil.db" ]; then
  echo "# generating $SIZE snippets" >&2
  QT_QPA_PLATFORM=offscreen "$bin/bench/quorvil_bench" generate "$SIZE" "$data/$SIZE" 2>/dev/null
fi

source bench/desktop.sh
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
start_bench_desktop

home="$scratch/home"
mkdir -p "$home/config/olmek" "$home/data" "$home/run"
chmod 700 "$home/run"
printf '[General]\nNoWelcome=1\nShortKey1=⇧⌘K\n' >"$home/config/olmek/Quorvil.conf"
cp "$data/$SIZE/.quorvil.db" "$home/data/.quorvil.db"
out="$scratch/callgrind.out"
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" \
  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" "$QUORVIL" \
  >"$scratch/quorvil.log" 2>&1 &
quorvil=$!
pids+=($quorvil)
# Idle: no processor time used for two seconds.
before=-1
while now=$(cpu_ticks "$quorvil"); [ "$now" != "$before" ]; do before=$now; sleep 2; done
callgrind_control -i on "$quorvil" >/dev/null
"$bin/bench/quorvil_latency" measure --db "$data/$SIZE/.quorvil.db" \
  --peer "$bin/bench/latency_qt_peer" --runs "$RUNS" --label "$SIZE" >"$scratch/probe.txt"
callgrind_control -d "$quorvil" >/dev/null
kill "$quorvil"; wait "$quorvil" 2>/dev/null || true
dump=$(ls "$out"* | sort | tail -1)

openings=$((RUNS + 1))
echo "# $SIZE snippets under callgrind: $openings openings and closings, $RUNS keystrokes"
grep -E '^# .*in [0-9]+ of' "$scratch/probe.txt" || true
callgrind_annotate --inclusive=yes --threshold=100 "$dump" 2>/dev/null |
  awk -v openings="$openings" -v runs="$RUNS" '
    /PROGRAM TOTALS/ { gsub(",", "", $1); printf "%-28s %15.0f instructions\n", "total", $1 }
    {
      count = $1; gsub(",", "", count)
      if (count !~ /^[0-9]+$/) next
      split("ShowMainWindow RunSearch LoadSearchResults ResultEntries::Append RenderPage " \
            "BuildMainWindow CloseMainWindow HandleSearchFieldChanged ResultEntries::FindMatches",
            names, " ")
      for (k in names) {
        if ($0 ~ ("[: ]" names[k] "\\(") && !(names[k] in seen)) {
          seen[names[k]] = 1
          keystroke = names[k] == "HandleSearchFieldChanged"
          printf "%-28s %15.0f instructions, %12.0f per %s\n", names[k], count,
                 count / (keystroke ? runs : openings), keystroke ? "keystroke" : "opening"
        }
      }
    }'
