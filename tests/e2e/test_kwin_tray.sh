# The tray on KDE Plasma 5.27 as it really is: KWin, the StatusNotifierWatcher of kded5 and
# Plasma's system tray applet, clicked with the pointer. The tray draws the icon and, on a
# right click, its own menu from the one the item exports over com.canonical.dbusmenu.
# Qt's tray item, made while the watcher is up, and the program's own item, made when the
# watcher comes only later, each show the icon, export Show Snippets / Add New Snippet /
# Quit, toggle the window on a left click, act on each menu entry and come back after the
# watcher restarts.
# The tray is up before each item registers: the applet, run in a window of its own, shows
# no item that registered before it started (Qt's, the program's own, or any other).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/kwin_lib.sh"
need_kwin_session
need_plasma_tray
need_programs python3

start_bare_xvfb
unset QT_QPA_PLATFORM
# The shortcut reaches the program: without a tray it shows its window and no note.
make_home 'ShortKey1=⌘⌥K'
start_kwin_session
start_kded

# The tray's window stands at the right of the screen, clear of the program's windows; the
# icon is the first thing in its row, the button for the hidden items the second.
tray_x=1064 tray_y=510
icon_x=$((tray_x + 61)) icon_y=$((tray_y + 62))
show_tray() {
  start_plasma_tray
  kwin_place org.kde.plasmawindowed $tray_x $tray_y 212 130 || fail "the tray's window did not move: $(kwin_windows)"
}
# Whether anything is drawn where the icon goes: an empty place is one colour.
icon_drawn() {
  [ "$(python3 "$(dirname "$0")/helpers/look_at_screen.py" "$E2E_TMP/icon.png" $((icon_x - 12)) $((icon_y - 12)) 24 24)" -gt 4 ]
}
# A picture of the tray and its menu for whoever looks at the run (the screen's corner).
screenshot() {
  mkdir -p "$E2E_ARTIFACTS"
  python3 "$(dirname "$0")/helpers/look_at_screen.py" "$E2E_ARTIFACTS/$(basename "$0" .sh)-$1.png" \
    $((tray_x - 64)) $((tray_y - 40)) $((1280 - tray_x + 64)) $((800 - tray_y + 40)) >/dev/null
}
shown() { kwin_windows | grep -q '^com.olmek.Quorvil '; }
# The tray's menu is a popup of plasmawindowed; its tooltips are popups too, but one line.
menu_rect() { kwin_windows | awk '$1 == "plasmawindowed" && $5 >= 60 {print $2, $3, $4, $5; exit}'; }
icon_click() {
  xdotool mousemove $icon_x $icon_y click "$1"
}
# Opens the menu with a right click on the icon and clicks its entry $1 (0 first): rows of
# 23 pixels, a separator before Quit.
menu_choose() {
  local x y
  icon_click 3
  wait_for '[ -n "$(menu_rect)" ]' 10 || fail "a right click on the icon opened no menu: $(kwin_windows)"
  screenshot "menu-$2"
  read -r x y _ <<<"$(menu_rect)"
  xdotool mousemove $((x + 40)) $((y + 11 + 23 * $1 + ($1 >= 2 ? 2 : 0))) click 1
  wait_for '[ -z "$(menu_rect)" ]' 10 || fail "the menu stayed after a click on its entry $1: $(kwin_windows)"
}
# The item's properties and its menu's labels as the tray reads them.
item_property() {  # item_property SERVICE PROPERTY
  dbus-send --session --print-reply --dest="$1" /StatusNotifierItem \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem "string:$2"
}
# The labels without their mnemonics and the shortcut after a tab.
menu_labels() {  # menu_labels SERVICE
  local menu
  menu=$(item_property "$1" Menu | awk '/object path/ {gsub(/"/, "", $4); print $4}')
  [ -n "$menu" ] && [ "$menu" != / ] || return 1
  dbus-send --session --print-reply --dest="$1" "$menu" com.canonical.dbusmenu.GetLayout \
    int32:0 int32:-1 array:string: |
    awk '/string "label"/ {getline; sub(/.*string "/, ""); sub(/"$/, ""); print}' | tr -d '_&' | cut -f1
}
check_item() {  # check_item SERVICE ID
  local labels
  item_property "$1" Id | grep -q "\"$2\"" || fail "the item is not the expected one: $(item_property "$1" Id)"
  labels=$(menu_labels "$1" | paste -sd/)
  [ "$labels" = "Show Snippets/Add New Snippet/Quit" ] || fail "the item's menu holds '$labels'"
}
start_program() {
  QT_QPA_PLATFORM=wayland "$QUORVIL" >"$E2E_TMP/quorvil.log" 2>&1 &
  QUORVIL_PID=$!
  E2E_PIDS+=($QUORVIL_PID)
}

