# The real binary on a fresh account creates its database and settings, and ends with
# status 0 within a second of SIGTERM.
source "$(dirname "$0")/lib.sh"
start_xvfb
export HOME="$E2E_TMP/home" XDG_CONFIG_HOME="$E2E_TMP/home/.config" XDG_DATA_HOME="$E2E_TMP/home/.local/share"
export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# No data folder yet: the program must make it. The welcome alert is answered for this run.
mkdir -p "$XDG_CONFIG_HOME/olmek"
printf '[General]\nNoWelcome=1\n' > "$XDG_CONFIG_HOME/olmek/Quorvil.conf"

start_quorvil
db="$XDG_DATA_HOME/.quorvil.db"
wait_for "[ -s '$db' ] && sqlite3 '$db' 'PRAGMA table_info(commands);' | grep -q favorite" 10 \
  || fail "database was not created with its table"
columns=$(sqlite3 "$db" "SELECT group_concat(name, ',') FROM pragma_table_info('commands');")
[ "$columns" = "id,command,description,category,notes,modification_date,favorite" ] \
  || fail "columns: $columns"
indexes=$(sqlite3 "$db" "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='commands' AND name LIKE 'idx_%' ORDER BY name);")
[ "$indexes" = "idx_category,idx_command,idx_mod_date,idx_search" ] || fail "indexes: $indexes"

started=$(date +%s%N)
kill -TERM "$QUORVIL_PID"
wait "$QUORVIL_PID"; status=$?
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$elapsed_ms" -lt 1000 ] || fail "took ${elapsed_ms} ms to quit"

# A first run (no settings file) writes all five keys before it greets the user.
rm -f "$XDG_CONFIG_HOME/olmek/Quorvil.conf"
start_quorvil
wait_for "grep -q NoWelcome '$XDG_CONFIG_HOME/olmek/Quorvil.conf'" 10 || fail "settings not written"
for key in PasteSnippit Terminal Login ShortKey1 NoWelcome; do
  grep -q "^$key=" "$XDG_CONFIG_HOME/olmek/Quorvil.conf" || fail "settings lack $key"
done
echo "e2e startup: 1 passed, 0 failed"
