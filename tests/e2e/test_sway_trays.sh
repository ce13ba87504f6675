# The tray on Sway's own bars, swaybar and waybar, clicked through a virtual pointer.
# swaybar draws no menu of its own: it asks the item for one (ContextMenu). Qt's tray item,
# made while a bar is up, and the program's own item, made when a bar comes only later,
# each answer a right click with the menu (Show Snippets / Add New Snippet / Quit) and a
# left click with the window. waybar draws the menu itself from the item's exported one.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sway_lib.sh"
need_sway_session
need_programs swaybar waybar grim

make_home ''
start_sway_session "output HEADLESS-1 resolution 1280x800
default_border none
bar {
  position bottom
}"
start_pointer

# A picture of the screen for whoever looks at the run, taken once the menu has drawn.
screenshot() {
  mkdir -p "$E2E_ARTIFACTS"
  sleep 0.5
  "${AS[@]}" grim "$E2E_TMP/screen.png" && cp "$E2E_TMP/screen.png" "$E2E_ARTIFACTS/$(basename "$0" .sh)-$1.png"
}
# What the bar's watcher lists; the watcher is the bar's own.
tray_items() {
  "${AS[@]}" dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher string:RegisteredStatusNotifierItems
}
# The program's window, a menu of its (a small window titled Quorvil) and the note.
shown() { window_rects | grep -q "^\*\?com.olmek.Quorvil .* Quorvil v1.01\$"; }
menu_rect() { window_rects | awk '/com.olmek.Quorvil .* Quorvil$/ && $5 < 150 {print $2, $3, $4, $5; exit}'; }
note_rect() { window_rects | awk '/com.olmek.Quorvil .* Quorvil$/ && $5 >= 150 {print $2, $3, $4, $5; exit}'; }
# The icon is the last thing on the bar, at the right end of the screen's bottom edge.
bar_height() {
  swaymsg -t get_workspaces | /usr/bin/python3 -c 'import json,sys; print(800 - json.load(sys.stdin)[0]["rect"]["height"])'
}
icon_click() {
  local h
  h=$(bar_height)
  pointer_click $((1280 - h / 2 - 2)) $((800 - h / 2)) "$1"
}
# Clicks the point $2 $3 of the window whose rectangle "$1" prints, until condition $4
# holds. A window just mapped may still be placed (Sway centres a floating one once it has
# its size): the click waits until it stays put, and the place is read again for each of
# three tries.
# Whether the rectangle "$1" prints is there and stays where it is for a moment.
settled() {
  local before
  before=$($1)
  sleep 0.2
  [ -n "$before" ] && [ "$($1)" = "$before" ]
}
click_in() {
  local try x y w h
  for try in 1 2 3; do
    wait_for "settled $1" 5 || return 1
    read -r x y w h <<<"$($1)"
    [ -n "$x" ] || return 1
    pointer_click $((x + $(($2)))) $((y + $(($3))))
    wait_for "$4" 3 && return 0
  done
  return 1
}
# Clicks item $1 (0 first) of the open menu: rows of 22 pixels, a separator before Quit.
menu_choose() {
  click_in menu_rect 40 "13 + 22 * $1 + ($1 >= 2 ? 2 : 0)" '[ -z "$(menu_rect)" ]' ||
    fail "the menu stayed after clicks on item $1: $(window_rects)"
}

# swaybar is up first: Qt's own tray item.
wait_for "pgrep -x swaybar" 10 || fail "swaybar did not start"
QT_QPA_PLATFORM=wayland "${AS[@]}" "$QUORVIL" >"$E2E_TMP/quorvil.log" 2>&1 &
QUORVIL_PID=$!
E2E_PIDS+=($QUORVIL_PID)
wait_for "tray_items | grep -q StatusNotifierItem" 15 || fail "no item on swaybar: $(tray_items) $(cat "$E2E_TMP/quorvil.log")"
shown && fail "the window is up without a click"
icon_click left
wait_for shown 10 || fail "a left click on the icon did not show the window: $(window_rects)"
icon_click left
wait_for "! shown" 10 || fail "a second left click did not hide the window: $(window_rects)"
icon_click right
wait_for '[ -n "$(menu_rect)" ]' 10 || fail "a right click on swaybar opened no menu: $(window_rects)"
screenshot swaybar-qt-menu
menu_choose 0
wait_for shown 10 || fail "Show Snippets did not show the window: $(window_rects)"
icon_click left
wait_for "! shown" 10 || fail "a left click did not hide the window: $(window_rects)"
icon_click right
wait_for '[ -n "$(menu_rect)" ]' 10 || fail "a second right click opened no menu: $(window_rects)"
menu_choose 2
wait_for "! kill -0 $QUORVIL_PID" 10 || fail "Quit did not end the program"

# No bar at the start, swaybar later: the program's own item.
without_bar="output HEADLESS-1 resolution 1280x800
default_border none"
printf '%s\n' "$without_bar" >"$E2E_TMP/sway.conf"
swaymsg reload >/dev/null
wait_for "! pgrep -x swaybar && ! tray_items" 10 || fail "swaybar stayed"
QT_QPA_PLATFORM=wayland "${AS[@]}" "$QUORVIL" >"$E2E_TMP/quorvil.log" 2>&1 &
QUORVIL_PID=$!
E2E_PIDS+=($QUORVIL_PID)
# With nothing to reach it by, the program shows its window and says so.
wait_for 'shown && [ -n "$(note_rect)" ]' 15 || fail "no window and note without a tray: $(window_rects)"
click_in note_rect 'w - 53' 'h - 24' '[ -z "$(note_rect)" ]' ||  # its OK button
  fail "the note stayed: $(window_rects)"
