# The program on GNOME 43's own shell, portals and settings daemon, as Debian 12 ships them:
# - with no tray and no global-shortcut portal it offers a custom keybinding in GNOME's
#   settings; once added, the key (Ctrl+Alt+K, through gnome-settings-daemon's media keys)
#   runs this very binary by its absolute path and toggles the window, and the next start
#   says nothing of it;
# - a click on a row's copy button pastes the snippet through the RemoteDesktop portal into
#   foot, at a bash prompt, after the consent the shell asks at every session, as a user
#   gives it: the line holds the snippet byte for byte on the first try, nothing ran, and no
#   key stays held; a declined consent types nothing and is reported;
# - the AppIndicator extension, enabled only after the program started, shows its icon with
#   the menu Show Snippets / Add New Snippet / Quit, whose items work.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/gnome_lib.sh"
need_programs foot bash gdbus
need_gnome_session

start_bare_xvfb
unset QT_QPA_PLATFORM
make_home "$(printf 'PasteSnippit=1\nTerminal=0')"
# No animations: a window takes clicks where it is drawn as soon as it is shown.
start_gnome_session "org.gnome.desktop.interface enable-animations false"
# The shell opens on its overview, as after a login.
gnome_eval 'Main.overview.hide()' >/dev/null || fail "the shell takes no requests"
wait_for "[ \"\$(gnome_eval Main.overview.visible)\" = false ]" 10 || fail "the overview stays"

# The snippet would leave a file behind if it ran; quotes, a dollar and capitals show a
# paste that changed on its way (a Shift left held would change the letters typed after).
marker="$E2E_TMP/it-ran"
command="printf '%s\n' \"GNOME, \$HOME\" > '$marker'"
"$QUORVIL" add "$command" --description Greets --category Other || fail "quorvil add"

# bash at a prompt in foot; Ctrl+] writes the line being edited to a file without running
# it, and each prompt drawn adds a line to another file (see test_wayland_kwin.sh).
line="$E2E_TMP/line" prompts="$E2E_TMP/prompts"
cat >"$E2E_TMP/bashrc" <<RC
PS1='\$ '
HISTFILE=/dev/null
PROMPT_COMMAND='echo prompt >> "$prompts"'
bind -x '"\\C-]": printf "%s" "\$READLINE_LINE" > "$line"'
RC
foot bash --noprofile --rcfile "$E2E_TMP/bashrc" -i >"$E2E_TMP/foot.log" 2>&1 &
E2E_PIDS+=($!)
wait_for "[ -s '$prompts' ] && gnome_focused foot foot" 30 ||
  fail "foot shows no prompt: $(gnome_windows) $(tail -3 "$E2E_TMP/foot.log")"

start_program() {
  QT_QPA_PLATFORM=wayland "$QUORVIL" >"$E2E_TMP/quorvil.log" 2>&1 &
  QUORVIL_PID=$!
  E2E_PIDS+=($QUORVIL_PID)
}
quorvil=$(readlink -f "$QUORVIL")
media_keys=org.gnome.settings-daemon.plugins.media-keys
entry="$media_keys.custom-keybinding:/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/quorvil/"

# No tray, no global shortcut: after its wait for a panel the program shows its window and
# the note, which offers the keybinding. Yes adds it, running this binary by its full path.
start_program
wait_for "gnome_focused com.olmek.Quorvil Quorvil && gnome_count com.olmek.Quorvil 'Quorvil v1.01' | grep -qx 1" 30 ||
  fail "no note at a start without a tray or shortcut: $(gnome_windows)"
gnome_frame com.olmek.Quorvil Quorvil
xdotool mousemove $((WX + 290)) $((WY + 260)) click 1  # Yes
wait_for "gsettings get $media_keys custom-keybindings | grep -q custom-keybindings/quorvil/" 10 ||
  fail "no custom keybinding: $(gsettings get $media_keys custom-keybindings)"
[ "$(gsettings get "$entry" command)" = "'$quorvil --toggle'" ] ||
  fail "the keybinding runs $(gsettings get "$entry" command), not '$quorvil --toggle'"
[ "$(gsettings get "$entry" binding)" = "'<Control><Alt>k'" ] ||
  fail "the keybinding's key is $(gsettings get "$entry" binding)"
# Its confirmation, dismissed with Return.
wait_for "gnome_focused com.olmek.Quorvil Quorvil" 10 || fail "no confirmation: $(gnome_windows)"
xdotool key Return
wait_for "gnome_count com.olmek.Quorvil Quorvil\\$ | grep -qx 0" 10 || fail "the alert stays: $(gnome_windows)"

# The key, as GNOME's settings daemon runs it.
wait_for "gnome_focused com.olmek.Quorvil 'Quorvil v1.01'" 10 || fail "the window lost the keyboard: $(gnome_windows)"
xdotool key ctrl+alt+k
wait_for "gnome_count com.olmek.Quorvil | grep -qx 0 && gnome_focused foot foot" 10 ||
  fail "Ctrl+Alt+K did not hide the window: $(gnome_windows)"
