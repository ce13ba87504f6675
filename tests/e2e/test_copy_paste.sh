# The whole program: a click on a row's copy button with pasting on puts the snippet at an
# xterm's input, unrun, and on the clipboard, served while the program runs.
QUORVIL=${1:?usage: $0 /path/to/quorvil}
source "$(dirname "$0")/lib.sh"
start_xvfb
build_grab_key
# The global shortcut Command-F9 is Ctrl+F9 on Linux.
make_home "$(printf 'PasteSnippit=1\nTerminal=0\nShortKey1=\xe2\x8c\x98F9')"
command="echo 'copy, \"paste\"' \$HOME"
printf '%s' "$command" > "$E2E_TMP/command"
# The command line makes the library as the window would.
"$QUORVIL" add "$command" --description Greets --category Other || fail "quorvil add"

target="$E2E_TMP/received"
start_receiving_terminal "$target" 80x10+0+500

start_quorvil
wait_for "! '$GRAB_KEY' try F9 ctrl" 10 || fail "Quorvil did not grab Ctrl+F9"
xdotool key ctrl+F9
wait_for_focused_window "Quorvil v1.01" || fail "the global shortcut did not open the window with the focus"
# Row 0's copy button: 556, 66, 44 x 40 in the window's content.
xdotool mousemove --window "$WINDOW" 578 86 click 1
wait_for "cmp -s '$target' '$E2E_TMP/command'" 10 || fail "terminal received '$(cat "$target")'"
nothing_after_in_terminal "$target" "$E2E_TMP/command" || fail "more than the snippet arrived"
[ "$(xclip -o -selection clipboard)" = "$command" ] || fail "clipboard: $(xclip -o -selection clipboard)"
# Pasted: the window is put away as Escape puts it away, so the next press opens it again.
wait_for '! window_mapped "Quorvil v1.01"' 10 || fail "the window stayed open after the paste"
xdotool key ctrl+F9
wait_for_focused_window "Quorvil v1.01" || fail "the next press did not open the window"
kill -0 "$QUORVIL_PID" || fail "the program ended"
echo "e2e copy paste: passed"