printf '%s\nbar {\n  position bottom\n}\n' "$without_bar" >"$E2E_TMP/sway.conf"
swaymsg reload >/dev/null
wait_for "tray_items | grep -q /StatusNotifierItem" 15 || fail "no item on the late swaybar: $(tray_items)"
icon_click left
wait_for "! shown" 10 || fail "a left click on the late icon did not hide the window: $(window_rects)"
icon_click right
wait_for '[ -n "$(menu_rect)" ]' 10 || fail "a right click on the late icon opened no menu: $(window_rects)"
screenshot swaybar-own-menu
menu_choose 1
wait_for "window_rects | grep -q '^\*com.olmek.Quorvil [0-9]* [0-9]* 420 '" 10 ||
  fail "Add New Snippet opened no editor: $(window_rects)"
icon_click left
wait_for '[ -z "$(window_rects)" ]' 10 || fail "a left click did not hide the windows: $(window_rects)"
icon_click right
wait_for '[ -n "$(menu_rect)" ]' 10 || fail "a second right click on the late icon opened no menu: $(window_rects)"
menu_choose 2
wait_for "! kill -0 $QUORVIL_PID" 10 || fail "Quit on the late icon did not end the program"

# waybar draws the menu itself (GTK, from the item's exported menu), as a popup that grows
# up and left from the pointer; it is no window of Sway's, so its pixels say it is open.
cat >"$E2E_TMP/waybar.json" <<'JSON'
{ "position": "bottom", "height": 26, "modules-right": ["tray"] }
JSON
[ -n "$SESSION_USER" ] && chown "$SESSION_USER" "$E2E_TMP/waybar.json"
start_waybar() {
  "${AS[@]}" waybar -c "$E2E_TMP/waybar.json" >"$E2E_TMP/waybar.log" 2>&1 &
  WAYBAR_PID=$!
  E2E_PIDS+=($WAYBAR_PID)
}
# The grey level of the screen's pixel at $1 $2 (the menu is light, the desktop dark).
pixel() {
  "${AS[@]}" grim -g "$1,$2 1x1" -t ppm - | tail -c 3 | od -An -tu1 | awk '{print $1}'
}
icon_x=1265 icon_y=787
waybar_menu_open() { [ "$(pixel $((icon_x - 15)) $((icon_y - 43)))" -gt 200 ]; }
# waybar takes a second press within GTK's double-click time (400 ms) as a double click and
# activates the item twice more: a user's clicks come further apart, and so do these.
waybar_click() {
  sleep 0.5
  pointer_click $icon_x $icon_y
}
# Opens the menu with a right click on the icon and clicks its item $1 (0 first).
waybar_choose() {
  pointer_click $icon_x $icon_y right
  wait_for waybar_menu_open 10 || { screenshot no-waybar-menu; fail "a right click on waybar's icon opened no menu"; }
  screenshot "waybar-menu-$1"
  local rows=(67 43 18)
  pointer_click $((icon_x - 100)) $((icon_y - rows[$1]))
  wait_for "! waybar_menu_open" 10 || fail "waybar's menu stayed after a click on its item $1"
}

printf '%s\n' "$without_bar" >"$E2E_TMP/sway.conf"
swaymsg reload >/dev/null
wait_for "! pgrep -x swaybar && ! tray_items" 10 || fail "swaybar stayed"
start_waybar
wait_for "tray_items" 15 || fail "waybar did not start: $(tail -3 "$E2E_TMP/waybar.log")"
QT_QPA_PLATFORM=wayland "${AS[@]}" "$QUORVIL" >"$E2E_TMP/quorvil.log" 2>&1 &
QUORVIL_PID=$!
E2E_PIDS+=($QUORVIL_PID)
wait_for "tray_items | grep -q StatusNotifierItem" 15 || fail "no item on waybar: $(tray_items)"
waybar_click
wait_for shown 10 || fail "a left click on waybar's icon did not show the window: $(window_rects)"
waybar_click
wait_for "! shown" 10 || fail "a second left click on waybar's icon did not hide the window"
waybar_choose 0
wait_for shown 10 || fail "Show Snippets on waybar did not show the window: $(window_rects)"
waybar_click
wait_for "! shown" 10 || fail "a left click on waybar's icon did not hide the window"
waybar_choose 2
wait_for "! kill -0 $QUORVIL_PID" 10 || fail "Quit on waybar did not end the program"

# waybar later than the program: its own item.
kill "$WAYBAR_PID"
wait_for "! tray_items" 10 || fail "waybar stayed"
QT_QPA_PLATFORM=wayland "${AS[@]}" "$QUORVIL" >"$E2E_TMP/quorvil.log" 2>&1 &
QUORVIL_PID=$!
E2E_PIDS+=($QUORVIL_PID)
wait_for 'shown && [ -n "$(note_rect)" ]' 15 || fail "no window and note without a tray: $(window_rects)"
click_in note_rect 'w - 53' 'h - 24' '[ -z "$(note_rect)" ]' || fail "the note stayed: $(window_rects)"
start_waybar
wait_for "tray_items | grep -q /StatusNotifierItem" 15 || fail "no item on the late waybar: $(tray_items)"
waybar_click
wait_for "! shown" 10 || fail "a left click on the late waybar icon did not hide the window"
waybar_choose 1
wait_for "window_rects | grep -q '^\*com.olmek.Quorvil [0-9]* [0-9]* 420 '" 10 ||
  fail "Add New Snippet on waybar opened no editor: $(window_rects)"
waybar_click
wait_for '[ -z "$(window_rects)" ]' 10 || fail "a left click did not hide the windows: $(window_rects)"
waybar_choose 2
wait_for "! kill -0 $QUORVIL_PID" 10 || fail "Quit on the late waybar icon did not end the program"
echo "e2e sway trays: passed"
