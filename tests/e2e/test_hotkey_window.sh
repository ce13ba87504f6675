# The global shortcut toggles the snippet window from anywhere; while another program holds
# the combination Quorvil starts without it and shows nothing.
source "$(dirname "$0")/lib.sh"
start_xvfb
build_grab_key
make_home 'ShortKey1=⇧⌘K'
start_quorvil
wait_for "[ -s '$XDG_DATA_HOME/.quorvil.db' ]" 10 || fail "Quorvil did not start"
wait_for "! '$GRAB_KEY' try k ctrl,shift" 10 || fail "Quorvil did not grab ctrl+shift+k"
window_mapped "Quorvil v1.01" && fail "the window is up before the shortcut"
xdotool key ctrl+shift+k
wait_for 'window_mapped "Quorvil v1.01"' 10 || fail "the shortcut did not open the window"
xdotool key ctrl+shift+k
wait_for '! window_mapped "Quorvil v1.01"' 10 || fail "the shortcut did not close the window"
xdotool key ctrl+shift+k
wait_for 'window_mapped "Quorvil v1.01"' 10 || fail "the shortcut did not open the window again"
kill -TERM "$QUORVIL_PID"; wait "$QUORVIL_PID"

"$GRAB_KEY" hold k ctrl,shift >"$E2E_TMP/holder.out" &
E2E_PIDS+=($!)
wait_for "grep -q held '$E2E_TMP/holder.out'" 10 || fail "the holder did not get the grab"
start_quorvil
wait_for "[ -s '$XDG_DATA_HOME/.quorvil.db' ]" 10 || fail "Quorvil did not start beside the holder"
xdotool key ctrl+shift+k
# The X server gives a grabbed press to one client only: once the holder has it, Quorvil
# never will.
wait_for "grep -q pressed '$E2E_TMP/holder.out'" 10 || fail "the holder did not receive the press"
window_mapped "Quorvil v1.01" && fail "a shortcut held by another program opened the window"
[ -z "$(program_windows)" ] || fail "Quorvil shows a window: $(program_windows)"
# Once a --toggle has opened the window, start-up is over: a message about the refused
# shortcut would be up beside it.
"$QUORVIL" --toggle || fail "--toggle was not delivered"
wait_for 'window_mapped "Quorvil v1.01"' 10 || fail "--toggle did not open the window"
[ "$(program_windows | grep -vc ' Quorvil v1.01$')" -eq 0 ] || fail "Quorvil shows a message: $(program_windows)"
kill -0 "$QUORVIL_PID" || fail "Quorvil ended"
echo "e2e hotkey window: passed"
