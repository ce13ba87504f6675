# A snippet of several lines is never typed into a terminal: with pasting on, a copy of it
# leaves a real dash in an xterm untouched (a shell without bracketed paste would run its
# first line at once), puts it on the clipboard and says why in a note. A one-line snippet
# copied next still arrives at the same prompt, unrun.
QUORVIL=${1:?usage: $0 /path/to/quorvil}
source "$(dirname "$0")/lib.sh"
need_programs dash
start_xvfb
make_home "$(printf 'PasteSnippit=1\nTerminal=0')"
two_lines="touch $E2E_TMP/first-line-ran
touch $E2E_TMP/second-line-ran"
one_line="touch $E2E_TMP/one-line-ran"
# The command line makes the library as the window would; the pinned snippet is row 0.
"$QUORVIL" add "$two_lines" --description "Two lines" --category Other --pin || fail "quorvil add"
"$QUORVIL" add "$one_line" --description "One line" --category Other || fail "quorvil add"

# The xterm logs what it shows, the echo of typed text included: the test sees the prompt.
log="$E2E_TMP/terminal.log"
LC_ALL=C.UTF-8 xterm -l -lf "$log" -geometry 80x10+0+500 -e env PS1='$ ' ENV= dash -i &
E2E_PIDS+=($!)
wait_for "xdotool search --onlyvisible --class xterm" 10 || fail "xterm did not map"
wait_for "grep -q '\\$ ' '$log'" 10 || fail "dash shows no prompt"

start_quorvil --toggle
wait_for_focused_window "Quorvil v1.01" || fail "the window did not open with the focus"
window=$WINDOW

# Row 0 (the pinned snippet, two lines): its copy button is at 578, 86 in the window.
xdotool mousemove --window "$window" 578 86 click 1
wait_for_focused_window "Quorvil" || fail "no note that the snippet was copied, not pasted"
[ "$(xclip -o -selection clipboard)" = "$two_lines" ] \
  || fail "clipboard: $(xclip -o -selection clipboard)"
xdotool key Return
wait_for '! window_mapped "Quorvil"' 10 || fail "the note did not close"

# Row 1 (one line) is typed at the same prompt and waits there, unrun.
wait_for "window_focused $window" 10 || fail "the window did not get the focus back from the note"
xdotool mousemove --window "$window" 578 161 click 1
wait_for "grep -qF '$one_line' '$log'" 10 \
  || fail "the one-line snippet did not reach the prompt: $(cat -v "$log")"
# The terminal echoes all it was typed, in order: the two-line snippet never reached it.
grep -q "line-ran" <(grep -v "one-line-ran" "$log") && fail "the two-line snippet was typed: $(cat -v "$log")"
[ -e "$E2E_TMP/first-line-ran" ] && fail "the first line of the two-line snippet ran"
# A key typed now reaches dash after anything the program posted: it must be echoed right
# after the snippet, with no Return and no new prompt between them.
terminal=$(xdotool search --onlyvisible --class xterm | head -1)
wait_for "window_focused $terminal" 10 || fail "the terminal does not have the focus"
xdotool type '#'
wait_for "grep -qF '$one_line#' '$log'" 10 || fail "more than the snippet reached the prompt: $(cat -v "$log")"
[ -e "$E2E_TMP/one-line-ran" ] && fail "the one-line snippet ran without a Return"
kill -0 "$QUORVIL_PID" || fail "the program ended"
echo "e2e multi-line paste: passed"
