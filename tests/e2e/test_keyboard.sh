# The snippet window and the editor driven from the keyboard alone, as a user does it:
# Return and Ctrl+number copy a row, Page Down / Home / End page, Tab moves through the
# editor, Ctrl+Tab types a tab, Ctrl+Return saves, Escape cancels. Every window that opens
# over the snippet window (the editor, an alert, the capture sheet) is looked at twice, as
# the window holds it (xwd of the window) and as the screen shows it at its place: one flat
# colour in either fails.
QUORVIL=${1:?usage: $0 /path/to/quorvil}
source "$(dirname "$0")/lib.sh"
start_xvfb
make_home ''
for i in $(seq 1 12); do "$QUORVIL" add "cmd $i" --description "snippet $i" || fail "quorvil add"; done
mapfile -t listed < <("$QUORVIL" list)   # in the window's order, five rows a page
[ "${#listed[@]}" -eq 12 ] || fail "quorvil list: ${listed[*]}"

shots="$E2E_ARTIFACTS/keyboard"
mkdir -p "$shots"
clipboard_is() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }

start_quorvil --toggle
wait_for_focused_window "Quorvil v1.01" || fail "--toggle did not open the window with the focus"
MAIN=$WINDOW
look_at "$MAIN" window

# Return in the search field copies the first row shown; Ctrl+3 the third.
xdotool key Return
wait_for "clipboard_is '${listed[0]}'" 5 || fail "Return copied '$(xclip -o -selection clipboard)'"
xdotool key ctrl+3
wait_for "clipboard_is '${listed[2]}'" 5 || fail "Ctrl+3 copied '$(xclip -o -selection clipboard)'"
# A search narrows the rows: Return takes the first match.
xdotool type 'cmd 7'
xdotool key Return
wait_for "clipboard_is 'cmd 7'" 5 || fail "Return after a search copied '$(xclip -o -selection clipboard)'"
xdotool key BackSpace BackSpace BackSpace BackSpace BackSpace
# Page Down shows the second page: Ctrl+1 copies its first row. End the last, Home the first.
xdotool key Next ctrl+1
wait_for "clipboard_is '${listed[5]}'" 5 || fail "Page Down, Ctrl+1 copied '$(xclip -o -selection clipboard)'"
xdotool key End ctrl+1
wait_for "clipboard_is '${listed[10]}'" 5 || fail "End, Ctrl+1 copied '$(xclip -o -selection clipboard)'"
xdotool key Home ctrl+1
wait_for "clipboard_is '${listed[0]}'" 5 || fail "Home, Ctrl+1 copied '$(xclip -o -selection clipboard)'"

# The editor: typed into, Tab to the description, Ctrl+Return saves.
xdotool key ctrl+a
wait_for "EDITOR=\$(other_focused_window)" 5 || fail "Ctrl+A opened no editor with the keyboard: $(focus_report)"
EDITOR=$(other_focused_window)
xdotool type 'echo one'
xdotool key ctrl+Tab
xdotool type 'two'
xdotool key Tab
xdotool type 'from the keys'
look_at "$EDITOR" editor
xdotool key ctrl+Return
wait_for "window_focused $MAIN" 5 || fail "Ctrl+Return did not close the editor: $(focus_report)"
[ "$("$QUORVIL" list 'from the keys')" = "$(printf 'echo one\ttwo')" ] ||
  fail "saved: $("$QUORVIL" list --json | head -c 400)"

# A command the library has already: the alert over the editor is looked at, then Return
# dismisses it and Escape cancels the editor.
xdotool key ctrl+a
wait_for "EDITOR=\$(other_focused_window)" 5 || fail "Ctrl+A opened no editor the second time"
EDITOR=$(other_focused_window)
xdotool type "${listed[0]}"
xdotool key ctrl+Return
wait_for "ALERT=\$(other_focused_window) && [ \"\$ALERT\" != $EDITOR ]" 5 || fail "no alert for a duplicate: $(focus_report)"
ALERT=$(other_focused_window)
look_at "$ALERT" alert
xdotool key Return
wait_for "window_focused $EDITOR" 5 || fail "the editor did not get the keyboard back: $(focus_report)"
xdotool key Escape
wait_for "window_focused $MAIN" 5 || fail "Escape did not cancel the editor: $(focus_report)"
[ "$("$QUORVIL" list | wc -l)" -eq 13 ] || fail "Escape saved something: $("$QUORVIL" list)"

# The window manager's close (openbox: Alt+F4) on the editor is Cancel: the snippet window stays.
xdotool key ctrl+a
wait_for "EDITOR=\$(other_focused_window)" 5 || fail "Ctrl+A opened no editor the third time"
EDITOR=$(other_focused_window)
xdotool type 'closed unsaved'
xdotool key alt+F4
wait_for "! xdotool getwindowname $EDITOR >/dev/null 2>&1 || ! xwininfo -id $EDITOR | grep -q IsViewable" 5 ||
  fail "Alt+F4 did not close the editor"
window_mapped "Quorvil v1.01" || fail "Alt+F4 on the editor closed the snippet window"
[ "$("$QUORVIL" list | wc -l)" -eq 13 ] || fail "Alt+F4 saved something: $("$QUORVIL" list)"
kill -0 "$QUORVIL_PID" || fail "the program ended"

# The capture sheet, from the gear menu by its keys (the twelfth item: Always paste, Offer
# Placeholder Values, Best Matches First, Most Used First, four file items, two sync items,
# Delete all, Set Global Shortcut), is looked at too, then cancelled.
wait_for "window_focused $MAIN" 5 || fail "the snippet window lost the keyboard: $(focus_report)"
before=$(program_windows | wc -l)
xdotool mousemove --window "$MAIN" 575 476 click 1
wait_for "[ \$(program_windows | wc -l) -gt $before ]" 10 || fail "the gear menu did not open"
xdotool key Down Down Down Down Down Down Down Down Down Down Down Down Return
wait_for "SHEET=\$(other_focused_window)" 10 || fail "the capture sheet did not open with the keyboard: $(focus_report)"
SHEET=$(other_focused_window)
look_at "$SHEET" capture-sheet
# Escape is a key like any other there (it may be the shortcut): Cancel is clicked.
xdotool mousemove --window "$SHEET" 259 106 click 1
wait_for "window_focused $MAIN" 5 || fail "Cancel did not close the capture sheet: $(focus_report)"
echo "e2e keyboard: passed (pictures in $shots)"
