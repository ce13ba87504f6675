# The single instance under attack, on the real binary: a lock and socket folder made first
# by another user (or a link, or open to others), a runtime folder where no socket can be
# made, a lock left by another machine, and a running instance held up by a locked
# database while a later start sends --toggle and a SIGTERM arrives.
QUORVIL=${1:?usage: $0 /path/to/quorvil}
source "$(dirname "$0")/lib.sh"

start_xvfb
make_home
one_line() {  # the file holds exactly one line naming $2
  [ "$(wc -l < "$1")" -eq 1 ] && grep -q -- "$2" "$1"
}

# ---- Without XDG_RUNTIME_DIR the folder is our own in the temporary folder. ------------
shared="$E2E_TMP/tmp"   # stands in for /tmp: everyone may create, the sticky bit holds
mkdir -m 1777 "$shared"
chmod 711 "$E2E_TMP"    # the other user reaches it, as it reaches /tmp
folder="$shared/quorvil-$(id -u)"
without_runtime() { env -u XDG_RUNTIME_DIR TMPDIR="$shared" "$@"; }

refused() {  # $1: what the message says; the command lines refused with one line each
  local option
  for option in "" --toggle --quit; do
    without_runtime timeout 20 "$QUORVIL" $option >/dev/null 2>"$E2E_TMP/err"; status=$?
    [ "$status" -ne 0 ] || fail "'quorvil $option' accepted a folder where $1 (status 0)"
    one_line "$E2E_TMP/err" "$1" || fail "'quorvil $option' where $1 said: $(cat "$E2E_TMP/err")"
    grep -q "$folder" "$E2E_TMP/err" || fail "the message does not name the folder: $(cat "$E2E_TMP/err")"
  done
}

if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  # Another user made the folder first (mode 0700 or open to all): it could take our
  # commands or keep every start out.
  setpriv --reuid=65534 --regid=65534 --clear-groups mkdir -m 700 "$folder" || fail "setpriv mkdir"
  refused "belongs to another user"
  [ -z "$(ls -A "$folder")" ] || fail "something was written into the other user's folder"
  rmdir "$folder"
  setpriv --reuid=65534 --regid=65534 --clear-groups mkdir -m 777 "$folder" || fail "setpriv mkdir"
  refused "belongs to another user"
  [ -z "$(ls -A "$folder")" ] || fail "something was written into the other user's folder"
  rmdir "$folder"
  # A link planted by another user, to a folder of ours.
  mkdir -m 700 "$E2E_TMP/mine"
  setpriv --reuid=65534 --regid=65534 --clear-groups ln -s "$E2E_TMP/mine" "$folder" || fail "setpriv ln"
  refused "symbolic link"
  [ -z "$(ls -A "$E2E_TMP/mine")" ] || fail "something was written through the link"
  rm "$folder"
else
  echo "not root: the other user's folder is not tried"
fi
mkdir -m 755 "$folder"
refused "its mode is 755, not 700"
rmdir "$folder"

# Missing: made owner-only, and used.
without_runtime "$QUORVIL" >"$E2E_TMP/quorvil.log" 2>&1 &
QUORVIL_PID=$!; E2E_PIDS+=($QUORVIL_PID)
wait_for "[ -S '$folder/quorvil-$(id -u).socket' ]" 20 || fail "no socket in $folder: $(cat "$E2E_TMP/quorvil.log")"
[ "$(stat -c '%a %u %F' "$folder")" = "700 $(id -u) directory" ] || fail "folder made as $(stat -c '%a %u %F' "$folder")"
without_runtime timeout 20 "$QUORVIL" --quit || fail "--quit through our own folder"
wait "$QUORVIL_PID" || fail "the instance ended with $?"
echo "private folder: held"

# ---- A runtime folder where no socket can be made (path over 107 bytes). ---------------
long="$E2E_TMP/$(printf 'r%.0s' $(seq 1 110))"
mkdir -m 700 "$long"
XDG_RUNTIME_DIR="$long" "$QUORVIL" >"$E2E_TMP/quorvil.log" 2>&1 &
QUORVIL_PID=$!; E2E_PIDS+=($QUORVIL_PID)
wait_for "grep -q 'cannot listen on' '$E2E_TMP/quorvil.log'" 20 || fail "the socket failure was not reported: $(cat "$E2E_TMP/quorvil.log")"
kill -0 "$QUORVIL_PID" || fail "the instance did not run on without its socket"
for option in "" --toggle --quit; do
  XDG_RUNTIME_DIR="$long" timeout 30 "$QUORVIL" $option >/dev/null 2>"$E2E_TMP/err"; status=$?
  [ "$status" -ne 0 ] || fail "'quorvil $option' reported success with no one to receive it"
  one_line "$E2E_TMP/err" "did not answer" || fail "'quorvil $option' said: $(cat "$E2E_TMP/err")"
