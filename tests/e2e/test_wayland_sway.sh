# The program on a Wayland desktop without X: a headless Sway (a wlroots compositor, no
# GlobalShortcuts portal), a foot terminal and the Wayland clipboard. `quorvil --toggle`
# maps the window with the app id com.olmek.Quorvil; a click on a row's copy button puts the
# snippet on the Wayland clipboard and, with pasting on, types it into foot through the
# virtual keyboard: exactly, with no Return. Sway refuses to run as root: run as root, the
# test makes a throwaway user for the session and deletes it afterwards.
QUORVIL=${1:?usage: $0 /path/to/quorvil}
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sway_lib.sh"
need_sway_session
need_programs foot wl-paste

make_home "$(printf 'PasteSnippit=1\nTerminal=0')"
command="printf '%s\n' \"wayland, \$HOME\""
# The command line makes the library as the window would.
"$QUORVIL" add "$command" --description Greets --category Other || fail "quorvil add"
start_sway_session "default_border none
default_floating_border none
output HEADLESS-1 resolution 1280x800"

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
