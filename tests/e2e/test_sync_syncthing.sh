#!/bin/bash
# Two machines (two home folders) merging their libraries through a folder that two real
# Syncthing instances keep in step, over loopback only (no discovery, no relays, no NAT,
# no web page). Both sides make edits from the command line at the same time, each syncing
# as it goes, while the window runs on one side (on Xvfb under openbox) with snippets added
# through its editor from the keyboard and its own syncs after each write, on the folder's
# changes and every minute; afterwards both libraries hold the same snippets, and no snippet
# either side added and kept is missing on either.
#   test_sync_syncthing.sh QUORVIL_BINARY
source "$(dirname "$0")/lib.sh"
QUORVIL=$1
need_programs syncthing python3 sqlite3 Xvfb openbox xdotool xdpyinfo xprop
start_xvfb
shots="$E2E_ARTIFACTS/sync_syncthing"
mkdir -p "$shots"

# Two free ports on 127.0.0.1 for the instances to listen on.
read -r PORT_A PORT_B < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*(x.getsockname()[1] for x in s))')

# Each side: its home, its Syncthing keys, the shared folder.
declare -A ID
for side in a b; do
  mkdir -p "$E2E_TMP/$side/Sync/.stfolder"
  HOME=$E2E_TMP/$side syncthing generate --home="$E2E_TMP/$side/st" --no-default-folder \
    --skip-port-probing >/dev/null 2>&1 || fail "syncthing generate failed"
  ID[$side]=$(HOME=$E2E_TMP/$side syncthing serve --home="$E2E_TMP/$side/st" --device-id)
  [ -n "${ID[$side]}" ] || fail "no Syncthing device id for $side"
done

write_config() {  # side, own port
  local side=$1 port=$2
  cat > "$E2E_TMP/$side/st/config.xml" <<EOF
<configuration version="36">
  <folder id="quorvil" label="quorvil" path="$E2E_TMP/$side/Sync" type="sendreceive"
          rescanIntervalS="2" fsWatcherEnabled="true" fsWatcherDelayS="1">
    <device id="${ID[a]}"></device>
    <device id="${ID[b]}"></device>
  </folder>
  <device id="${ID[a]}" name="a"><address>tcp://127.0.0.1:$PORT_A</address></device>
  <device id="${ID[b]}" name="b"><address>tcp://127.0.0.1:$PORT_B</address></device>
  <gui enabled="false"></gui>
  <options>
    <listenAddress>tcp://127.0.0.1:$port</listenAddress>
    <globalAnnounceEnabled>false</globalAnnounceEnabled>
    <localAnnounceEnabled>false</localAnnounceEnabled>
    <relaysEnabled>false</relaysEnabled>
    <natEnabled>false</natEnabled>
    <urAccepted>-1</urAccepted>
    <crashReportingEnabled>false</crashReportingEnabled>
    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
    <startBrowser>false</startBrowser>
    <reconnectionIntervalS>1</reconnectionIntervalS>
  </options>
</configuration>
EOF
}
write_config a "$PORT_A"
write_config b "$PORT_B"
for side in a b; do
  HOME=$E2E_TMP/$side STNOUPGRADE=1 syncthing serve --home="$E2E_TMP/$side/st" --no-browser \
    --no-restart >"$E2E_TMP/$side/syncthing.log" 2>&1 &
  E2E_PIDS+=($!)
  SYNCTHING_PIDS+=($!)
done

q() {  # side, arguments...
  local side=$1; shift
  HOME=$E2E_TMP/$side XDG_DATA_HOME= XDG_CONFIG_HOME= QUORVIL_BUSY_TIMEOUT_MS=20000 \
    "$QUORVIL" "$@"
}
# Every snippet's fields, without the row number each library gives it, sorted.
library() {
  q "$1" list --json | python3 -c '
import json, sys
rows = sorted(json.dumps([r["command"], r["description"], r["category"], r["notes"], r["pinned"],
                          r["modification_date"]]) for r in map(json.loads, sys.stdin))
print("\n".join(rows))'
}

q a add "shared one" --description start >/dev/null || fail "add failed"
q a sync --folder "$E2E_TMP/a/Sync" --device laptop >/dev/null || fail "sync set-up failed on a"
q b sync --folder "$E2E_TMP/b/Sync" --device desktop >/dev/null || fail "sync set-up failed on b"
arrived() { q b sync >/dev/null; [ -n "$(q b list 'shared one')" ] || { sleep 0.5; false; }; }
wait_for arrived 60 ||
  fail "the first snippet did not reach b through Syncthing"

# The window on side a, its welcome passed, as every start after the first.
printf '[General]\nNoWelcome=1\n' | cat - "$E2E_TMP/a/.config/olmek/Quorvil.conf" \
  > "$E2E_TMP/a/quorvil.conf" && mv "$E2E_TMP/a/quorvil.conf" "$E2E_TMP/a/.config/olmek/Quorvil.conf"
