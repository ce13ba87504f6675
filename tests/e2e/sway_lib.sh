# A headless Sway session for the end-to-end tests (a wlroots compositor without X), on a
# private session bus with no service folders, and the virtual-pointer click helper. Sway
# refuses to run as root: run as root, the session runs as a throwaway user, deleted
# afterwards. Sourced after lib.sh; the test calls make_home first.

need_sway_session() {
  need_programs sway swaymsg dbus-daemon wayland-scanner cc setpriv
  ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    missing_requirement "Qt's Wayland platform (qt6-wayland)"
  pkg-config --exists wayland-client || missing_requirement "libwayland-dev"
}

# Runs a command as the session's user: "${AS[@]}" program args.
AS=()
SESSION_USER=""
sway_cleanup() {
  local status=$?
  # The session user's processes end before the user goes.
  stop_e2e_processes
  [ -n "$SESSION_USER" ] && userdel "$SESSION_USER" 2>/dev/null
  (exit "$status")
  e2e_cleanup
}
trap sway_cleanup EXIT

# Makes the session's user (when run as root), copies the programs under test where that
# user reaches them (a clone made private would not be), builds the click helper, starts
# the bus and Sway with the configuration $1 and exports SWAYSOCK and WAYLAND_DISPLAY.
start_sway_session() {
  unset DISPLAY
  if [ "$(id -u)" -eq 0 ]; then
    SESSION_USER="qv-e2e-$$"
    useradd --no-create-home --home-dir "$HOME" --shell /usr/sbin/nologin "$SESSION_USER" \
      || fail "cannot make a user for the session"
    # setpriv execs the program itself: the pids kept are the programs', for the cleanup.
    AS=(setpriv --reuid="$(id -u "$SESSION_USER")" --regid="$(id -g "$SESSION_USER")" --clear-groups)
  fi
  local helpers
  helpers="$(dirname "$0")/helpers"
  wayland-scanner client-header "$helpers/wlr-virtual-pointer-unstable-v1.xml" \
    "$E2E_TMP/wlr-virtual-pointer-unstable-v1-client-protocol.h" &&
  wayland-scanner private-code "$helpers/wlr-virtual-pointer-unstable-v1.xml" "$E2E_TMP/pointer.c" &&
  cc -o "$E2E_TMP/wl_click" -I"$E2E_TMP" "$helpers/wl_click.c" "$E2E_TMP/pointer.c" \
    $(pkg-config --cflags --libs wayland-client) || fail "cannot build the click helper"
  cp "$QUORVIL" "$(dirname "$QUORVIL")/quorvil-window" "$E2E_TMP/" || fail "cannot copy the program"
  cp "$(dirname "$0")/../fixtures/private_session_bus.conf" "$E2E_TMP/bus.conf" || fail "no bus configuration"
  QUORVIL="$E2E_TMP/quorvil"
  printf "%s\n" "$1" >"$E2E_TMP/sway.conf"
  [ -n "$SESSION_USER" ] && chown -R "$SESSION_USER" "$E2E_TMP"
  cd "$E2E_TMP" || fail "cannot enter $E2E_TMP"

  # A session bus of its own with no service folders: no portal answers on it, as on a
  # plain Sway session, even where one is installed (it would be started on demand otherwise).
  local fifo="$E2E_TMP/bus-address"
  mkfifo "$fifo"
  "${AS[@]}" dbus-daemon --config-file="$E2E_TMP/bus.conf" --nofork --print-address=3 3>"$fifo" >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  read -r -t 10 DBUS_SESSION_BUS_ADDRESS <"$fifo" || fail "dbus-daemon did not start"
  export DBUS_SESSION_BUS_ADDRESS

  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${AS[@]}" sway -c "$E2E_TMP/sway.conf" >"$E2E_TMP/sway.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_for "ls '$XDG_RUNTIME_DIR'/sway-ipc.*.sock" 10 || fail "sway did not start: $(tail -3 "$E2E_TMP/sway.log")"
  SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -1)
  export SWAYSOCK
  wait_for "swaymsg -t get_version" 10 || fail "sway does not answer"
  WAYLAND_DISPLAY=$(ls "$XDG_RUNTIME_DIR" | grep -E '^wayland-[0-9]+$' | head -1)
  export WAYLAND_DISPLAY
}

# The app ids of the mapped windows, one a line; "focused" marks the one with the keyboard.
windows() {
  swaymsg -t get_tree | /usr/bin/python3 -c '
import json, sys
def walk(node):
    if node.get("app_id"):
        print(node["app_id"] + (" focused" if node.get("focused") else ""))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}

# The screen position of a point given in the content of the window with app id $1.
screen_point() {
  swaymsg -t get_tree | /usr/bin/python3 -c '
import json, sys
app, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def walk(node):
    if node.get("app_id") == app:
        print(node["rect"]["x"] + node["window_rect"]["x"] + x,
              node["rect"]["y"] + node["window_rect"]["y"] + y)
        sys.exit(0)
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))
sys.exit(1)' "$@"
}

# Every mapped window, one "app_id x y width height title" a line (the content, in screen
# coordinates), the focused one marked by a "*" before its app id.
window_rects() {
  swaymsg -t get_tree | /usr/bin/python3 -c '
import json, sys
def walk(node):
    if node.get("app_id"):
        r, w = node["rect"], node["window_rect"]
        print(("*" if node.get("focused") else "") + node["app_id"], r["x"] + w["x"], r["y"] + w["y"],
              w["width"], w["height"], node.get("name") or "")
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}

# Keeps a virtual pointer for clicks: pointer_click X Y [left|right] clicks and waits until
# the compositor has taken the click.
start_pointer() {
  mkfifo "$E2E_TMP/clicks" "$E2E_TMP/clicked"
  [ -n "$SESSION_USER" ] && chown "$SESSION_USER" "$E2E_TMP/clicks" "$E2E_TMP/clicked"
  "${AS[@]}" "$E2E_TMP/wl_click" 1280 800 <"$E2E_TMP/clicks" >"$E2E_TMP/clicked" &
  E2E_PIDS+=($!)
  exec 5>"$E2E_TMP/clicks" 6<"$E2E_TMP/clicked"
}
pointer_click() {
  local answer
  echo "$1 $2 ${3:-left}" >&5
  read -r -t 10 answer <&6 && [ "$answer" = clicked ] || fail "the pointer did not click at $1,$2"
}