done
kill -0 "$QUORVIL_PID" || fail "the instance is gone"
kill -TERM "$QUORVIL_PID"; wait "$QUORVIL_PID" || fail "the instance ended with $?"
echo "socket cannot be made: held"

# ---- A read-only runtime folder (a read-only bind mount: modes do not stop root). ---------
ro="$E2E_TMP/ro"
mkdir -m 700 "$ro"
if unshare -m --propagation private true 2>/dev/null; then
  unshare -m --propagation private sh -c "mount --bind -o ro '$ro' '$ro' && XDG_RUNTIME_DIR='$ro' timeout 20 '$QUORVIL'" \
    >/dev/null 2>"$E2E_TMP/err"; status=$?
  # Without a lock every start would be one more instance: it says so and does not start.
  [ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "started in a read-only runtime folder ($status)"
  one_line "$E2E_TMP/err" "cannot create the lock file" || fail "read-only folder: $(cat "$E2E_TMP/err")"
  echo "read-only runtime folder: held"
else
  echo "no mount namespace here: the read-only runtime folder is not tried"
fi

# ---- A lock left by another machine sharing the folder. ----------------------------------
lock="$XDG_RUNTIME_DIR/quorvil-$(id -u).socket.lock"
printf '1\nquorvil\nanother-machine\n0123456789abcdef0123456789abcdef\n0f0f0f0f-0000-0000-0000-000000000000\n' > "$lock"
start_quorvil
wait_for "[ -S '$XDG_RUNTIME_DIR/quorvil-$(id -u).socket' ]" 20 || fail "the foreign lock was not taken over: $(cat "$E2E_TMP/quorvil.log")"
grep -q "$(hostname)" "$lock" || fail "the lock does not name this machine"
timeout 20 "$QUORVIL" --quit || fail "--quit after the take-over"
wait "$QUORVIL_PID" || fail "the instance ended with $?"
echo "lock of another machine: held"

# ---- Held up by a locked database: --toggle is not lost twice over, SIGTERM ends it. ------
db="$XDG_DATA_HOME/.quorvil.db"
socket="$XDG_RUNTIME_DIR/quorvil-$(id -u).socket"
[ ! -e "$socket" ] || fail "the socket outlived its instance"
# A global shortcut reaches it, so no note about reaching it holds the loop up.
make_home 'ShortKey1=⇧⌘K'
start_quorvil
wait_for "[ -S '$socket' ]" 20 || fail "the program did not start: $(cat "$E2E_TMP/quorvil.log")"
timeout 20 "$QUORVIL" || fail "a later start found no idle instance"  # start-up is over
# The later start showed the window; it is dismissed, so the next --toggle opens it.
wait_for 'window_mapped "Quorvil v1.01"' 10 || fail "a later start did not show the window"
timeout 20 "$QUORVIL" --toggle || fail "--toggle to dismiss the window"
wait_for '! window_mapped "Quorvil v1.01"' 10 || fail "--toggle did not dismiss the window"
mkfifo "$E2E_TMP/sql"
sqlite3 "$db" <"$E2E_TMP/sql" >"$E2E_TMP/sql.out" 2>&1 &
E2E_PIDS+=($!)
exec 4>"$E2E_TMP/sql"
echo "BEGIN EXCLUSIVE; SELECT 'locked';" >&4
wait_for "grep -q locked '$E2E_TMP/sql.out'" 10 || fail "could not lock the database"
# Opening the window searches, and the search waits for the lock (20 s).
timeout 20 "$QUORVIL" --toggle || fail "--toggle to the idle instance"
in_lock_wait() {  # the main thread sleeps between tries for the lock
  case "$(cut -d' ' -f1 "/proc/$QUORVIL_PID/syscall")" in 35|230) return 0 ;; *) return 1 ;; esac
}
wait_for in_lock_wait 10 || fail "the instance did not wait for the lock"
started=$(date +%s%N)
timeout 30 "$QUORVIL" --toggle 2>"$E2E_TMP/err"; status=$?
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
[ "$status" -ne 0 ] || fail "--toggle to a held-up instance reported success"
one_line "$E2E_TMP/err" "--toggle was not delivered" || fail "--toggle said: $(cat "$E2E_TMP/err")"
[ "$elapsed_ms" -lt 15000 ] || fail "the later start took ${elapsed_ms} ms to give up"
in_lock_wait || fail "the instance no longer waits for the lock"
started=$(date +%s%N)
kill -TERM "$QUORVIL_PID"
wait "$QUORVIL_PID"; status=$?
quit_ms=$(( ($(date +%s%N) - started) / 1000000 ))
[ "$status" -eq 0 ] || fail "exit status $status: $(tail -20 "$E2E_TMP/quorvil.log")"
# The wait for the lock would have lasted 20 s; a sanitizer build is slower.
[ "$quit_ms" -lt 5000 ] || fail "took ${quit_ms} ms to end"
exec 4>&-
echo "e2e instance attacks: passed (--toggle gave up after ${elapsed_ms} ms, SIGTERM ended it in ${quit_ms} ms)"
