# A real GNOME 43 session for the end-to-end tests: gnome-shell nested in a window of the
# test's own Xvfb (its --nested Wayland mode), with gnome-settings-daemon's media-keys
# daemon, the desktop portal and its GNOME backend, dconf, all on the test's private session
# bus, and an empty private bus as the system bus. GNOME runs from the folder
# gnome_prefix.sh unpacks it into (apt would upgrade installed libraries to install it).
# xdotool into that Xvfb reaches gnome-shell as a keyboard and pointer do. Sourced after
# lib.sh.

XDP=/usr/libexec/xdg-desktop-portal
XDP_STORE=/usr/libexec/xdg-permission-store
DCONF_SERVICE=/usr/libexec/dconf-service
GNOME_MULTIARCH=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)

need_gnome_session() {
  need_programs Xvfb xdotool xwininfo dbus-daemon dbus-send dbus-monitor gdbus gsettings glib-compile-schemas \
    apt-get dpkg-deb
  local program
  for program in "$XDP" "$XDP_STORE" "$DCONF_SERVICE"; do
    [ -x "$program" ] || missing_requirement "$program (xdg-desktop-portal, dconf-service)"
  done
  ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    missing_requirement "Qt's Wayland platform (qt6-wayland)"
  GNOME_ROOT=$(bash "$(dirname "${BASH_SOURCE[0]}")/gnome_prefix.sh" 2>"$E2E_TMP/gnome-prefix.log") ||
    missing_requirement "GNOME 43 unpacked by gnome_prefix.sh: $(tail -3 "$E2E_TMP/gnome-prefix.log")"
}

# The environment the unpacked GNOME programs run in: their libraries, typelibs, data and
# settings schemas first, the machine's after.
gnome_environment() {
  local lib="$GNOME_ROOT/usr/lib/$GNOME_MULTIARCH"
  export LD_LIBRARY_PATH="$lib:$lib/mutter-11:$GNOME_ROOT/usr/lib/gnome-shell:$GNOME_ROOT/usr/lib/gnome-settings-daemon-43:$GNOME_ROOT/lib/$GNOME_MULTIARCH"
  export GI_TYPELIB_PATH="$lib/girepository-1.0:$lib/gjs/girepository-1.0:$lib/mutter-11:$GNOME_ROOT/usr/lib/gnome-shell"
  export XDG_DATA_DIRS="$GNOME_ROOT/usr/share:/usr/local/share:/usr/share"
  export GSETTINGS_SCHEMA_DIR="$GNOME_ROOT/../schemas"
  export GNOME_SHELL_DATADIR="$GNOME_ROOT/usr/share/gnome-shell"
  export LIBGWEATHER_LOCATIONS_PATH="$lib/libgweather-4/Locations.bin"
}

# Runs a program of the unpacked GNOME in its environment, in the background; its pid is in
# E2E_PIDS and GNOME_PID, its output in $E2E_TMP/NAME.log.
#   start_gnome_program NAME PROGRAM ARGUMENTS...
start_gnome_program() {
  local name=$1
  shift
  (gnome_environment; exec "$@") >>"$E2E_TMP/$name.log" 2>&1 &
  GNOME_PID=$!
  E2E_PIDS+=($GNOME_PID)
}

# The X window gnome-shell draws its nested screen into, once it is shown.
gnome_x11_window() {
  local window
  for window in $(xwininfo -root -children | awk '/"gnome-shell"|"Mutter/ {print $1}'); do
    xwininfo -id "$window" | grep -q 'Map State: IsViewable' && { echo "$window"; return; }
  done
}

# Starts the private buses, dconf, gnome-shell inside the test's Xvfb with its Wayland socket
# in WAYLAND_DISPLAY, then gnome-settings-daemon's media keys, the portal's GNOME backend
# and the portal itself, each once what it needs answers. Settings to apply before
# gnome-shell starts come as "SCHEMA KEY VALUE" arguments.
start_gnome_session() {
  start_private_bus system
  export DBUS_SYSTEM_BUS_ADDRESS=$BUS_ADDRESS
  start_private_bus session
  export DBUS_SESSION_BUS_ADDRESS=$BUS_ADDRESS XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
  export XDG_SESSION_DESKTOP=gnome GSETTINGS_BACKEND=dconf
  "$DCONF_SERVICE" >"$E2E_TMP/dconf.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_for "bus_has_name ca.desrt.dconf" 10 || fail "dconf-service did not start"
  local setting
  for setting in "$@"; do
    (gnome_environment; eval "gsettings set $setting") || fail "cannot set $setting"
  done

  local socket="quorvil-gnome-$$"
  # Unsafe mode lets the test ask the shell what it shows (Eval), as a user sees it.
  MUTTER_DEBUG_DUMMY_MODE_SPECS=1024x768 start_gnome_program gnome-shell \
    "$GNOME_ROOT/usr/bin/gnome-shell" --nested --wayland --no-x11 --unsafe-mode --wayland-display "$socket"
  wait_for "! kill -0 $GNOME_PID || { [ -S '$XDG_RUNTIME_DIR/$socket' ] && bus_has_name org.gnome.Shell; }" 60 &&
    kill -0 $GNOME_PID ||
    fail "gnome-shell did not start: $(tail -5 "$E2E_TMP/gnome-shell.log")"
  export WAYLAND_DISPLAY="$socket"
  wait_for '[ -n "$(gnome_x11_window)" ]' 20 ||
    fail "gnome-shell shows no window on $DISPLAY: $(tail -5 "$E2E_TMP/gnome-shell.log")"
  xdotool windowfocus "$(gnome_x11_window)" || fail "cannot focus gnome-shell's window"

  start_gnome_program gsd-media-keys "$GNOME_ROOT/usr/libexec/gsd-media-keys"
  start_gnome_program portal-gnome "$GNOME_ROOT/usr/libexec/xdg-desktop-portal-gnome"
  "$XDP_STORE" >"$E2E_TMP/permission-store.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_for "bus_has_name org.freedesktop.impl.portal.desktop.gnome && bus_has_name org.freedesktop.impl.portal.PermissionStore && bus_has_name org.gnome.SettingsDaemon.MediaKeys" 30 ||
    fail "the GNOME portal backend or media keys did not start: $(tail -5 "$E2E_TMP/portal-gnome.log") $(tail -5 "$E2E_TMP/gsd-media-keys.log")"
  XDG_DESKTOP_PORTAL_DIR="$GNOME_ROOT/usr/share/xdg-desktop-portal/portals" "$XDP" >"$E2E_TMP/portal.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_for "bus_has_name org.freedesktop.portal.Desktop" 20 ||
    fail "xdg-desktop-portal did not start: $(tail -5 "$E2E_TMP/portal.log")"
}