mkdir -p "$E2E_TMP/a/runtime" && chmod 700 "$E2E_TMP/a/runtime"
on_a() {  # the program with side a's home, as its window sees it
  HOME=$E2E_TMP/a XDG_CONFIG_HOME=$E2E_TMP/a/.config XDG_DATA_HOME=$E2E_TMP/a/.local/share \
    XDG_RUNTIME_DIR=$E2E_TMP/a/runtime QUORVIL_BUSY_TIMEOUT_MS=20000 "$QUORVIL" "$@"
}
on_a --toggle >"$E2E_TMP/window.log" 2>&1 &
QUORVIL_PID=$!
E2E_PIDS+=($QUORVIL_PID)
wait_for_focused_window "Quorvil v1.01" 30 || fail "the window did not open on a"
MAIN=$WINDOW
XDG_RUNTIME_DIR=$E2E_TMP/a/runtime wait_for_instance 20 || fail "the window does not take later starts"

# The window shown with the keys: a save closes it while the list is short (the next
# opening searches afresh), and --toggle opens it again.
window_shown() {
  if ! window_mapped "Quorvil v1.01"; then on_a --toggle || return 1; fi
  wait_for_focused_window "Quorvil v1.01" 20 || return 1
  MAIN=$WINDOW
}
# One snippet added through the window's editor: Ctrl+A, the command, Tab to the
# description, Ctrl+Return to save; done once the editor is gone.
window_adds() {  # command description
  window_shown || { echo "the window does not open with the keys: $(focus_report)"; return 1; }
  xdotool key ctrl+a
  wait_for "EDITOR=\$(other_focused_window)" 10 || { echo "Ctrl+A opened no editor: $(focus_report)"; return 1; }
  xdotool type --delay 5 "$1"
  xdotool key Tab
  xdotool type --delay 5 "$2"
  xdotool key ctrl+Return
  wait_for "! window_mapped Quorvil" 20 || { echo "the editor did not close after saving '$1': $(focus_report)"; return 1; }
}
window_edits() {
  local i
  for i in $(seq 1 5); do window_adds "window snippet $i" "typed in the window" || return 1; done
}

# Both sides at once, for a bounded number of steps: each adds a snippet of its own, then
# at random edits the shared one, deletes its snippet before (once), or does nothing more,
# and syncs or not; meanwhile the window on side a adds snippets through its editor and
# syncs on its own. The seed is printed, and QUORVIL_TEST_SEED repeats a run.
SEED=${QUORVIL_TEST_SEED:-$RANDOM}
echo "random edits from seed $SEED"
id_of() {  # side, command
  q "$1" list --json "$2" | python3 -c 'import json,sys; print(json.loads(sys.stdin.readline())["id"])'
}
edits() {  # side
  local side=$1 i
  local -A deleted=()
  [ "$side" = a ] && RANDOM=$SEED || RANDOM=$((SEED + 1))
  : >"$E2E_TMP/$side.deleted"
  for i in $(seq 1 12); do
    q "$side" add "$side snippet $i" --description "from $side" >/dev/null || echo "add $i failed"
    case $((RANDOM % 3)) in
      0) q "$side" edit "$(id_of "$side" 'shared one')" --notes "$side at $i" >/dev/null ||
           echo "edit $i failed" ;;
      1) if [ "$i" -gt 1 ] && [ -z "${deleted[$((i - 1))]:-}" ]; then
           q "$side" delete "$(id_of "$side" "$side snippet $((i - 1))")" --yes >/dev/null ||
             echo "delete $i failed"
           deleted[$((i - 1))]=1
           echo "$((i - 1))" >>"$E2E_TMP/$side.deleted"
         fi ;;
    esac
    if [ $((RANDOM % 3)) -ne 0 ]; then q "$side" sync >/dev/null || echo "sync $i failed"; fi
  done
}
edits a >"$E2E_TMP/a.errors" 2>&1 &
pid_a=$!
edits b >"$E2E_TMP/b.errors" 2>&1 &
pid_b=$!
window_edits >"$E2E_TMP/window.errors" 2>&1 ||
  fail "the window: $(cat "$E2E_TMP/window.errors"); its output: $(tail -20 "$E2E_TMP/window.log")"
wait "$pid_a"; wait "$pid_b"
[ -s "$E2E_TMP/a.errors" ] && fail "a: $(cat "$E2E_TMP/a.errors")"
[ -s "$E2E_TMP/b.errors" ] && fail "b: $(cat "$E2E_TMP/b.errors")"

