# A termination request while a confirmation is open closes it as dismissed and quits at
# once with status 0: the snippet it asked about stays.
QUORVIL=${1:?usage: $0 /path/to/quorvil}
source "$(dirname "$0")/lib.sh"
if ldd "$QUORVIL" | grep -q libasan; then  # the sanitizer build: its own suppressions
  suppressions="$(cd "$(dirname "$0")/../sanitizer" && pwd)"
  export ASAN_OPTIONS="detect_leaks=1"
  export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp"
fi
start_xvfb
make_home
db="$XDG_DATA_HOME/.quorvil.db"
# The command line makes the library as the window would.
"$QUORVIL" add 'keep me' --description d --category Other || fail "quorvil add"
start_quorvil --toggle
wait_for_focused_window "Quorvil v1.01" 20 \
  || fail "--toggle did not open the window with the focus: $(tail -30 "$E2E_TMP/quorvil.log")"
# Row 0's delete button: 20, 66, 36 x 40 in the window's content.
xdotool mousemove --window "$WINDOW" 38 86 click 1
wait_for_focused_window "Quorvil" 20 || fail "the confirmation did not open"

started=$(date +%s%N)
kill -TERM "$QUORVIL_PID"
wait "$QUORVIL_PID"; status=$?
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
[ "$status" -eq 0 ] || fail "exit status $status: $(tail -20 "$E2E_TMP/quorvil.log")"
# A sanitizer build is slower; the point is that the alert does not hold the quit.
[ "$elapsed_ms" -lt 5000 ] || fail "took ${elapsed_ms} ms to quit"
[ "$(sqlite3 "$db" "SELECT COUNT(*) FROM commands WHERE command = 'keep me'")" = 1 ] \
  || fail "the snippet was deleted although the confirmation was never answered"
echo "e2e sigterm during alert: passed (${elapsed_ms} ms)"
