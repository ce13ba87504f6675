# A snippet of several lines is never typed into a terminal: with pasting on, a copy of it
# leaves a real dash in an xterm untouched (a shell without bracketed paste would run its
# first line at once), puts it on the clipboard and says why in a note. A one-line snippet
# copied next still arrives at the same prompt, unrun.
QUORVIL=${1:?usage: $0 /path/to/quorvil}
source "$(dirname "$0")/lib.sh"
command -v dash >/dev/null || { echo "dash is missing: skipped"; exit 77; }
start_xvfb
make_home "$(printf 'PasteSnippit=1\nTerminal=0')"
two_lines="touch $E2E_TMP/first-line-ran
touch $E2E_TMP/second-line-ran"
one_line="touch $E2E_TMP/one-line-ran"
sqlite3 "$XDG_DATA_HOME/.quorvil.db" <<SQL || fail "cannot prepare the database"
CREATE TABLE commands ( id INTEGER PRIMARY KEY AUTOINCREMENT, command TEXT NOT NULL UNIQUE, description TEXT NOT NULL, category TEXT, notes TEXT, modification_date TIMESTAMP DEFAULT CURRENT_TIMESTAMP, favorite INTEGER DEFAULT 0);
INSERT INTO commands (command, description, category, modification_date) VALUES ('$two_lines', 'Two lines', 'Other', '2025-01-02 00:00:00');
INSERT INTO commands (command, description, category, modification_date) VALUES ('$one_line', 'One line', 'Other', '2025-01-01 00:00:00');
SQL

# The xterm logs what it shows, the echo of typed text included: the test sees the prompt.
log="$E2E_TMP/terminal.log"
LC_ALL=C.UTF-8 xterm -l -lf "$log" -geometry 80x10+0+500 -e env PS1='$ ' ENV= dash -i &
E2E_PIDS+=($!)
wait_for "xdotool search --onlyvisible --class xterm" 10 || fail "xterm did not map"
wait_for "grep -q '\\$ ' '$log'" 10 || fail "dash shows no prompt"

start_quorvil --toggle
wait_for 'window_mapped "Quorvil v1.01"' 10 || fail "the window did not open"
window=$(xdotool search --onlyvisible --name '^Quorvil v1.01$' | head -1)

# Row 0 (the newer snippet, two lines): its copy button is at 578, 86 in the window.
xdotool mousemove --window "$window" 578 86 click 1
if ! wait_for 'window_mapped "Quorvil"' 3; then
  xdotool mousemove --window "$window" 578 86 click 1  # a click lost on a loaded machine
fi
wait_for 'window_mapped "Quorvil"' 10 || fail "no note that the snippet was copied, not pasted"
[ "$(xclip -o -selection clipboard)" = "$two_lines" ] \
  || fail "clipboard: $(xclip -o -selection clipboard)"
note=$(xdotool search --onlyvisible --name '^Quorvil$' | head -1)
xdotool windowactivate --sync "$note" key Return 2>/dev/null || xdotool key Return
wait_for '! window_mapped "Quorvil"' 10 || fail "the note did not close"

# Row 1 (one line) is typed at the same prompt and waits there, unrun.
xdotool mousemove --window "$window" 578 161 click 1
if ! wait_for "[ \"\$(xclip -o -selection clipboard 2>/dev/null)\" = \"\$one_line\" ]" 3; then
  xdotool mousemove --window "$window" 578 161 click 1
fi
wait_for "grep -qF '$one_line' '$log'" 10 \
  || fail "the one-line snippet did not reach the prompt: $(cat -v "$log")"
# The terminal echoes all it was typed, in order: the two-line snippet never reached it.
grep -q "line-ran" <(grep -v "one-line-ran" "$log") && fail "the two-line snippet was typed: $(cat -v "$log")"
[ -e "$E2E_TMP/first-line-ran" ] && fail "the first line of the two-line snippet ran"
sleep 0.3  # a Return after the text would have run it by now
[ -e "$E2E_TMP/one-line-ran" ] && fail "the one-line snippet ran without a Return"
kill -0 "$QUORVIL_PID" || fail "the program ended"
echo "e2e multi-line paste: passed"
