# With a tray host running, a click on Quorvil's tray icon opens the snippet window and a
# second click closes it. The tray host is up before Quorvil; one that comes later is
# test_no_tray's.
source "$(dirname "$0")/lib.sh"
start_xvfb
make_home ''
trayer --edge top --align left --widthtype pixel --width 120 --heighttype pixel --height 32 \
  --SetDockType true --expand false >/dev/null 2>&1 &
E2E_PIDS+=($!)
wait_for "xdotool search --onlyvisible --class '^trayer\$'" 10 || fail "the tray did not come up"
start_quorvil
# The icon is Quorvil's small window named "Quorvil", mapped once the tray has embedded it.
wait_for "xdotool search --onlyvisible --pid $QUORVIL_PID --name '^Quorvil\$'" 20 \
  || fail "no icon in the tray"
icon=$(xdotool search --onlyvisible --pid "$QUORVIL_PID" --name '^Quorvil$' | head -1)
# The icon takes clicks once the tray has embedded and mapped it.
wait_for "xwininfo -id $icon | grep -q IsViewable" 10 || fail "the icon is not viewable"
eval "$(xdotool getwindowgeometry --shell "$icon")"
icon_x=$((X + WIDTH / 2)) icon_y=$((Y + HEIGHT / 2))
xdotool mousemove "$icon_x" "$icon_y" click 1
wait_for_focused_window "Quorvil v1.01" || fail "a tray click did not open the window with the focus"
# A quick second click reaches the program as a double click: it toggles too.
xdotool mousemove "$icon_x" "$icon_y" click 1
wait_for '! window_mapped "Quorvil v1.01"' 10 || fail "a second tray click did not close the window"
echo "e2e tray click: passed"
