# One whole session of the sanitizer build under Xvfb: start, open the window, add a
# snippet, edit it, export to CSV, back up, quit. AddressSanitizer, UBSan and LeakSanitizer
# must report nothing in the program's own code (findings inside Qt, fontconfig and the X
# libraries are suppressed, see tests/sanitizer/). Skipped (77) on a build without them.
QUORVIL=${1:?usage: $0 /path/to/quorvil}
source "$(dirname "$0")/lib.sh"
ldd "$QUORVIL" | grep -q libasan || { echo "SKIP: not a sanitizer build"; exit 77; }
suppressions="$(cd "$(dirname "$0")/../sanitizer" && pwd)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=23:log_path=$E2E_TMP/asan"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$E2E_TMP/ubsan"
start_xvfb
# Quits the program and fails on any sanitizer report it left.
quit_and_check() {
  "$QUORVIL" --quit >/dev/null 2>&1
  local waited=0
  while kill -0 "$QUORVIL_PID" 2>/dev/null && [ $waited -lt 200 ]; do sleep 0.05; waited=$((waited + 1)); done
  kill -0 "$QUORVIL_PID" 2>/dev/null && kill -9 "$QUORVIL_PID"
  wait "$QUORVIL_PID"; status=$?
  # Reports only; the table of suppressions used is not a finding.
  report=$(grep -hE -A30 "ERROR: |runtime error:" "$E2E_TMP"/asan.* "$E2E_TMP"/ubsan.* 2>/dev/null)
  [ -z "$report" ] || { echo "$report" | grep -v "^\s*0x" | head -60 >&2; fail "sanitizer findings (status $status)"; }
}
# A step that cannot be driven fails the run, once the program is quit and its reports are
# checked: every step waits for the window it drives to hold the focus, so a lost step is
# a fault of the program or the test, never of timing.
drive_failed() {
  echo "could not drive the session: $*" >&2
  quit_and_check
  fail "the session was not driven to its end: $*"
}
make_home
db="$XDG_DATA_HOME/.quorvil.db"
# Started with the window shown, as --toggle does: on this desktop without a tray the
# start would otherwise show it, with a note, by itself after a moment.
start_quorvil --toggle
wait_for_focused_window "Quorvil v1.01" 30 || drive_failed "--toggle did not open the window with the focus"
window=$WINDOW

sheet() {  # the editor sheet: the program's visible window 420 wide other than the snippet window
  local w
  for w in $(xdotool search --onlyvisible --pid "$QUORVIL_PID" 2>/dev/null); do
    [ "$w" != "$window" ] &&
      [ "$(xdotool getwindowgeometry "$w" | awk '/Geometry/ {print $2}' | cut -dx -f1)" = 420 ] &&
      { echo "$w"; return 0; }
  done
  return 1
}
# Waits for the editor sheet to take the keyboard; its id is then in EDITOR.
wait_for_editor() {
  wait_for 'EDITOR=$(sheet) && window_focused "$EDITOR"' 20 && EDITOR=$(sheet)
}
# Opens the gear menu (550, 456, 50 x 40) and waits for it: a popup of the program's own.
open_gear_menu() {
  if ! window_mapped "Quorvil v1.01"; then
    "$QUORVIL" --toggle || drive_failed "--toggle was not delivered"
  fi
  wait_for_focused_window "Quorvil v1.01" 30 || drive_failed "the window did not open with the focus"
  local before
  before=$(program_windows | wc -l)
  xdotool mousemove --window "$WINDOW" 575 476 click 1
  wait_for "[ \$(program_windows | wc -l) -gt $before ]" 20 || drive_failed "the gear menu did not open"
}
# Answers the program's message (alerts are titled with its name) with Return.
answer_message() {
  wait_for_focused_window "Quorvil" 20 || drive_failed "no $1"
  xdotool key Return
  wait_for '! window_mapped "Quorvil"' 20 || drive_failed "the $1 did not close"
}

# Add: Command-A (Ctrl+A) opens the editor with the command field focused.
xdotool mousemove --window "$window" 300 30 click 1
xdotool key ctrl+a
wait_for_editor || drive_failed "Ctrl+A did not open the editor with the focus"
xdotool mousemove --window "$EDITOR" 200 100 click 1   # command field
xdotool type --delay 5 "echo sanitized"
xdotool mousemove --window "$EDITOR" 200 192 click 1   # description field
xdotool type --delay 5 "first"
xdotool key ctrl+Return                                 # Save
wait_for "[ \"\$(sqlite3 '$db' \"SELECT description FROM commands WHERE command = 'echo sanitized'\")\" = first ]" 20 \
  || drive_failed "the added snippet is not in the database"

# Edit: row 0's Edit button (496, 66, 56 x 40).
wait_for "! sheet" 20 || drive_failed "the editor did not close after Save"
if ! window_mapped "Quorvil v1.01"; then
  "$QUORVIL" --toggle || drive_failed "--toggle was not delivered"
fi
wait_for_focused_window "Quorvil v1.01" 30 || drive_failed "the window did not take the focus back"
xdotool mousemove --window "$WINDOW" 524 86 click 1
wait_for_editor || drive_failed "Edit did not open the editor with the focus"
xdotool mousemove --window "$EDITOR" 200 192 click 1
xdotool key ctrl+a BackSpace
xdotool type --delay 5 "edited"
xdotool key ctrl+Return
wait_for "[ \"\$(sqlite3 '$db' \"SELECT description FROM commands WHERE command = 'echo sanitized'\")\" = edited ]" 20 \
  || drive_failed "the edit is not in the database"
wait_for "! sheet" 20 || drive_failed "the editor did not close after Save"

# Export and backup through the gear menu: its items by keyboard.
open_gear_menu
xdotool key Down Down Down Down Down Return   # "Export to CSV..."
wait_for_focused_window "Export CSV File" 20 || drive_failed "the save dialog did not open with the focus"
xdotool key ctrl+a
xdotool type --delay 5 "$HOME/export.csv"
xdotool key Return
answer_message "export message"
grep -q "echo sanitized" "$HOME/export.csv" || drive_failed "the export lacks the snippet"
open_gear_menu
xdotool key Down Down Down Down Down Down Return   # "Export Database..."
answer_message "backup message"
ls "$HOME"/Quorvil_Backup_*.db >/dev/null 2>&1 || drive_failed "no backup file"

quit_and_check
[ "$status" -eq 0 ] || fail "exit status $status"
echo "e2e sanitized session: passed"
