#!/bin/bash
# What a user feels, on a real display: Xvfb with the openbox window manager, the real
# program over a generated library, and an X client of our own (quorvil_latency) that posts
# the global shortcut and keystrokes with XTest and times the window's map and its damage:
# the list painted after a keystroke, and the search field repainted after each key typed
# at 10 keys per second (the echo, against a plain Qt line edit).
# Each figure is a median against a peer measured in the same run, in turn: a trivial Qt
# window shown by a running Qt program, an xterm started to its map, the bare SQLite loop.
# Then the resident set of the idle program (window closed) against a minimal Qt tray program.
#
#   bench/latency.sh                          1,000, 20,000 and 100,000 snippets, 7 runs each
#   RUNS=3 SIZES="1000 20000" bench/latency.sh
#   BUILD_DIR=out bench/latency.sh            another build folder (default build)
#
# Needs: Xvfb, openbox, xterm, trayer (a tray for both programs' icons), xprop.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${RUNS:-7}
SIZES=${SIZES:-"1000 20000 100000"}

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j2 --target quorvil quorvil_bench quorvil_latency latency_qt_peer >/dev/null
bin=$(cd "$BUILD_DIR" && pwd)
data="$BUILD_DIR/bench-data"
for n in $SIZES; do
  if [ ! -s "$data/$n/.quorvil.db" ]; then
    echo "# generating $n snippets" >&2
    QT_QPA_PLATFORM=offscreen "$bin/bench/quorvil_bench" generate "$n" "$data/$n" 2>/dev/null
  fi
done

source bench/desktop.sh
rss_mib() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
start_bench_desktop

# The minimal Qt tray program's resident set once it has settled: as it starts, and after
# showing a trivial window once and closing it (fonts and the window's code paged in, as in
# Quorvil after its window was open).
"$bin/bench/latency_qt_peer" tray >/dev/null 2>&1 &
tray=$!
pids+=($tray)
"$bin/bench/latency_qt_peer" tray-shown >/dev/null 2>&1 &
shown=$!
pids+=($shown)
sleep 3
tray_rss=$(rss_mib "$tray")
peer_rss=$(rss_mib "$shown")
kill "$tray" "$shown"
echo "# minimal Qt tray program: $tray_rss MiB, $peer_rss MiB after showing a window once"

echo "# Xvfb with openbox on $DISPLAY, median of $RUNS runs; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for n in $SIZES; do
  home="$scratch/home$n"
  mkdir -p "$home/config/olmek" "$home/data" "$home/run"
  chmod 700 "$home/run"
  printf '[General]\nNoWelcome=1\nShortKey1=⇧⌘K\n' >"$home/config/olmek/Quorvil.conf"
  cp "$data/$n/.quorvil.db" "$home/data/.quorvil.db"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_RUNTIME_DIR="$home/run" "$bin/quorvil" >"$scratch/quorvil$n.log" 2>&1 &
  quorvil=$!
  pids+=($quorvil)
  "$bin/bench/quorvil_latency" measure --db "$data/$n/.quorvil.db" \
    --peer "$bin/bench/latency_qt_peer" --runs "$RUNS" --label "$n" ||
    echo "# $n: the probe gave up (above); no figures for this size"
  # The window is closed again: what the program holds while it waits in the background,
  # first with the reserve of freed memory it keeps for a minute for the next opening, then
  # once that is handed back too.
  sleep 1
  held_rss=$(rss_mib "$quorvil")
  awk -v n="$n" -v o="$held_rss" -v p="$peer_rss" \
    'BEGIN { printf "idle_rss_held@%s ours=%.1fMiB peer=%.1fMiB ratio=%.2f\n", n, o, p, o / p }'
  if [ "$n" -le 20000 ]; then
    sleep 61
    ours_rss=$(rss_mib "$quorvil")
    awk -v n="$n" -v o="$ours_rss" -v p="$peer_rss" \
      'BEGIN { printf "idle_rss@%s ours=%.1fMiB peer=%.1fMiB ratio=%.2f\n", n, o, p, o / p }'
  fi
  kill "$quorvil"; wait "$quorvil" 2>/dev/null || true
done