# The window's own syncs send what it saved: one more snippet typed in it reaches b with no
# command-line sync on a, through the sync a few seconds after the save.
window_adds "window snippet last" "sent by the window" || fail "the window: the last add failed"
sent_by_window() { q b sync >/dev/null; [ -n "$(q b list 'window snippet last')" ] || { sleep 0.5; false; }; }
wait_for sent_by_window 60 || fail "the window's own sync did not send its last snippet to b"
# And it reads what b sends on its own: a snippet added on b shows in a's library with no
# command-line sync on a (the window's watch of the folder, or its minute's sync).
q b add "from b to the window" --description "read by the window" >/dev/null || fail "add on b failed"
q b sync >/dev/null || fail "sync on b failed"
read_by_window() { [ -n "$(q a list 'from b to the window')" ] || { sleep 0.5; false; }; }
wait_for read_by_window 60 || fail "the window did not read b's snippet from the folder"
window_shown || fail "the window does not open: $(focus_report)"
look_at "$MAIN" window-after-sync
# The window quits, so that the kills below meet the command line's syncs alone.
on_a --quit || fail "--quit was not delivered to the window"
wait_for "! kill -0 $QUORVIL_PID 2>/dev/null" 20 || fail "the window did not quit"

# Both libraries end the same once Syncthing has carried every file both ways.
same() {
  q a sync >/dev/null && q b sync >/dev/null &&
    [ "$(library a)" = "$(library b)" ] &&
    [ "$(cd "$E2E_TMP/a/Sync" && find quorvil-sync -name '*.changeset' | sort)" = \
      "$(cd "$E2E_TMP/b/Sync" && find quorvil-sync -name '*.changeset' | sort)" ]
}
wait_for same 90 || fail "the libraries differ: $(diff <(library a) <(library b))"

# Every snippet kept is on both sides, the deleted ones nowhere, each the window saved.
deletions=0
for side in a b; do
  for i in $(seq 1 12); do
    found=$(q a list "$side snippet $i" -0 | tr '\0' '\n' | grep -cx "$side snippet $i")
    if grep -qx "$i" "$E2E_TMP/$side.deleted"; then expected=0; deletions=$((deletions + 1)); else expected=1; fi
    [ "$found" -eq "$expected" ] || fail "'$side snippet $i': $found on a, expected $expected (seed $SEED)"
  done
done
for i in $(seq 1 5) last; do
  for side in a b; do
    [ -n "$(q "$side" list "window snippet $i")" ] ||
      fail "'window snippet $i', saved in the window, is missing on $side"
  done
done
[ "$(q a list -0 | tr '\0' '\n' | grep -c .)" -eq $((32 - deletions)) ] ||
  fail "a holds $(q a list | wc -l) snippets, expected $((32 - deletions)) (seed $SEED)"

# A sync killed (kill -9) part way through writing its file, and another part way through
# applying one, with the folder sync stopped (SIGSTOP) meanwhile and then resumed: the next
# syncs finish the work and both sides end identical again.
sqlite3 "$E2E_TMP/a/.local/share/.quorvil.db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL
  SELECT i + 1 FROM n WHERE i < 20000) INSERT INTO commands (command, description, category,
  notes, favorite) SELECT 'bulk ' || i, 'many', 'Other', '', 0 FROM n" || fail "bulk insert failed"
kill -STOP "${SYNCTHING_PIDS[@]}"
q a sync >/dev/null 2>&1 &
killer=$!
sleep 0.3
kill -9 "$killer" 2>/dev/null
wait "$killer" 2>/dev/null
q a sync >/dev/null || fail "a's sync after the kill failed"
kill -CONT "${SYNCTHING_PIDS[@]}"
applying() {  # kills b's sync while it applies, until it has the bulk snippets
  q b sync >/dev/null 2>&1 &
  local sync=$!
  sleep 0.2
  kill -9 "$sync" 2>/dev/null
  wait "$sync" 2>/dev/null
  [ -n "$(q b list 'bulk 20000')" ]
}
for attempt in 1 2 3; do applying && break; sleep 1; done
wait_for same 120 || fail "after the kills the libraries differ: $(diff <(library a) <(library b) | head)"
[ "$(q b list bulk | wc -l)" -eq 20000 ] || fail "b holds $(q b list bulk | wc -l) bulk snippets"
# (A partial file Syncthing began copying before the next sync removed it may leave a
# temporary file of Syncthing's own on the other side, which Syncthing clears in its time;
# no reader takes either for a changeset.)
partials=$(find "$E2E_TMP/a/Sync" "$E2E_TMP/b/Sync" -name '.*partial*' ! -name '.syncthing.*')
[ -z "$partials" ] || fail "a partial file was left in the shared folder: $partials"
echo "PASS: two Syncthing instances on loopback, both libraries identical"
