# The program on a Wayland desktop without X: a headless Sway (a wlroots compositor, no
# GlobalShortcuts portal), a foot terminal and the Wayland clipboard. `quorvil --toggle`
# maps the window with the app id com.olmek.Quorvil; a click on a row's copy button puts the
# snippet on the Wayland clipboard and, with pasting on, types it into foot through the
# virtual keyboard: exactly, with no Return. Sway refuses to run as root: run as root, the
# test makes a throwaway user for the session and deletes it afterwards.
QUORVIL=${1:?usage: $0 /path/to/quorvil}
source "$(dirname "$0")/lib.sh"
need_programs sway swaymsg foot wl-paste dbus-daemon wayland-scanner cc setpriv
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
  missing_requirement "Qt's Wayland platform (qt6-wayland)"
pkg-config --exists wayland-client || missing_requirement "libwayland-dev"

AS=()
SESSION_USER=""
wayland_cleanup() {
  local status=$?
  # The session user's processes end before the user goes.
  stop_e2e_processes
  [ -n "$SESSION_USER" ] && userdel "$SESSION_USER" 2>/dev/null
  (exit "$status")
  e2e_cleanup
}
trap wayland_cleanup EXIT

unset DISPLAY
make_home "$(printf 'PasteSnippit=1\nTerminal=0')"
if [ "$(id -u)" -eq 0 ]; then
  SESSION_USER="qv-e2e-$$"
  useradd --no-create-home --home-dir "$HOME" --shell /usr/sbin/nologin "$SESSION_USER" \
    || fail "cannot make a user for the session"
  # setpriv execs the program itself: the pids kept are the programs', for the cleanup.
  AS=(setpriv --reuid="$(id -u "$SESSION_USER")" --regid="$(id -g "$SESSION_USER")" --clear-groups)
fi
command="printf '%s\n' \"wayland, \$HOME\""
# The command line makes the library as the window would.
"$QUORVIL" add "$command" --description Greets --category Other || fail "quorvil add"
cat > "$E2E_TMP/sway.conf" <<'CONF'
default_border none
default_floating_border none
output HEADLESS-1 resolution 1280x800
CONF

# The click helper: the headless compositor has no pointer, so it makes a virtual one.
helpers="$(dirname "$0")/helpers"
wayland-scanner client-header "$helpers/wlr-virtual-pointer-unstable-v1.xml" \
  "$E2E_TMP/wlr-virtual-pointer-unstable-v1-client-protocol.h" &&
wayland-scanner private-code "$helpers/wlr-virtual-pointer-unstable-v1.xml" "$E2E_TMP/pointer.c" &&
cc -o "$E2E_TMP/wl_click" -I"$E2E_TMP" "$helpers/wl_click.c" "$E2E_TMP/pointer.c" \
  $(pkg-config --cflags --libs wayland-client) || fail "cannot build the click helper"
# The session user may not reach the build's folder (a clone made private): it runs a copy
# of the program, and of the window program it hands over to, from a folder of its own.
cp "$QUORVIL" "$(dirname "$QUORVIL")/quorvil-window" "$E2E_TMP/" || fail "cannot copy the program"
cp "$(dirname "$0")/../fixtures/private_session_bus.conf" "$E2E_TMP/bus.conf" || fail "no bus configuration"
QUORVIL="$E2E_TMP/quorvil"
[ -n "$SESSION_USER" ] && chown -R "$SESSION_USER" "$E2E_TMP"
cd "$E2E_TMP" || fail "cannot enter $E2E_TMP"

# A session bus of its own with no service folders: no portal answers on it, as on a plain
# Sway session, even where one is installed (it would be started on demand otherwise).
fifo="$E2E_TMP/bus-address"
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

target="$E2E_TMP/received"
"${AS[@]}" touch "$target"
"${AS[@]}" foot -e sh -c "stty -icanon -echo; exec cat > '$target'" >"$E2E_TMP/foot.log" 2>&1 &
E2E_PIDS+=($!)
wait_for "windows | grep -qx 'foot focused'" 10 || fail "foot did not map: $(tail -3 "$E2E_TMP/foot.log")"

QT_QPA_PLATFORM=wayland QUORVIL_DEBUG_INPUT=1 "${AS[@]}" "$QUORVIL" --toggle >"$E2E_TMP/quorvil.log" 2>&1 &
QUORVIL_PID=$!
E2E_PIDS+=($QUORVIL_PID)
wait_for "windows | grep -qx 'com.olmek.Quorvil focused'" 15 \
  || fail "--toggle mapped no window with app id com.olmek.Quorvil: $(windows) $(cat "$E2E_TMP/quorvil.log")"
grep -q "typing through virtual keyboard" "$E2E_TMP/quorvil.log" \
  || fail "the virtual keyboard was not chosen: $(cat "$E2E_TMP/quorvil.log")"

if [ -n "${E2E_SCREENSHOT:-}" ] && command -v grim >/dev/null; then
  "${AS[@]}" grim "$E2E_TMP/screen.png" && cp "$E2E_TMP/screen.png" "$E2E_SCREENSHOT"
fi
# Row 0's copy button: 556, 66, 44 x 40 in the window's content.
point=$(screen_point com.olmek.Quorvil 578 86) || fail "no window to click"
"$E2E_TMP/wl_click" $point 1280 800 || fail "the click helper failed"
if ! wait_for "[ \"\$(wl-paste -n 2>/dev/null)\" = \"\$command\" ]" 3; then
  "$E2E_TMP/wl_click" $point 1280 800  # a click lost while the window was settling
fi
wait_for "[ \"\$(wl-paste -n 2>/dev/null)\" = \"\$command\" ]" 10 \
  || fail "Wayland clipboard: '$(wl-paste -n 2>&1)'"
wait_for "[ \"\$(cat '$target')\" = \"\$command\" ]" 10 \
  || fail "foot received '$(cat "$target")'"
sleep 0.3  # a Return after the text would have arrived by now
[ "$(od -An -c "$target" | tr -d ' \n')" = "$(printf '%s' "$command" | od -An -c | tr -d ' \n')" ] \
  || fail "more than the snippet arrived: $(od -c "$target")"
windows | grep -q com.olmek.Quorvil && fail "the window stayed over the terminal"
kill -0 "$QUORVIL_PID" || fail "the program ended"
echo "e2e wayland sway: passed"
