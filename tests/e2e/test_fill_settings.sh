#!/usr/bin/env bash
# A snippet's placeholder settings set in the editor with the mouse and keys, as a user does,
# then the sheet they shape: a description, a default and choices, a choices command ticked
# to run, a secret, a value put in as typed. The editor and the sheet are looked at (in the
# window and on the screen), and the secret typed is found in no file under the home folder.
QUORVIL=${1:?usage: $0 /path/to/quorvil}
source "$(dirname "$0")/lib.sh"
need_programs xdotool xclip xwd sqlite3
start_xvfb
make_home ''
touch "$HOME/host-a" "$HOME/host-b"   # what the choices command, `ls`, lists there
"$QUORVIL" add 'echo first' --description "other" || fail "quorvil add"

shots="$E2E_ARTIFACTS/fill_settings"
mkdir -p "$shots"
# A click at a point of the editor, as its controls are laid out (x, y inside the window).
click() { xdotool mousemove --window "$EDITOR" "$1" "$2" click 1; sleep 0.3; }
choose_next_name() { click 180 350; xdotool key Down Return; sleep 0.3; }

start_quorvil --toggle
wait_for_focused_window "Quorvil v1.01" || fail "--toggle did not open the window with the focus"
MAIN=$WINDOW
xdotool key ctrl+a
wait_for "EDITOR=\$(other_focused_window)" 5 || fail "Ctrl+A opened no editor: $(focus_report)"
EDITOR=$(other_focused_window)
xdotool type --delay 20 'deploy --to <target> --key <signing> <files>'
sleep 0.5
# target: a description, a default, two choices, a choices command ticked to run.
click 130 378; xdotool type --delay 20 'where it goes'
click 330 378; xdotool type --delay 20 'staging'
click 95 406; xdotool type --delay 20 'prod|qa'
click 255 406; xdotool type --delay 20 'ls'
click 350 406
look_at "$EDITOR" editor-target
choose_next_name   # signing: a secret
click 160 434
choose_next_name   # files: put in as typed
click 260 434
look_at "$EDITOR" editor-files
xdotool key ctrl+Return
wait_for "! xdotool search --onlyvisible --name '^\$' 2>/dev/null | grep -qx $EDITOR" 5 ||
  fail "Ctrl+Return did not close the editor"
db="$XDG_DATA_HOME/.quorvil.db"
settings=$(sqlite3 "$db" "SELECT name, description, default_value, replace(choices, char(10), '|'),
  choices_command, approved_command, remember, secret, literal FROM placeholder_settings ORDER BY name")
expected=$(printf '%s\n' 'files||||||1|0|1' 'signing||||||1|1|0' 'target|where it goes|staging|prod|qa|ls|ls|1|0|0')
[ "$settings" = "$expected" ] || fail "settings saved: $settings"

# The sheet: the default first, then the choices and the command's lines; the secret masked.
xdotool search --onlyvisible --name "^Quorvil v1.01$" >/dev/null || "$QUORVIL" --toggle
wait_for_focused_window "Quorvil v1.01" || fail "no window after the save"
MAIN=$WINDOW
xdotool type --delay 20 'deploy'
xdotool key Return
wait_for "SHEET=\$(other_focused_window)" 5 || fail "Return opened no sheet: $(focus_report)"
SHEET=$(other_focused_window)
sleep 0.5
look_at "$SHEET" sheet-open
xdotool key ctrl+a; xdotool type --delay 20 'qa'
xdotool key Tab; xdotool type --delay 20 's3cr3t'
xdotool key Tab; xdotool type --delay 20 '*.tar'
sleep 0.3
look_at "$SHEET" sheet-filled
xdotool key Return
wait_for "[ \"\$(xclip -o -selection clipboard 2>/dev/null)\" = 'deploy --to qa --key s3cr3t *.tar' ]" 5 ||
  fail "copied '$(xclip -o -selection clipboard)'"
sleep 1
found=$(grep -rl s3cr3t "$HOME" 2>/dev/null)
[ -z "$found" ] || fail "the secret is written in: $found"
[ "$(sqlite3 "$db" "SELECT COUNT(*) FROM placeholder_values WHERE name = 'signing'")" = 0 ] ||
  fail "the secret was remembered"
echo "PASS"
