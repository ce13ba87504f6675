# Tray conventions with a real tray host along the bottom of the screen: a click on the icon
# opens the snippet window just above the tray and inside the screen; a right click opens the
# icon's menu, whose Show Snippets opens the window.
source "$(dirname "$0")/lib.sh"
start_xvfb
make_home ''
start_quorvil
wait_for "[ -s '$XDG_DATA_HOME/.quorvil.db' ]" 10 || fail "Quorvil did not start"
trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 32 \
  --SetDockType true --expand false >/dev/null 2>&1 &
E2E_PIDS+=($!)
wait_for "xdotool search --onlyvisible --pid $QUORVIL_PID --name '^Quorvil\$'" 20 \
  || fail "no icon in the tray"
icon=$(xdotool search --onlyvisible --pid "$QUORVIL_PID" --name '^Quorvil$' | head -1)
# The icon takes clicks once the tray has embedded and mapped it.
wait_for "xwininfo -id $icon | grep -q IsViewable" 10 || fail "the icon is not viewable"
window_frame "$icon"
icon_x=$FRAME_X icon_y=$FRAME_Y icon_w=$FRAME_W icon_h=$FRAME_H
[ "$icon_y" -gt 600 ] || fail "the tray is not at the bottom: icon at $icon_x,$icon_y"

xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 1
wait_for_focused_window "Quorvil v1.01" || fail "a tray click did not open the window with the focus"
# The window as the user sees it: with its title bar and borders.
window_frame "$WINDOW"
X=$FRAME_X Y=$FRAME_Y WIDTH=$FRAME_W HEIGHT=$FRAME_H
[ $((Y + HEIGHT)) -le "$icon_y" ] || fail "the window ($X,$Y ${WIDTH}x$HEIGHT with its frame) covers the tray at $icon_y"
[ $((icon_y - Y - HEIGHT)) -le 40 ] || fail "the window ($X,$Y ${WIDTH}x$HEIGHT with its frame) is far from the tray at $icon_y"
[ "$X" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ "$Y" -ge 0 ] \
  || fail "the window ($X,$Y ${WIDTH}x$HEIGHT with its frame) is not inside the screen"
xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 1
wait_for '! window_mapped "Quorvil v1.01"' 10 || fail "a second tray click did not close the window"

# A right click opens the icon's own menu; it takes the keyboard while open.
visible_windows() { xdotool search --onlyvisible --pid "$QUORVIL_PID" 2>/dev/null | wc -l; }
before=$(visible_windows)
xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 3
wait_for "[ \$(visible_windows) -gt $before ]" 10 || fail "a right click opened no menu"
window_mapped "Quorvil v1.01" && fail "a right click toggled the window"
xdotool key Down Return  # the first item: Show Snippets
wait_for 'window_mapped "Quorvil v1.01"' 10 || fail "Show Snippets did not open the window"

"$QUORVIL" --quit || fail "--quit failed"
wait_for "! kill -0 $QUORVIL_PID" 10 || fail "Quorvil did not end"
wait "$QUORVIL_PID" || fail "Quorvil ended with status $?"
echo "e2e tray conventions: passed"
