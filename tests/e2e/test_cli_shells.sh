#!/usr/bin/env bash
# The picker and the shell bindings, driven for real in tmux for bash, zsh and fish: a
# filter typed, Enter chooses, and the line being edited then holds exactly the snippet at
# the cursor, with nothing run; Escape leaves the line alone; SIGINT and a resize leave the
# terminal as it was.
. "$(dirname "$0")/lib.sh"
QUORVIL=$1
need_programs tmux bash zsh fish

export HOME="$E2E_TMP/home" XDG_DATA_HOME= LC_ALL=C.UTF-8 TERM=xterm-256color
mkdir -p "$HOME"
MARK="$E2E_TMP/ran"
# Each snippet would create the marker file if it were ever run.
QUOTED="touch $MARK && echo 'it''s' \"\$HOME\" \\\\ 😀"
MULTI=$'touch '"$MARK"$'-multi\necho two'
"$QUORVIL" add "$QUOTED" --description "quotes and emoji" || fail "add quoted"
"$QUORVIL" add "$MULTI" --description "two lines" || fail "add multi-line"
"$QUORVIL" add "ls -la" --pin || fail "add pinned"

. "$(dirname "$0")/shell_lib.sh"
cursor() { T display -p -t q '#{cursor_x},#{cursor_y}'; }

check_shell() {  # name, start command
  local name=$1
  start_shell "$name" "$2"

  # A filter typed in the picker, Enter: exactly the snippet, cursor after it, nothing run.
  T send-keys -t q C-g
  wait_pane 'Enter: choose' "$name picker"
  T send-keys -t q -l "emoji"
  wait_pane '^> emoji +1/3' "$name filter"
  T send-keys -t q Enter
  wait_pane "^READY> touch" "$name inserted"
  local line
  line=$(pane | grep '^READY> ')
  [ "$line" = "READY> $QUOTED" ] || fail "$name: line is '$line', not 'READY> $QUOTED'"
  # The emoji takes two cells.
  [ "$(cursor)" = "$(( 7 + ${#QUOTED} + 1 )),0" ] || fail "$name: cursor at $(cursor)"
  [ ! -e "$MARK" ] || fail "$name: the snippet ran"

  # What is typed starts the search; a multi-line command goes in as it is.
  clear_line "$name"
  T send-keys -t q -l "echo two"
  T send-keys -t q C-g
  wait_pane '^> two +1/3' "$name picker starts with the word typed"
  T send-keys -t q Enter
  wait_pane '^ *echo two$' "$name multi-line inserted"  # fish indents what follows the prompt
  pane | grep -q "^READY> echo touch $MARK-multi$" || { pane >&2; fail "$name: multi-line line"; }
  [ ! -e "$MARK-multi" ] || fail "$name: the multi-line snippet ran"

  # Escape leaves the line as it was.
  clear_line "$name"
  T send-keys -t q -l "abc def"
  wait_pane '^READY> abc def$' "$name typed"
  T send-keys -t q C-g
  wait_pane 'Enter: choose' "$name picker again"
  T send-keys -t q Escape
  wait_pane '^READY> abc def$' "$name after Escape"
  [ "$(cursor)" = "14,0" ] || fail "$name: cursor moved by Escape: $(cursor)"
}

write_shell_configs

check_shell bash "bash --rcfile $E2E_TMP/bashrc --noprofile -i"
check_shell zsh "env ZDOTDIR=$E2E_TMP/zsh zsh -d -i"
check_shell fish "fish --no-config -i -C 'source $E2E_TMP/config.fish'"
PROGRAM=$(printf "%q" "$QUORVIL")
# The picker on its own: a resize down to 40x10 redraws it, SIGINT ends it with the
# terminal's settings and screen as they were; Ctrl-C and Escape print nothing.
start_shell bash "bash --rcfile $E2E_TMP/bashrc --noprofile -i"
T send-keys -t q -l "stty -g > $E2E_TMP/before; out=\$($PROGRAM pick); echo \"[\$out] status=\$?\"; stty -g > $E2E_TMP/after"
T send-keys -t q Enter
wait_pane 'Enter: choose' "picker started"
T resize-window -t q -x 40 -y 10
wait_for "[ \"\$(pane | sed -n 10p)\" = 'Enter: choose  Esc: cancel  ↑↓ PgUp PgDn' ]" 5 ||
  { pane >&2; fail "no redraw at 40x10"; }
pane | grep -q '^> \* ls -la' || { pane >&2; fail "pinned snippet not first and marked"; }
pane | grep -q '^    touch .* (+1 line)$' || { pane >&2; fail "multi-line snippet not marked"; }
picker=$(pgrep -P "$(T display -p -t q '#{pane_pid}')" -x quorvil) || fail "picker process not found"
kill -INT "$picker"
wait_pane '^\[\] status=130$' "SIGINT ends the picker"
wait_for "[ -s $E2E_TMP/after ]" 5 || fail "stty after SIGINT"
cmp -s "$E2E_TMP/before" "$E2E_TMP/after" || fail "terminal settings not restored after SIGINT"
wait_for "[ \"\$(pane | grep . | tail -1)\" = 'READY>' ]" 5 && ! pane | grep -q 'Enter: choose' ||
  { pane >&2; fail "screen not restored after SIGINT"; }

for key in C-c Escape; do
  clear_line "picker $key"
  T send-keys -t q -l "out=\$($PROGRAM pick ls); echo \"[\$out] status=\$?\""
  T send-keys -t q Enter
  wait_pane '^> ls' "picker for $key"
  T send-keys -t q "$key"
  wait_pane '^\[\] status=1$' "$key cancels"
done
# A library longer than the first screen: it is drawn from the first rows while the rest is
# read, and every row then comes once, the oldest last.
sqlite3 "$HOME/.local/share/.quorvil.db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1
  FROM n WHERE i < 400) INSERT INTO commands (command, description, category, notes,
  modification_date, favorite) SELECT 'bulk ' || i, '', 'Other', '', datetime(946684800 + i,
  'unixepoch'), 0 FROM n" || fail "bulk rows"
clear_line "long library"
T send-keys -t q -l "$PROGRAM pick"
T send-keys -t q Enter
wait_pane ' 403/403$' "the whole library counted"
T send-keys -t q End
wait_pane '^>   bulk 1$' "the oldest row last"
T send-keys -t q -l "bulk"
wait_pane '^> bulk +400/403$' "every row once"
T send-keys -t q Escape
wait_for "[ \"\$(pane | grep . | tail -1)\" = 'READY>' ]" 5 || fail "picker on a long library did not end"

# A terminal that goes away (the window closed) ends the picker instead of leaving it
# spinning on a dead terminal.
clear_line "closed terminal"
T send-keys -t q -l "$PROGRAM pick"
T send-keys -t q Enter
wait_pane 'Enter: choose' "picker before closing"
picker=$(pgrep -P "$(T display -p -t q '#{pane_pid}')" -x quorvil) || fail "picker process not found"
T kill-session -t q
wait_for "! kill -0 $picker" 5 || { kill -9 "$picker"; fail "the picker outlived its terminal"; }
echo "PASS"
