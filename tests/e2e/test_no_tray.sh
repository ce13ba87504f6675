# A desktop without a tray: the first start shows the snippet window at once, with the note
# that names `quorvil --toggle`; a later plain start shows the window of the running one (and
# leaves it shown when it is); a tray that comes up later still gets the icon.
source "$(dirname "$0")/lib.sh"
start_xvfb
make_home ''
# The note is Quorvil's visible window titled "Quorvil" (the snippet window is "Quorvil v1.01").
note_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$QUORVIL_PID" --name '^Quorvil$' 2>/dev/null); do
    [ "$(xdotool getwindowname "$w")" = Quorvil ] && echo "$w"
  done
}
note_shown() { [ -n "$(note_window)" ]; }

start_quorvil
wait_for 'window_mapped "Quorvil v1.01"' 10 || fail "no window at a start without a tray"
wait_for note_shown 10 || fail "no note naming quorvil --toggle"
[ -n "${E2E_SCREENSHOT:-}" ] && import -window root "$E2E_SCREENSHOT"
xdotool windowfocus --sync "$(note_window | head -1)"
xdotool key Return
wait_for '! note_shown' 10 || fail "the note did not close"
window_mapped "Quorvil v1.01" || fail "the window went with the note"

# Dismissed, then a plain start brings it back and exits 0; one instance stays.
xdotool search --onlyvisible --name '^Quorvil v1.01$' windowfocus --sync
xdotool key Escape
wait_for '! window_mapped "Quorvil v1.01"' 10 || fail "Escape did not dismiss the window"
timeout 10 "$QUORVIL"; status=$?
[ "$status" -eq 0 ] || fail "a later plain start exited $status"
wait_for 'window_mapped "Quorvil v1.01"' 10 || fail "a later plain start did not show the window"
kill -0 "$QUORVIL_PID" || fail "the first instance is gone"
# Shown already: another plain start raises it and never toggles it away.
timeout 10 "$QUORVIL" || fail "a plain start with the window shown failed"
timeout 10 "$QUORVIL" --version >/dev/null || fail "--version"
"$QUORVIL" --toggle || fail "--toggle failed"  # sent after the plain start, so taken after it
wait_for '! window_mapped "Quorvil v1.01"' 10 || fail "--toggle did not dismiss the window"
note_shown && fail "the note came back"

# A panel that comes up now still gets the icon.
trayer --edge top --align left --widthtype pixel --width 120 --heighttype pixel --height 32 \
  --SetDockType true --expand false >/dev/null 2>&1 &
E2E_PIDS+=($!)
wait_for "xdotool search --onlyvisible --pid $QUORVIL_PID --name '^Quorvil\$'" 20 \
  || fail "no icon in a tray that came later"

"$QUORVIL" --quit || fail "--quit failed"
wait_for "! kill -0 $QUORVIL_PID" 10 || fail "Quorvil did not end"
wait "$QUORVIL_PID" || fail "Quorvil ended with status $?"
echo "e2e no tray: passed"
