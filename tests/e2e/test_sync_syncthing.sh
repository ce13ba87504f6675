#!/bin/bash
# Two machines (two home folders) merging their libraries through a folder that two real
# Syncthing instances keep in step, over loopback only (no discovery, no relays, no NAT,
# no web page). Both sides make edits from the command line at the same time, each syncing
# as it goes; afterwards both libraries hold the same snippets, and no snippet either side
# added and kept is missing on either.
#   test_sync_syncthing.sh QUORVIL_BINARY
source "$(dirname "$0")/lib.sh"
QUORVIL=$1
need_programs syncthing python3 sqlite3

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

# Both sides at once: each adds snippets of its own, edits the shared one, deletes one of
# its own, and syncs after each step, for a bounded number of steps.
edits() {  # side
  local side=$1 i
  for i in $(seq 1 12); do
    q "$side" add "$side snippet $i" --description "from $side" >/dev/null || echo "add $i failed"
    case $((i % 4)) in
      0) q "$side" edit "$(q "$side" list --json 'shared one' | python3 -c 'import json,sys; print(json.loads(sys.stdin.readline())["id"])')" \
           --notes "$side at $i" >/dev/null || echo "edit $i failed" ;;
      2) q "$side" delete "$(q "$side" list --json "$side snippet $((i - 1))" | python3 -c 'import json,sys; print(json.loads(sys.stdin.readline())["id"])')" \
           --yes >/dev/null || echo "delete $i failed" ;;
    esac
    q "$side" sync >/dev/null || echo "sync $i failed"
  done
}
edits a >"$E2E_TMP/a.errors" 2>&1 &
pid_a=$!
edits b >"$E2E_TMP/b.errors" 2>&1 &
pid_b=$!
wait "$pid_a"; wait "$pid_b"
[ -s "$E2E_TMP/a.errors" ] && fail "a: $(cat "$E2E_TMP/a.errors")"
[ -s "$E2E_TMP/b.errors" ] && fail "b: $(cat "$E2E_TMP/b.errors")"

# Both libraries end the same once Syncthing has carried every file both ways.
same() {
  q a sync >/dev/null && q b sync >/dev/null &&
    [ "$(library a)" = "$(library b)" ] &&
    [ "$(cd "$E2E_TMP/a/Sync" && find quorvil-sync -name '*.changeset' | sort)" = \
      "$(cd "$E2E_TMP/b/Sync" && find quorvil-sync -name '*.changeset' | sort)" ]
}
wait_for same 90 || fail "the libraries differ: $(diff <(library a) <(library b))"

# Every snippet kept is on both sides: the odd-numbered ones after a deleted one, and the
# others; the deleted ones nowhere.
for side in a b; do
  for i in $(seq 1 12); do
    found=$(q a list "$side snippet $i" -0 | tr '\0' '\n' | grep -cx "$side snippet $i")
    if [ $((i % 4)) -eq 1 ]; then expected=0; else expected=1; fi
    [ "$found" -eq "$expected" ] || fail "'$side snippet $i': $found on a, expected $expected"
  done
done
[ "$(q a list -0 | tr '\0' '\n' | grep -c .)" -eq 19 ] || fail "a holds $(q a list | wc -l) snippets"

# A sync killed (kill -9) part way through writing its file, and another part way through
# applying one, with the folder sync stopped (SIGSTOP) meanwhile and then resumed: the next
# syncs finish the work and both sides end identical again.
sqlite3 "$E2E_TMP/a/.local/share/.quorvil.db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL
  SELECT i + 1 FROM n WHERE i < 20000) INSERT INTO commands (command, description, category,
  notes, favorite) SELECT 'bulk ' || i, 'many', 'Other', '', 0 FROM n" || fail "bulk insert failed"
kill -STOP "${E2E_PIDS[@]}"
q a sync >/dev/null 2>&1 &
killer=$!
sleep 0.3
kill -9 "$killer" 2>/dev/null
wait "$killer" 2>/dev/null
q a sync >/dev/null || fail "a's sync after the kill failed"
kill -CONT "${E2E_PIDS[@]}"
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
