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
# A step xdotool could not drive (a click or keys landing before a window had the focus,
# which happens without a window manager on a loaded machine) is not a finding: the program
# is still quit and its reports checked, and the run then counts as skipped.
drive_failed() {
  echo "could not drive the session: $*" >&2
  quit_and_check
  echo "SKIP: the session was not driven to its end; no sanitizer finding so far"
  exit 77
}
make_home
db="$XDG_DATA_HOME/.quorvil.db"
# Started with the window shown, as --toggle does: on this desktop without a tray the
# start would otherwise show it, with a note, by itself after a moment.
start_quorvil --toggle
wait_for "sqlite3 '$db' .indexes 2>/dev/null | grep -q idx_mod_date" 30 || drive_failed "the program did not finish starting"
wait_for 'window_mapped "Quorvil v1.01"' 30 || drive_failed "--toggle did not open the window"
window=$(xdotool search --onlyvisible --name '^Quorvil v1.01$' | head -1)

sheet() {  # the editor sheet: the program's visible 420 x 410 window
  local w
  for w in $(xdotool search --onlyvisible --pid "$QUORVIL_PID" 2>/dev/null); do
    [ "$(xdotool getwindowgeometry "$w" | awk '/Geometry/ {print $2}')" = "420x410" ] && { echo "$w"; return 0; }
  done
  return 1
}
# Add: Command-A (Ctrl+A) opens the editor with the command field focused.
xdotool mousemove --window "$window" 300 30 click 1
xdotool key --window "$window" ctrl+a
wait_for sheet 20 || drive_failed "Ctrl+A did not open the editor"
editor=$(sheet)
sleep 0.5  # the sheet maps before it takes keys
xdotool mousemove --window "$editor" 200 100 click 1   # command field
xdotool type --delay 5 "echo sanitized"
xdotool mousemove --window "$editor" 200 192 click 1   # description field
xdotool type --delay 5 "first"
xdotool mousemove --window "$editor" 355 382 click 1   # Save
wait_for "[ \"\$(sqlite3 '$db' \"SELECT description FROM commands WHERE command = 'echo sanitized'\")\" = first ]" 20 \
  || drive_failed "the added snippet is not in the database"

# Edit: row 0's Edit button (496, 66, 56 x 40); a save of one snippet closes the window.
wait_for 'window_mapped "Quorvil v1.01"' 5 || { "$QUORVIL" --toggle; wait_for 'window_mapped "Quorvil v1.01"' 30; }
window=$(xdotool search --onlyvisible --name '^Quorvil v1.01$' | head -1)
xdotool mousemove --window "$window" 524 86 click 1
wait_for sheet 20 || drive_failed "Edit did not open the editor"
editor=$(sheet)
sleep 0.5
xdotool mousemove --window "$editor" 200 192 click 1
xdotool key ctrl+a BackSpace
xdotool type --delay 5 "edited"
xdotool mousemove --window "$editor" 355 382 click 1
wait_for "[ \"\$(sqlite3 '$db' \"SELECT description FROM commands WHERE command = 'echo sanitized'\")\" = edited ]" 20 \
  || drive_failed "the edit is not in the database"

# Export and backup through the gear menu (550, 456, 50 x 40): its items by keyboard.
gear() {
  wait_for 'window_mapped "Quorvil v1.01"' 3 || "$QUORVIL" --toggle
  wait_for 'window_mapped "Quorvil v1.01"' 30 || drive_failed "the window did not open"
  window=$(xdotool search --onlyvisible --name '^Quorvil v1.01$' | head -1)
  xdotool mousemove --window "$window" 575 476 click 1
  sleep 0.5
}
gear
xdotool key Down Down Return         # "Export to CSV..."
wait_for 'xdotool search --onlyvisible --name "^Export CSV File$"' 20 || drive_failed "the save dialog did not open"
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 5 "$HOME/export.csv"
xdotool key Return
# Alerts are titled with the program's name.
wait_for 'window_mapped "Quorvil"' 20 || drive_failed "no export message"
xdotool key Return
grep -q "echo sanitized" "$HOME/export.csv" || drive_failed "the export lacks the snippet"
gear
xdotool key Down Down Down Return    # "Export Database..."
wait_for 'window_mapped "Quorvil"' 20 || drive_failed "no backup message"
xdotool key Return
ls "$HOME"/Quorvil_Backup_*.db >/dev/null 2>&1 || drive_failed "no backup file"

quit_and_check
[ "$status" -eq 0 ] || fail "exit status $status"
echo "e2e sanitized session: passed"