# Runs JavaScript in gnome-shell and prints what it evaluates to (a string without the
# quotes of the shell's JSON); fails when the shell reports an error.
gnome_eval() {
  local reply
  reply=$(gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Eval "$1" 2>&1) || { echo "$reply" >&2; return 1; }
  case "$reply" in
    "(true, "*) reply=${reply#(true, ?}; reply=${reply%??}; reply=${reply#\"}
      printf '%s\n' "${reply%\"}" ;;
    *) echo "$reply" >&2; return 1 ;;
  esac
}

# The shell's windows, one "class x y width height focused|- title" a line (the frame, in
# screen coordinates, which are the Xvfb's: the nested screen fills the shell's X window at
# the origin).
gnome_windows() {
  gnome_eval 'global.get_window_actors().map(a => { const w = a.meta_window, r = w.get_frame_rect();
    return [w.get_wm_class(), r.x, r.y, r.width, r.height, w.has_focus() ? "focused" : "-",
            w.get_title()].join(" "); }).join(";")' | tr ';' '\n'
}

# Whether the window of class $1 and title $2 has the keyboard.
gnome_focused() {
  gnome_windows | grep -qx "$1 [0-9 -]* focused $2"
}

# How many windows of class $1 (and title $2, when given) the shell shows.
gnome_count() {
  gnome_windows | grep -c "^$1 [0-9 -]* [-a-z]* ${2:-}"
}

# The frame of the window of class $1 and title $2, in WX WY WW WH.
gnome_frame() {
  read -r _ WX WY WW WH _ <<<"$(gnome_windows | grep -m1 "^$1 [0-9 -]* [-a-z]* $2\$")"
  [ -n "$WX" ]
}

# The AppIndicator extension's icon for the item on the bus, "x y width height" on the screen,
# and the labels of its menu, one a line after it (a tab in a label shows as <tab>); nothing
# while the panel shows no such icon.
gnome_tray_icon() {
  gnome_eval 'const k = Object.keys(Main.panel.statusArea).find(k => k.startsWith("appindicator-"));
    const i = k && Main.panel.statusArea[k];
    const [x, y] = i ? i.get_transformed_position() : [NaN, NaN];
    if (!i || !i.mapped || isNaN(x) || isNaN(y) || i.width === 0) ""; else {
      [[Math.round(x), Math.round(y), i.width, i.height].join(" ")].concat(
        i.menu._getMenuItems().map(m => m.label ? m.label.text.replace(/\t/g, "<tab>") : "-")).join(";"); }' |
    tr ';' '\n'
}

# Where the open tray menu shows the item labelled $1 (before any tab): "x y width height",
# or nothing.
gnome_tray_menu_item() {
  gnome_eval "const k = Object.keys(Main.panel.statusArea).find(k => k.startsWith('appindicator-'));
    const m = k && Main.panel.statusArea[k].menu;
    const item = m && m.isOpen && m._getMenuItems().find(i => i.label && i.label.text.split('\t')[0] === '$1');
    const [x, y] = item ? item.get_transformed_position() : [NaN, NaN];
    if (!item || !item.mapped || isNaN(x) || isNaN(y)) ''; else {
      [Math.round(x), Math.round(y), item.width, item.height].join(' '); }"
}

# Watches the keys the program sends through the RemoteDesktop portal, and the answers.
start_key_monitor() {
  dbus-monitor --session \
    "type='method_call',interface='org.freedesktop.portal.RemoteDesktop',member='NotifyKeyboardKeysym'" \
    "type='method_return'" >"$E2E_TMP/keys.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_for "[ -s '$E2E_TMP/keys.log' ]" 10 || fail "dbus-monitor did not start"
}

# Whether the desktop has answered the first $1 keys sent since the monitor started: each is
# through the shell then, so a key the test presses now cannot mix with them (the nested
# shell's keys and xdotool's share the X server's keyboard and its modifiers).
keys_taken() {
  local sender serial
  read -r sender serial <<<"$(grep 'member=NotifyKeyboardKeysym' "$E2E_TMP/keys.log" | sed -n "${1}p" |
    sed -E 's/.* sender=([^ ]+) .* serial=([0-9]+) .*/\1 \2/')"
  [ -n "$serial" ] && grep -q "^method return .* destination=$sender serial=[0-9]* reply_serial=$serial\$" "$E2E_TMP/keys.log"
}
