# The stored global shortcut is grabbed on the X server: another client cannot take the
# combination while Quorvil runs; and when another client holds it first, Quorvil starts
# quietly without it. (The hot-key layer itself, pressed from outside, is test_x11_hot_keys.)
source "$(dirname "$0")/lib.sh"
start_xvfb
build_grab_key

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
[ -z "$(program_windows)" ] || fail "Quorvil shows a window: $(program_windows)"
# A --toggle is taken from the event loop, so once its window is up start-up is over: any
# message about the refused shortcut would be up as well.
"$QUORVIL" --toggle || fail "--toggle was not delivered"
wait_for 'window_mapped "Quorvil v1.01"' 10 || fail "--toggle did not open the window"
kill -0 "$QUORVIL_PID" || fail "Quorvil ended"
[ "$(program_windows | grep -vc ' Quorvil v1.01$')" -eq 0 ] || fail "Quorvil shows a message: $(program_windows)"
echo "e2e hotkey grab: passed"
