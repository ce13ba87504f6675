# Tray conventions with a real tray host along the bottom of the screen: a click on the icon
# opens the snippet window just above the tray and inside the screen; a right click opens the
# icon's menu, again after it was dismissed, whose Show Snippets opens the window and whose
# Quit ends the program.
source "$(dirname "$0")/lib.sh"
start_xvfb
make_home ''
# The panel is up before Quorvil, as on a desktop with a tray (a later one is test_no_tray's).
trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 32 \
  --SetDockType true --expand false >/dev/null 2>&1 &
E2E_PIDS+=($!)
wait_for "xdotool search --onlyvisible --class '^trayer\$'" 10 || fail "the tray did not come up"
# Qt's tray icon itself, on this tray: every right click opens its menu, also one Qt reports
# as a double click (a second soon after the first), which a script cannot time reliably.
TEST_BINARY="$(dirname "$QUORVIL")/tests/test_x11_tray"
[ -x "$TEST_BINARY" ] || fail "missing $TEST_BINARY"
QT_QPA_PLATFORM=xcb "$TEST_BINARY" || fail "the tray icon's right clicks failed"
start_quorvil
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

# A right click opens the icon's own menu; it takes the keyboard while open. Escape closes it,
# and the next right click opens it again.
visible_windows() { xdotool search --onlyvisible --pid "$QUORVIL_PID" 2>/dev/null | wc -l; }
right_click_icon() { xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 3; }
# A second right click soon after the first (Qt's double-click time, 400 ms) used to open
# nothing: the gap is printed, so a run shows whether it was that quick.
before=$(visible_windows)
first=$(date +%s%N)
right_click_icon
wait_for "[ \$(visible_windows) -gt $before ]" 10 || fail "a right click opened no menu"
window_mapped "Quorvil v1.01" && fail "a right click toggled the window"
xdotool key Escape
wait_for "[ \$(visible_windows) -eq $before ]" 10 || fail "Escape did not close the menu"
echo "second right click $(( ($(date +%s%N) - first) / 1000000 )) ms after the first"
right_click_icon
wait_for "[ \$(visible_windows) -gt $before ]" 10 || fail "a second right click opened no menu"
xdotool key Down Return  # the first item: Show Snippets
wait_for 'window_mapped "Quorvil v1.01"' 10 || fail "Show Snippets did not open the window"

# With the window open, the menu opens again, and its Quit ends the program.
before=$(visible_windows)
right_click_icon
wait_for "[ \$(visible_windows) -gt $before ]" 10 || fail "a right click with the window open opened no menu"
xdotool key Up Return  # the last item: Quit
wait_for "! kill -0 $QUORVIL_PID" 10 || fail "Quit in the tray menu did not end the program"
wait "$QUORVIL_PID" || fail "Quorvil ended with status $?"
echo "e2e tray conventions: passed"
