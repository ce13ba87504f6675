# The program on KDE Plasma 5.27's own compositor and portals: the global shortcut goes
# through the GlobalShortcuts portal into KWin's kglobalaccel, where a real Ctrl+Alt+K
# shows and hides the window; a click on a row's copy button pastes the snippet through the
# RemoteDesktop portal into konsole, at a bash prompt: the line holds the snippet byte for
# byte on the first try, nothing ran, and no key stays held.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/kwin_lib.sh"
need_kwin_session
need_programs konsole bash

start_bare_xvfb
unset QT_QPA_PLATFORM
make_home "$(printf 'PasteSnippit=1\nTerminal=0\nShortKey1=⌘⌥K')"
start_kwin_session

# The snippet would leave a file behind if it ran; quotes, a dollar and capitals show a
# paste that changed on its way (a Shift left held would change the letters typed after).
marker="$E2E_TMP/it-ran"
command="printf '%s\n' \"KDE, \$HOME\" > '$marker'"
"$QUORVIL" add "$command" --description Greets --category Other || fail "quorvil add"

# bash at a prompt in konsole. A key shows the line being edited without running it: bash
# writes its readline buffer to a file. The key is one byte (Ctrl+]): a prefix such as
# Ctrl+X pressed just before the paste would take the paste's opening escape as its second
# key, and the rest of the paste would arrive as typed text. Each prompt drawn adds a line
# to another file, so a command that ran shows there too.
line="$E2E_TMP/line" prompts="$E2E_TMP/prompts"
cat >"$E2E_TMP/bashrc" <<RC
PS1='\$ '
HISTFILE=/dev/null
PROMPT_COMMAND='echo prompt >> "$prompts"'
bind -x '"\\C-]": printf "%s" "\$READLINE_LINE" > "$line"'
RC
QT_QPA_PLATFORM=wayland konsole --separate --nofork -e bash --noprofile --rcfile "$E2E_TMP/bashrc" -i \
  >"$E2E_TMP/konsole.log" 2>&1 &
E2E_PIDS+=($!)
wait_for "[ -s '$prompts' ] && kwin_active org.kde.konsole" 30 ||
  fail "konsole shows no prompt: $(kwin_windows) $(tail -3 "$E2E_TMP/konsole.log")"

QT_QPA_PLATFORM=wayland QUORVIL_DEBUG_INPUT=1 "$QUORVIL" >"$E2E_TMP/quorvil.log" 2>&1 &
QUORVIL_PID=$!
E2E_PIDS+=($QUORVIL_PID)
wait_for "grep -q 'typing through' '$E2E_TMP/quorvil.log'" 15 || fail "Quorvil did not start: $(cat "$E2E_TMP/quorvil.log")"
grep -q "shortcut through GlobalShortcuts portal, typing through RemoteDesktop portal" "$E2E_TMP/quorvil.log" ||
  fail "not the portals: $(cat "$E2E_TMP/quorvil.log")"

# kglobalaccel holds the shortcut under the program's name, with Ctrl+Alt+K as its key
# (Qt's number for it: Ctrl 0x04000000 + Alt 0x08000000 + K 0x4b).
components() {
  dbus-send --session --print-reply --dest=org.kde.kglobalaccel /kglobalaccel \
    org.kde.KGlobalAccel.allMainComponents
}
wait_for "components | grep -q '\"Quorvil\"'" 15 || fail "kglobalaccel has no Quorvil: $(components)"
infos=$(dbus-send --session --print-reply --dest=org.kde.kglobalaccel /component/Quorvil \
  org.kde.kglobalaccel.Component.allShortcutInfos)
grep -q '"toggle-window"' <<<"$infos" && grep -q 'int32 201326667' <<<"$infos" ||
  fail "kglobalaccel did not bind Ctrl+Alt+K: $infos"
# No panel shows a tray here: after its wait for one the program shows its window instead,
# and says nothing more, since the shortcut reaches it (a note would be a second window).
wait_for "kwin_active com.olmek.Quorvil" 15 || fail "no window without a tray: $(kwin_windows)"
kwin_screenshot shown
xdotool key ctrl+alt+k
wait_for "! kwin_shows com.olmek.Quorvil && kwin_active org.kde.konsole" 10 ||
  fail "Ctrl+Alt+K did not hide the window: $(kwin_windows)"
xdotool key ctrl+alt+k
wait_for "kwin_active com.olmek.Quorvil" 10 || fail "Ctrl+Alt+K did not show the window: $(kwin_windows)"
[ "$(kwin_windows | grep -c '^com.olmek.Quorvil ')" -eq 1 ] || fail "more than the window: $(kwin_windows)"

# Row 0's copy button: 556, 66, 44 x 40 in the window's content.
read -r _ x y _ <<<"$(kwin_windows | grep '^com.olmek.Quorvil ')"
xdotool mousemove $((x + 578)) $((y + 86)) click 1
wait_for "! kwin_shows com.olmek.Quorvil && kwin_active org.kde.konsole" 10 ||
  fail "the window stayed after the copy: $(kwin_windows)"
# The paste and the keys below reach konsole in the order KWin takes them; the line is
# asked for until the paste is in it.
wait_for "xdotool key ctrl+bracketright && [ -s '$line' ]" 10 || fail "nothing arrived at the prompt"
kwin_screenshot pasted
[ "$(cat "$line")" = "$command" ] || fail "the prompt holds '$(cat "$line")'"
# A held Insert would paste again once konsole's key repeat starts (600 ms), a held Shift
# would make this x a capital.
sleep 1
xdotool type x
xdotool key ctrl+bracketright
wait_for "[ \"\$(cat '$line')\" = \"\${command}x\" ]" 10 || fail "after one more key the prompt holds '$(cat "$line")'"
[ "$(wc -l <"$prompts")" -eq 1 ] || fail "a command ran: $(cat "$prompts")"
[ -e "$marker" ] && fail "the snippet ran"
kill -0 "$QUORVIL_PID" || fail "the program ended"
kwin_shows com.olmek.Quorvil && fail "a window of the program is up: $(kwin_windows)"

# The portal's backend restarts: the portal forgets both sessions without a word. The
# program opens new ones: the key works again and so does the next paste.
kill "$PORTAL_KDE_PID"
wait_for "! bus_has_name org.freedesktop.impl.portal.desktop.kde" 10 || fail "the backend did not end"
start_portal_backend
wait_for "bus_has_name org.freedesktop.impl.portal.desktop.kde" 20 || fail "the backend did not start again"
xdotool key ctrl+u  # an empty prompt
wait_for "xdotool key ctrl+alt+k && kwin_active com.olmek.Quorvil" 15 ||
  fail "Ctrl+Alt+K does nothing after the backend's restart: $(kwin_windows)"
read -r _ x y _ <<<"$(kwin_windows | grep '^com.olmek.Quorvil ')"
xdotool mousemove $((x + 578)) $((y + 86)) click 1
wait_for "! kwin_shows com.olmek.Quorvil && kwin_active org.kde.konsole" 10 ||
  fail "the window stayed after the copy: $(kwin_windows)"
: >"$line"
wait_for "xdotool key ctrl+bracketright && [ -s '$line' ]" 10 ||
  fail "nothing arrived at the prompt after the backend's restart: $(grep -i quorvil "$E2E_TMP/quorvil.log")"
[ "$(cat "$line")" = "$command" ] || fail "after the backend's restart the prompt holds '$(cat "$line")'"
[ -e "$marker" ] && fail "the snippet ran"
echo "e2e wayland kwin: passed"
