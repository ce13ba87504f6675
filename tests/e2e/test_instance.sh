# One Quorvil per user: a second start hands over and exits; --toggle shows and dismisses
# the window like the global shortcut; --quit ends the running one with status 0.
source "$(dirname "$0")/lib.sh"

# Options that print need no display at all.
env -u DISPLAY "$QUORVIL" --version | grep -q '^Quorvil 1.01$' || fail "--version"
env -u DISPLAY "$QUORVIL" --help | grep -q -- '--toggle' || fail "--help"
env -u DISPLAY "$QUORVIL" --bogus >/dev/null 2>"$E2E_TMP/err"; status=$?
[ "$status" -ne 0 ] && grep -q "unknown option '--bogus'" "$E2E_TMP/err" || fail "unknown option: $status"

start_xvfb
make_home ''

# --toggle with nothing running starts Quorvil and shows the window.
start_quorvil --toggle
wait_for 'window_mapped "Quorvil v1.01"' 10 || fail "--toggle did not start and show"
first=$QUORVIL_PID

# A plain second start exits 0 at once and leaves one instance.
timeout 10 "$QUORVIL"; status=$?
[ "$status" -eq 0 ] || fail "second start exited $status"
kill -0 "$first" || fail "the first instance is gone"
[ "$(ls "$XDG_RUNTIME_DIR" | grep -c '\.socket$')" -eq 1 ] || fail "more than one instance socket"

timeout 10 "$QUORVIL" --toggle || fail "--toggle handed over failed"
wait_for '! window_mapped "Quorvil v1.01"' 10 || fail "--toggle did not dismiss the window"
timeout 10 "$QUORVIL" --toggle || fail "--toggle handed over failed"
wait_for 'window_mapped "Quorvil v1.01"' 10 || fail "--toggle did not show the window again"

timeout 10 "$QUORVIL" --quit; status=$?
[ "$status" -eq 0 ] || fail "--quit exited $status"
wait "$first"; status=$?
[ "$status" -eq 0 ] || fail "the instance ended with $status"
# With nothing running, --quit has nothing to do and succeeds.
timeout 10 "$QUORVIL" --quit || fail "--quit with nothing running"

# Typed in a terminal (here a pseudo-terminal of script's), --toggle that starts Quorvil gives
# the prompt back once the new instance listens; the instance runs on and shows the window.
started=$(date +%s)
timeout 30 script -qec "'$QUORVIL' --toggle" /dev/null >"$E2E_TMP/terminal.log" 2>&1 ||
  fail "--toggle in a terminal did not return: $(cat "$E2E_TMP/terminal.log")"
lock="$XDG_RUNTIME_DIR/quorvil-$(id -u).socket.lock"
instance=$(head -1 "$lock" 2>/dev/null)
[ -n "$instance" ] && kill -0 "$instance" || fail "no instance runs after --toggle returned"
E2E_PIDS+=($instance)
wait_for 'window_mapped "Quorvil v1.01"' 10 || fail "the detached instance did not show the window"
[ $(( $(date +%s) - started )) -lt 20 ] || fail "--toggle in a terminal took $(( $(date +%s) - started )) s"
timeout 10 "$QUORVIL" --quit || fail "--quit of the detached instance"
wait_for "! kill -0 $instance" 10 || fail "the detached instance did not end"
echo "e2e instance: passed"
