# The stored global shortcut is grabbed on the X server: the real hot-key layer fires on
# presses from outside; another client cannot take the combination while Quorvil runs; and
# when another client holds it first, Quorvil starts quietly without it.
source "$(dirname "$0")/lib.sh"
start_xvfb
build_grab_key

# The real seam on this server, pressed with xdotool.
seam_test="$(dirname "$QUORVIL")/tests/test_x11_hot_keys"
[ -x "$seam_test" ] || fail "missing $seam_test"
"$seam_test" >"$E2E_TMP/seam.log" 2>&1 || { cat "$E2E_TMP/seam.log" >&2; fail "X11 hot-key test"; }
grep -q "0 failed, 0 skipped" "$E2E_TMP/seam.log" || { cat "$E2E_TMP/seam.log" >&2; fail "X11 hot-key test skipped"; }

make_home 'ShortKey1=⇧⌘K'
"$GRAB_KEY" try k ctrl,shift || fail "ctrl+shift+k is taken before Quorvil starts"
start_quorvil
wait_for "[ -s '$XDG_DATA_HOME/.quorvil.db' ]" 10 || fail "Quorvil did not start"
wait_for "! '$GRAB_KEY' try k ctrl,shift" 10 || fail "Quorvil did not grab ctrl+shift+k"
"$GRAB_KEY" try j ctrl,shift || fail "Quorvil grabbed more than its shortcut"
kill -TERM "$QUORVIL_PID"; wait "$QUORVIL_PID" || fail "Quorvil ended with status $?"
"$GRAB_KEY" try k ctrl,shift || fail "the grab outlived Quorvil"

# Another program holds the combination: no hot key, no message, still running.
"$GRAB_KEY" hold k ctrl,shift >"$E2E_TMP/holder.out" &
E2E_PIDS+=($!)
wait_for "grep -q held '$E2E_TMP/holder.out'" 10 || fail "the holder did not get the grab"
rm -f "$XDG_DATA_HOME/.quorvil.db"
start_quorvil
wait_for "[ -s '$XDG_DATA_HOME/.quorvil.db' ]" 10 || fail "Quorvil did not start beside the holder"
sleep 0.5
kill -0 "$QUORVIL_PID" || fail "Quorvil ended"
if xdotool search --onlyvisible --pid "$QUORVIL_PID" >/dev/null 2>&1; then
  fail "Quorvil shows a window: $(xdotool search --onlyvisible --pid "$QUORVIL_PID" getwindowname %@)"
fi
echo "e2e hotkey grab: passed"