xdotool key ctrl+alt+k
wait_for "gnome_focused com.olmek.Quorvil 'Quorvil v1.01'" 10 ||
  fail "Ctrl+Alt+K did not show the window: $(gnome_windows)"

# Row 0's copy button: 580, 115 in the window's frame. The shell asks for consent (portal
# version 1 keeps none): the user switches on "Allow remote interaction" and clicks Share.
gnome_frame com.olmek.Quorvil 'Quorvil v1.01'
start_key_monitor
xdotool mousemove $((WX + 580)) $((WY + 115)) click 1
wait_for "gnome_focused xdg-desktop-portal-gnome 'Remote desktop'" 20 ||
  fail "no consent dialog: $(gnome_windows) $(tail -3 "$E2E_TMP/portal-gnome.log")"
gnome_frame xdg-desktop-portal-gnome 'Remote desktop'
xdotool mousemove $((WX + WW - 71)) $((WY + 74)) click 1 mousemove $((WX + WW - 48)) $((WY + 22))
# Share becomes clickable once the dialog took the switch's click: clicked again only while
# the dialog stays (a click after it went would land on foot).
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  xdotool click 1
  wait_for "gnome_count xdg-desktop-portal-gnome | grep -qx 0" 1 && break
done
gnome_count xdg-desktop-portal-gnome | grep -qx 0 || fail "the consent dialog stays: $(gnome_windows)"
wait_for "gnome_focused foot foot" 10 || fail "foot did not get the keyboard back: $(gnome_windows)"
# The paste is Shift+Insert, four key events, each sent once the one before was taken.
wait_for "keys_taken 4" 10 || fail "the program sent no paste: $(grep -c member=NotifyKeyboardKeysym "$E2E_TMP/keys.log") keys"
wait_for "xdotool key ctrl+bracketright && [ -e '$line' ]" 10 || fail "the prompt does not answer"
[ "$(cat "$line")" = "$command" ] || fail "the first paste left the prompt holding '$(cat "$line")'"
# A held key would repeat into the prompt once foot's key repeat starts (600 ms); a held
# Shift would make this x a capital.
sleep 1
xdotool type x
xdotool key ctrl+bracketright
wait_for "[ \"\$(cat '$line')\" = \"\${command}x\" ]" 10 || fail "after one more key the prompt holds '$(cat "$line")'"
[ "$(wc -l <"$prompts")" -eq 1 ] || fail "a command ran: $(cat "$prompts")"
[ -e "$marker" ] && fail "the snippet ran"
kill -0 "$QUORVIL_PID" || fail "the program ended"
xdotool key ctrl+u  # an empty prompt

# The next start: the keybinding is there, so the window comes alone, with no note; the key
# still reaches it.
"$QUORVIL" --quit
wait_for "! kill -0 $QUORVIL_PID" 10 || fail "--quit did not end the program"
start_program
wait_for "gnome_focused com.olmek.Quorvil 'Quorvil v1.01'" 30 || fail "no window at the next start: $(gnome_windows)"
xdotool key ctrl+alt+k
wait_for "gnome_count com.olmek.Quorvil | grep -qx 0" 10 || fail "Ctrl+Alt+K did not hide the window: $(gnome_windows)"
xdotool key ctrl+alt+k
wait_for "gnome_focused com.olmek.Quorvil 'Quorvil v1.01'" 10 || fail "Ctrl+Alt+K did not show the window: $(gnome_windows)"
[ "$(gnome_count com.olmek.Quorvil)" -eq 1 ] || fail "a note came back at the next start: $(gnome_windows)"

# A new program, a new session, asked again: the user cancels. Nothing is typed, and the
# program says the snippet was copied, not pasted.
gnome_frame com.olmek.Quorvil 'Quorvil v1.01'
xdotool mousemove $((WX + 580)) $((WY + 115)) click 1
wait_for "gnome_focused xdg-desktop-portal-gnome 'Remote desktop'" 20 ||
  fail "no consent dialog for the new program's session: $(gnome_windows)"
gnome_frame xdg-desktop-portal-gnome 'Remote desktop'
xdotool mousemove $((WX + 50)) $((WY + 22)) click 1  # Cancel
wait_for "gnome_focused com.olmek.Quorvil Quorvil" 20 ||
  fail "no word of the declined paste: $(gnome_windows)"
xdotool key Return
wait_for "gnome_count com.olmek.Quorvil | grep -qx 0 && gnome_focused foot foot" 10 ||
  fail "the alert stays: $(gnome_windows)"
