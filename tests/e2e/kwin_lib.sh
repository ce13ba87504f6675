# A real KDE Plasma 5.27 session for the end-to-end tests: KWin drawing into a window of the
# test's own Xvfb (its X11-windowed mode), with its built-in kglobalaccel, and the desktop
# portal with its KDE backend on the test's private session bus. xdotool into that Xvfb
# reaches KWin as a keyboard and pointer do. Sourced after lib.sh.

# The portal programs are not on PATH.
XDP=/usr/libexec/xdg-desktop-portal
XDP_KDE=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/libexec/xdg-desktop-portal-kde
XDP_STORE=/usr/libexec/xdg-permission-store

need_kwin_session() {
  need_programs Xvfb xdotool xwd xwininfo kwin_wayland dbus-daemon dbus-send
  local program
  for program in "$XDP" "$XDP_KDE" "$XDP_STORE"; do
    [ -x "$program" ] || missing_requirement "$program (xdg-desktop-portal, xdg-desktop-portal-kde)"
  done
  ls /usr/lib/*/qt5/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    missing_requirement "Qt 5's Wayland platform for the KDE portal (qtwayland5)"
  ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    missing_requirement "Qt's Wayland platform (qt6-wayland)"
}

# The portal's KDE backend; its pid in PORTAL_KDE_PID.
start_portal_backend() {
  QT_QPA_PLATFORM=wayland "$XDP_KDE" >>"$E2E_TMP/portal-kde.log" 2>&1 &
  PORTAL_KDE_PID=$!
  E2E_PIDS+=($PORTAL_KDE_PID)
}

# Starts the private session bus (no service folders: only what the test starts answers),
# KWin inside the test's Xvfb with its Wayland socket in WAYLAND_DISPLAY, then the portal's
# KDE backend and the portal itself, each once the one before it answers.
start_kwin_session() {
  start_private_bus session
  export DBUS_SESSION_BUS_ADDRESS=$BUS_ADDRESS XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland
  # Debian's kwin_wayland carries the file capability cap_sys_resource, which a container
  # may refuse ("Operation not permitted" at exec); a copy has none.
  cp /usr/bin/kwin_wayland "$E2E_TMP/kwin_wayland" || fail "cannot copy kwin_wayland"
  local socket="quorvil-kwin-$$"
  "$E2E_TMP/kwin_wayland" --x11-display "$DISPLAY" --width 1280 --height 800 --socket "$socket" \
    --no-lockscreen >"$E2E_TMP/kwin.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_for "[ -S '$XDG_RUNTIME_DIR/$socket' ] && bus_has_name org.kde.kglobalaccel" 30 ||
    fail "KWin did not start: $(tail -5 "$E2E_TMP/kwin.log")"
  export WAYLAND_DISPLAY="$socket"
  # Keys from xdotool reach KWin through its window on the X server, which must hold the
  # X input focus, as the window of a nested session does when the user works in it.
  # xdotool's search by name does not find that window; xwininfo's list of windows does.
  local window
  kwin_x11_window() { xwininfo -root -children | awk '/"KDE Wayland Compositor/ {print $1; exit}'; }
  wait_for '[ -n "$(kwin_x11_window)" ]' 20 ||
    fail "KWin shows no window on $DISPLAY: $(tail -5 "$E2E_TMP/kwin.log")"
  window=$(kwin_x11_window)
  xdotool windowfocus "$window" mousemove 1279 799 || fail "cannot focus KWin's window"

  start_portal_backend
  "$XDP_STORE" >"$E2E_TMP/permission-store.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_for "bus_has_name org.freedesktop.impl.portal.desktop.kde && bus_has_name org.freedesktop.impl.portal.PermissionStore" 20 ||
    fail "the KDE portal backend did not start: $(tail -5 "$E2E_TMP/portal-kde.log")"
  "$XDP" >"$E2E_TMP/portal.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_for "bus_has_name org.freedesktop.portal.Desktop" 20 ||
    fail "xdg-desktop-portal did not start: $(tail -5 "$E2E_TMP/portal.log")"
}

# KWin's windows, one "resourceClass x y width height active" a line (the client area, in
# screen coordinates), read by a script KWin runs: its print() goes to KWin's output.
# KWin 5.27 gives scripts no client geometry; the buffer's is the client area of a Wayland
# window, inside the frame KWin draws when its decoration can load (it needs Plasma's QML).
# Each call's lines carry a marker of their own (the calls run in subshells, which share no
# counter).
kwin_windows() {
  local marker="qv$(date +%s%N)x$RANDOM" id
  local script="$E2E_TMP/$marker.js"
  cat >"$script" <<JS
var list = workspace.clientList();
for (var i = 0; i < list.length; i++) {
  var c = list[i], g = c.clientGeometry || c.bufferGeometry || c.frameGeometry || c.geometry;
  print("$marker " + c.resourceClass + " " + Math.round(g.x) + " " + Math.round(g.y) + " " +
        Math.round(g.width) + " " + Math.round(g.height) +
        (workspace.activeClient === c ? " active" : " -"));
}
print("$marker end");
JS
  id=$(dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.loadScript "string:$script" "string:$marker" | awk '/int32/ {print $2}')
  [ -n "$id" ] || return 1
  dbus-send --session --print-reply --dest=org.kde.KWin "/$id" org.kde.kwin.Script.run >/dev/null
  wait_for "grep -q '$marker end' '$E2E_TMP/kwin.log'" 5
  dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.unloadScript "string:$marker" >/dev/null
  rm -f "$script"
  grep "js: $marker " "$E2E_TMP/kwin.log" | grep -v " end\$" | sed "s/.*js: $marker //"
}

# Whether the active window is the one with resource class $1.
kwin_active() {
  kwin_windows | grep -q "^$1 .* active\$"
}

# Whether KWin shows a window with resource class $1.
kwin_shows() {
  kwin_windows | grep -q "^$1 "
}

# A picture of the screen, kept where the test artifacts go, named $1.
kwin_screenshot() {
  mkdir -p "$E2E_ARTIFACTS"
  xwd -root -silent >"$E2E_ARTIFACTS/$(basename "$0" .sh)-$1.xwd" 2>/dev/null
}

# Plasma's own tray, for the tray tests: the StatusNotifierWatcher, a module of kded5, and
# the system tray applet that plasmashell shows in its panel, here in a window of its own
# (plasmawindowed). Both come from plasma-workspace, which scripts/plasma_prefix.sh unpacks
# into a private prefix in the tests' cache folder, as installing it would upgrade core
# packages of the machine. Read before make_home moves HOME.
PLASMA_PREFIX=$(ls -d "${QUORVIL_TEST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvil-test}"/plasma-workspace-*/ 2>/dev/null | head -1)
PLASMA_PREFIX=${PLASMA_PREFIX%/}
PLASMA_LIB="$PLASMA_PREFIX/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)"

