# Runs a QtTest program that needs a real X server on its own Xvfb with a window manager,
# as CTest's X11 tests do: with no display they could only skip, which would read as a pass.
# --receiving-terminal first starts an xterm writing what it receives to the file named in
# QUORVIL_PASTE_TARGET. The run fails unless every test function ran and passed.
#   bash with_desktop.sh [--receiving-terminal] PROGRAM [ARGUMENTS...]
terminal=0
if [ "${1:-}" = --receiving-terminal ]; then terminal=1; shift; fi
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
program=$1; shift
[ -x "$program" ] || fail "missing $program"
start_xvfb
make_home
if [ $terminal -eq 1 ]; then
  export QUORVIL_PASTE_TARGET="$E2E_TMP/received"
  start_receiving_terminal "$QUORVIL_PASTE_TARGET" 80x10+0+0
  # The pointer rests outside the terminal, so only the program's focus change can direct
  # the keys there.
  xdotool mousemove 1000 700
fi
"$program" "$@" 2>&1 | tee "$E2E_TMP/test.log"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || fail "$(basename "$program") exited with $status"
totals=$(grep '^Totals:' "$E2E_TMP/test.log" | tail -1)
[ -n "$totals" ] || fail "$(basename "$program") reported no totals"
echo "$totals" | grep -q ' 0 failed, 0 skipped' || fail "$(basename "$program"): $totals"