rm -f "$line"
wait_for "xdotool key ctrl+bracketright && [ -e '$line' ]" 10 || fail "the prompt does not answer"
[ -s "$line" ] && fail "a declined paste typed '$(cat "$line")'"
xdotool key ctrl+alt+k
wait_for "gnome_focused com.olmek.Quorvil 'Quorvil v1.01'" 10 || fail "Ctrl+Alt+K did not show the window: $(gnome_windows)"

# The gear menu's Set Global Shortcut...: a key captured there is saved into the same
# keybinding, and works at once. The sheet's note says so, whole (a picture is kept).
gnome_frame com.olmek.Quorvil 'Quorvil v1.01'
xdotool mousemove $((WX + 577)) $((WY + 505)) click 1
wait_for "gnome_windows | grep -q '^ '" 10 || fail "the gear opens no menu: $(gnome_windows)"
read -r _ x y _ <<<"$(gnome_windows | grep '^ ' | sed 's/^/menu/')"
xdotool mousemove $((x + 90)) $((y + 260)) click 1  # Set Global Shortcut...
wait_for "gnome_focused com.olmek.Quorvil Quorvil" 10 || fail "no shortcut sheet: $(gnome_windows)"
xdotool key ctrl+alt+j
gnome_frame com.olmek.Quorvil Quorvil
mkdir -p "$E2E_ARTIFACTS"
python3 "$(dirname "$0")/helpers/look_at_screen.py" "$E2E_ARTIFACTS/test_wayland_gnome-sheet.png" \
  "$WX" "$WY" "$WW" "$WH" >/dev/null
xdotool mousemove $((WX + 338)) $((WY + WH - 27)) click 1  # Save
wait_for "[ \"\$(gsettings get '$entry' binding)\" = \"'<Control><Alt>j'\" ]" 10 ||
  fail "Save left the keybinding at $(gsettings get "$entry" binding)"
[ "$(gsettings get $media_keys custom-keybindings)" = "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/quorvil/']" ] ||
  fail "Save made another keybinding: $(gsettings get $media_keys custom-keybindings)"
wait_for "gnome_focused com.olmek.Quorvil 'Quorvil v1.01'" 10 || fail "the sheet stays: $(gnome_windows)"
xdotool key ctrl+alt+j
wait_for "gnome_count com.olmek.Quorvil | grep -qx 0" 10 || fail "Ctrl+Alt+J did not hide the window: $(gnome_windows)"

# The AppIndicator extension comes after the program: its icon appears, and its menu holds
# the program's three items; Show Snippets shows the window.
(gnome_environment; gsettings set org.gnome.shell enabled-extensions "['ubuntu-appindicators@ubuntu.com']") ||
  fail "cannot enable the AppIndicator extension"
wait_for "[ -n \"\$(gnome_tray_icon)\" ]" 20 || fail "no tray icon on the AppIndicator extension: $(tail -5 "$E2E_TMP/gnome-shell.log")"
menu=$(gnome_tray_icon | tail -n +2 | grep -v '^-\?$' | tr '\n' '/')
[ "$menu" = "Show Snippets/Add New Snippet/Quit/" ] || fail "the tray menu holds $menu"
read -r x y w h <<<"$(gnome_tray_icon | head -1)"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_for "[ -n \"\$(gnome_tray_menu_item 'Show Snippets')\" ]" 10 || fail "a click on the icon opens no menu"
read -r x y w h <<<"$(gnome_tray_menu_item 'Show Snippets')"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_for "gnome_focused com.olmek.Quorvil 'Quorvil v1.01'" 10 || fail "Show Snippets did not show the window: $(gnome_windows)"

# With the extension there from the start the icon is the way in: no window, no note; its
# Quit ends the program. This is Qt's own item, whose labels carry the window's key hints
# after a tab (the extension draws them inline): the labels are compared up to the tab.
"$QUORVIL" --quit
wait_for "! kill -0 $QUORVIL_PID && [ -z \"\$(gnome_tray_icon)\" ]" 10 || fail "the icon stays after --quit"
start_program
wait_for "[ -n \"\$(gnome_tray_icon)\" ]" 20 || fail "no tray icon at a start with the extension"
read -r x y w h <<<"$(gnome_tray_icon | head -1)"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_for "[ -n \"\$(gnome_tray_menu_item Quit)\" ]" 10 || fail "a click on the icon opens no menu: $(gnome_tray_icon | tr '\n' '/')"
[ "$(gnome_count com.olmek.Quorvil)" -eq 0 ] || fail "a window came with the icon: $(gnome_windows)"
menu=$(gnome_tray_icon | tail -n +2 | sed 's/<tab>.*//' | grep -v '^-\?$' | tr '\n' '/')
[ "$menu" = "Show Snippets/Add New Snippet/Quit/" ] || fail "the tray menu holds $menu"
read -r x y w h <<<"$(gnome_tray_menu_item Quit)"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_for "! kill -0 $QUORVIL_PID" 10 || fail "the menu's Quit did not end the program"
echo "e2e wayland gnome: passed"