# The watcher and the tray are up first: Qt's tray item.
start_watcher
show_tray
start_program
wait_for "watcher_items | grep -q StatusNotifierItem" 15 || fail "no item with the watcher: $(cat "$E2E_TMP/quorvil.log")"
check_item "$(watcher_items | head -1 | cut -d/ -f1)" Quorvil
wait_for icon_drawn 15 || { screenshot no-icon; fail "the tray shows no icon"; }
screenshot qt-icon
shown && fail "the window is up without a click: $(kwin_windows)"
icon_click 1
wait_for "kwin_active com.olmek.Quorvil" 10 || fail "a left click on the icon did not show the window: $(kwin_windows)"
icon_click 1
wait_for "! shown" 10 || fail "a second left click did not hide the window: $(kwin_windows)"
menu_choose 0 qt
wait_for "kwin_active com.olmek.Quorvil" 10 || fail "Show Snippets did not show the window: $(kwin_windows)"
icon_click 1
wait_for "! shown" 10 || fail "a left click did not hide the window: $(kwin_windows)"
# kded5's watcher restarts (as it does when kded5 restarts): the tray drops the icon until
# Qt's item registers again with the new watcher.
stop_watcher
wait_for "! icon_drawn" 10 || fail "the icon stayed without a watcher"
start_watcher
wait_for "watcher_items | grep -q StatusNotifierItem" 15 || fail "Qt's item did not register with the new watcher"
wait_for icon_drawn 15 || { screenshot no-qt-icon-again; fail "Qt's icon did not come back with the new watcher"; }
menu_choose 2 qt
wait_for "! kill -0 $QUORVIL_PID" 10 || fail "Quit did not end the program"
wait_for "! icon_drawn" 10 || fail "the icon stayed after Quit"

# No watcher at the start: the program shows its window. Then the tray comes and the
# watcher after it (kded5 starting late, or restarting): the program's own item.
stop_plasma_tray
stop_watcher
start_program
wait_for "kwin_active com.olmek.Quorvil" 15 || fail "no window without a tray: $(kwin_windows)"
show_tray
start_watcher
wait_for "watcher_items | grep -q StatusNotifierItem" 15 || fail "no item on the late watcher: $(cat "$E2E_TMP/quorvil.log")"
check_item "$(watcher_items | head -1 | cut -d/ -f1)" Quorvil
wait_for icon_drawn 15 || { screenshot no-late-icon; fail "the tray shows no late icon"; }
screenshot own-icon
icon_click 1
wait_for "! shown" 10 || fail "a left click on the late icon did not hide the window: $(kwin_windows)"
icon_click 1
wait_for "kwin_active com.olmek.Quorvil" 10 || fail "a second left click did not show the window: $(kwin_windows)"
icon_click 1
wait_for "! shown" 10 || fail "a third left click did not hide the window: $(kwin_windows)"
menu_choose 1 own
# The editor: the one window of the program, narrower than the main one.
wait_for "kwin_windows | grep -q '^com.olmek.Quorvil [0-9]* [0-9]* 4[0-9][0-9] .* active\$'" 10 ||
  fail "Add New Snippet opened no editor: $(kwin_windows)"
icon_click 1
wait_for "! shown" 10 || fail "a left click did not hide the windows: $(kwin_windows)"
# The watcher restarts again: the program's own item registers with the new one too.
stop_watcher
wait_for "! icon_drawn" 10 || fail "the icon stayed without a watcher"
start_watcher
wait_for "watcher_items | grep -q StatusNotifierItem" 15 || fail "the item did not register with the new watcher"
wait_for icon_drawn 15 || { screenshot no-icon-again; fail "the icon did not come back with the new watcher"; }
icon_click 1
wait_for "kwin_active com.olmek.Quorvil" 10 || fail "a left click on the icon that came back did not show the window: $(kwin_windows)"
icon_click 1
wait_for "! shown" 10 || fail "a left click did not hide the window: $(kwin_windows)"
menu_choose 2 own
wait_for "! kill -0 $QUORVIL_PID" 10 || fail "Quit on the late icon did not end the program"
echo "e2e kwin tray: passed"