need_plasma_tray() {
  need_programs kded5
  [ -f "$PLASMA_PREFIX/.unpacked" ] && [ -x "$PLASMA_PREFIX/usr/bin/plasmawindowed" ] ||
    missing_requirement "plasma-workspace unpacked by scripts/plasma_prefix.sh"
  [ -d /usr/share/plasma/plasmoids/org.kde.plasma.private.systemtray ] ||
    missing_requirement "the system tray's QML (plasma-workspace-data)"
  ls /usr/lib/*/libKF5PlasmaQuick.so.5 >/dev/null 2>&1 ||
    missing_requirement "plasma-framework"
}

# kded5 with the watcher as its only module to load. The watcher comes when asked for, as
# it does in a Plasma session once the session asks kded for its modules.
start_kded() {
  QT_PLUGIN_PATH="$PLASMA_PREFIX/kded" QT_QPA_PLATFORM=wayland kded5 >>"$E2E_TMP/kded.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_for "bus_has_name org.kde.kded5" 20 || fail "kded5 did not start: $(tail -5 "$E2E_TMP/kded.log")"
}
kded_module() {  # kded_module loadModule|unloadModule NAME
  dbus-send --session --print-reply --dest=org.kde.kded5 /kded "org.kde.kded5.$1" "string:$2" | grep -q 'boolean true'
}
start_watcher() {
  kded_module loadModule statusnotifierwatcher || fail "kded5 did not load the watcher: $(tail -5 "$E2E_TMP/kded.log")"
  wait_for "bus_has_name org.kde.StatusNotifierWatcher" 10 || fail "no StatusNotifierWatcher on the bus"
}
stop_watcher() {
  kded_module unloadModule statusnotifierwatcher || fail "kded5 did not unload the watcher"
  wait_for "! bus_has_name org.kde.StatusNotifierWatcher" 10 || fail "the StatusNotifierWatcher stayed"
}
# What the watcher lists, one service/path a line.
watcher_items() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher string:RegisteredStatusNotifierItems |
    awk -F'"' '/string/ {print $2}'
}

# The system tray in its window; its pid in PLASMA_TRAY_PID. The applet's own items
# (clipboard, notifications...) find half their services missing here and stay hidden.
start_plasma_tray() {
  # Each start is a first start: the settings a tray leaves behind make the next one
  # replace its applets while it starts.
  rm -f "$HOME/.config/plasmawindowed-appletsrc" "$HOME/.config/plasmawindowedrc"
  QT_PLUGIN_PATH="$PLASMA_LIB/qt5/plugins" QML2_IMPORT_PATH="$PLASMA_LIB/qt5/qml" \
    XDG_DATA_DIRS="$PLASMA_PREFIX/usr/share:/usr/share" QT_QPA_PLATFORM=wayland \
    "$PLASMA_PREFIX/usr/bin/plasmawindowed" org.kde.plasma.systemtray >>"$E2E_TMP/plasma-tray.log" 2>&1 &
  PLASMA_TRAY_PID=$!
  E2E_PIDS+=($PLASMA_TRAY_PID)
  wait_for "bus_has_name org.kde.StatusNotifierHost-$PLASMA_TRAY_PID && kwin_shows org.kde.plasmawindowed" 30 ||
    fail "Plasma's system tray did not start: $(grep -v -i -E 'udisks|dbus server|ConfigChanged|i18n' "$E2E_TMP/plasma-tray.log" | tail -5)"
}
stop_plasma_tray() {
  kill "$PLASMA_TRAY_PID"
  wait_for "! kill -0 $PLASMA_TRAY_PID" 10 || fail "the system tray did not end"
}

# Runs the KWin script $1 (its text) once.
kwin_run() {
  local marker="qv$(date +%s%N)x$RANDOM" id
  printf '%s\n' "$1" >"$E2E_TMP/$marker.js"
  id=$(dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.loadScript "string:$E2E_TMP/$marker.js" "string:$marker" | awk '/int32/ {print $2}')
  [ -n "$id" ] || return 1
  dbus-send --session --print-reply --dest=org.kde.KWin "/$id" org.kde.kwin.Script.run >/dev/null
  dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.unloadScript "string:$marker" >/dev/null
  rm -f "$E2E_TMP/$marker.js"
}
# Puts the client area of the window of resource class $1 at $2 $3, $4 x $5.
kwin_place() {
  kwin_run "var list = workspace.clientList();
for (var i = 0; i < list.length; i++) {
  var c = list[i], f = c.frameGeometry, b = c.bufferGeometry || f;
  if (c.resourceClass == '$1')
    c.frameGeometry = {x: $2 - (b.x - f.x), y: $3 - (b.y - f.y),
                       width: $4 + f.width - b.width, height: $5 + f.height - b.height};
}"
  wait_for "kwin_windows | grep -q '^$1 $2 $3 $4 $5 '" 10
}
