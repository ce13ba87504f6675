# The whole program: a click on a row's copy button with pasting on puts the snippet at an
# xterm's input, unrun, and on the clipboard, served while the program runs.
QUORVIL=${1:?usage: $0 /path/to/quorvil}
source "$(dirname "$0")/lib.sh"
start_xvfb
# The global shortcut Command-F9 is Ctrl+F9 on Linux.
make_home "$(printf 'PasteSnippit=1\nTerminal=0\nShortKey1=\xe2\x8c\x98F9')"
command="echo 'copy, \"paste\"' \$HOME"
sqlite3 "$XDG_DATA_HOME/.quorvil.db" <<SQL || fail "cannot prepare the database"
CREATE TABLE commands ( id INTEGER PRIMARY KEY AUTOINCREMENT, command TEXT NOT NULL UNIQUE, description TEXT NOT NULL, category TEXT, notes TEXT, modification_date TIMESTAMP DEFAULT CURRENT_TIMESTAMP, favorite INTEGER DEFAULT 0);
INSERT INTO commands (command, description, category) VALUES ('$(printf "%s" "$command" | sed "s/'/''/g")', 'Greets', 'Other');
SQL

target="$E2E_TMP/received"
start_receiving_terminal "$target" 80x10+0+500

start_quorvil
# Start-up has finished once the database has its indexes.
wait_for "sqlite3 '$XDG_DATA_HOME/.quorvil.db' .indexes | grep -q idx_mod_date" 10 \
  || fail "the program did not finish starting"
xdotool key ctrl+F9
wait_for 'window_mapped "Quorvil v1.01"' 10 || fail "the global shortcut did not open the window"
window=$(xdotool search --onlyvisible --name '^Quorvil v1.01$' | head -1)
# Row 0's copy button: 556, 66, 44 x 40 in the window's content.
xdotool mousemove --window "$window" 578 86 click 1
# On a loaded machine the click can reach the window before it takes input. A click that was
# handled puts the snippet on the clipboard at once; one that was lost is made again.
if ! wait_for "[ \"\$(xclip -o -selection clipboard 2>/dev/null)\" = \"\$command\" ]" 3; then
  xdotool mousemove --window "$window" 578 86 click 1
fi
wait_for "[ \"\$(cat '$target')\" = \"\$command\" ]" 10 \
  || fail "terminal received '$(cat "$target")'"
sleep 0.3  # a Return after the text would have arrived by now
[ "$(od -An -c "$target" | tr -d ' \n')" = "$(printf '%s' "$command" | od -An -c | tr -d ' \n')" ] \
  || fail "more than the snippet arrived: $(od -c "$target")"
[ "$(xclip -o -selection clipboard)" = "$command" ] || fail "clipboard: $(xclip -o -selection clipboard)"
kill -0 "$QUORVIL_PID" || fail "the program ended"
echo "e2e copy paste: passed"
