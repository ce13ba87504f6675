#!/usr/bin/env bash
# Placeholders in the picker, through the shell bindings in tmux for bash, zsh and fish: each
# name asked on the bottom line, offers picked with the arrows or copied into the line with
# Tab, the filled command put into the line with nothing run; Ctrl-C leaves the line as it
# was; pick --var fills without asking.
. "$(dirname "$0")/lib.sh"
QUORVIL=$1
for tool in tmux bash zsh fish; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

export HOME="$E2E_TMP/home" XDG_DATA_HOME= LC_ALL=C.UTF-8 TERM=xterm-256color
mkdir -p "$HOME"
. "$(dirname "$0")/shell_lib.sh"

check_shell() {  # name, start command
  local name=$1
  # A library of its own for each shell: what the one before remembered is not offered.
  rm -f "$HOME/.local/share/.quorvil.db"
  "$QUORVIL" add 'ssh <user=root>@<host> -p <port=|_22_||_2222_|>' --description "remote" ||
    fail "add ssh"
  start_shell "$name" "$2"
  # The first time: the default taken with Return, a value typed, a choice picked with Up.
  T send-keys -t q C-g
  wait_pane 'Enter: choose' "$name picker"
  T send-keys -t q -l "remote"
  wait_pane '^> remote +1/1' "$name filter"
  T send-keys -t q Enter
  wait_pane '^user:$' "$name asks user"
  pane | grep -q '^> root' || { pane >&2; fail "$name: the default not offered"; }
  T send-keys -t q Enter
  wait_pane '^host:$' "$name asks host"
  T send-keys -t q -l "db 1"
  wait_pane '^host: db 1$' "$name typed host"
  T send-keys -t q Enter
  wait_pane '^port:$' "$name asks port"
  T send-keys -t q Up
  wait_pane '^> 2222' "$name picks 2222"
  T send-keys -t q Enter
  wait_pane "^READY> ssh" "$name inserted"
  local line
  line=$(pane | grep '^READY> ')
  [ "$line" = "READY> ssh root@'db 1' -p 2222" ] || fail "$name: line is '$line'"

  # The second time what was given comes first: Tab copies it into the line to edit.
  clear_line "$name"
  T send-keys -t q C-g
  wait_pane 'Enter: choose' "$name picker again"
  T send-keys -t q Enter
  wait_pane '^user:$' "$name asks user again"
  T send-keys -t q Enter
  wait_pane '^> db 1' "$name offers the host given before"
  T send-keys -t q Tab
  wait_pane '^host: db 1$' "$name Tab copies the offer"
  T send-keys -t q -l "0"
  wait_pane '^host: db 10$' "$name edits it"
  T send-keys -t q Enter
  wait_pane '^> 2222' "$name offers the port given before first"
  T send-keys -t q Enter
  wait_pane "^READY> ssh" "$name inserted again"
  line=$(pane | grep '^READY> ')
  [ "$line" = "READY> ssh root@'db 10' -p 2222" ] || fail "$name: second line is '$line'"

  # Ctrl-C at a question leaves the line as it was.
  clear_line "$name"
  T send-keys -t q -l "echo remote"
  T send-keys -t q C-g
  wait_pane '^> remote +1/1' "$name picker for Ctrl-C"
  T send-keys -t q Enter
  wait_pane '^user:' "$name asks before Ctrl-C"
  T send-keys -t q C-c
  wait_pane '^READY> echo remote$' "$name after Ctrl-C"
}

write_shell_configs

check_shell bash "bash --rcfile $E2E_TMP/bashrc --noprofile -i"
check_shell zsh "env ZDOTDIR=$E2E_TMP/zsh zsh -d -i"
check_shell fish "fish --no-config -i -C 'source $E2E_TMP/config.fish'"

# From a script: every value given, nothing asked.
start_shell bash "bash --rcfile $E2E_TMP/bashrc --noprofile -i"
PROGRAM=$(printf "%q" "$QUORVIL")
T send-keys -t q -l "out=\$($PROGRAM pick --var host=h --var user=u --var=port=1 remote); echo \"[\$out]\""
T send-keys -t q Enter
wait_pane '^> remote' "picker with --var"
T send-keys -t q Enter
wait_pane '^\[ssh u@h -p 1\]$' "pick --var fills without asking"
# Settings from the editor: choices from an approved command run in the shell's folder, a
# value put in as typed, a description shown, a secret masked and never kept.
mkdir -p "$E2E_TMP/work"
touch "$E2E_TMP/work/a.txt" "$E2E_TMP/work/b.txt"
"$QUORVIL" add 'show <f> <key>' --description "settings" || fail "add show"
db="$HOME/.local/share/.quorvil.db"
sqlite3 "$db" "INSERT INTO placeholder_settings (snippet_id, name, description, choices_command,
  approved_command, literal) SELECT id, 'f', 'files to show', 'ls', 'ls', 1 FROM commands
  WHERE command = 'show <f> <key>'; INSERT INTO placeholder_settings (snippet_id, name, secret)
  SELECT id, 'key', 1 FROM commands WHERE command = 'show <f> <key>';" || fail "settings"
clear_line bash
T send-keys -t q -l "cd $(printf %q "$E2E_TMP/work")"
T send-keys -t q Enter
T send-keys -t q C-l
wait_for "[ \"\$(pane | grep -c .)\" = 1 ]" 5 || fail "screen after cd"
T send-keys -t q C-g
wait_pane 'Enter: choose' "picker for settings"
T send-keys -t q -l "settings"
wait_pane '^> settings +1/2' "settings filter"
T send-keys -t q Enter
wait_pane '^f: files to show$' "the description shown"
pane | grep -q '^> a.txt' || { pane >&2; fail "the command's choices not offered"; }
pane | grep -q '^  b.txt' || { pane >&2; fail "the second choice not offered"; }
T send-keys -t q -l '*.txt'
wait_pane '^f: \*\.txt$' "a glob typed"
T send-keys -t q Enter
wait_pane '^key:$' "asks the secret"
T send-keys -t q -l 'hunter2'
wait_pane '^key: \*{7}$' "the secret masked"
pane | grep -q hunter2 && fail "the secret shown"
T send-keys -t q Enter
wait_pane '^READY> show' "settings inserted"
line=$(pane | grep '^READY> ')
[ "$line" = "READY> show *.txt hunter2" ] || fail "settings: line is '$line'"
[ "$(sqlite3 "$db" "SELECT COUNT(*) FROM placeholder_values WHERE name = 'key'")" = 0 ] ||
  fail "the secret was remembered"
[ "$(sqlite3 "$db" "SELECT value FROM placeholder_values WHERE name = 'f'")" = '*.txt' ] ||
  fail "the value given was not remembered"
for file in "$db" "$db-journal" "$db-wal"; do
  [ -e "$file" ] && grep -q hunter2 "$file" && fail "the secret is in $file"
done
echo "PASS"
