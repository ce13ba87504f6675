#!/usr/bin/env bash
# The save key and quorvil-save-last, driven for real in tmux for bash, zsh and fish: the
# command just run is saved exactly as the shell's history holds it (quotes, $VARS, a line
# break inside quotes), asked about at the terminal, and never run again. Both take what the
# Up arrow would bring back: after a command kept out of the history by a leading space,
# bash gives the one before it, while zsh and fish keep it until the next command runs.
. "$(dirname "$0")/lib.sh"
QUORVIL=$1
need_programs tmux bash zsh fish

export HOME="$E2E_TMP/home" XDG_DATA_HOME= LC_ALL=C.UTF-8 TERM=xterm-256color
# A terminal without a desktop: the questions are asked here, not in a window.
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
export QMARK="$E2E_TMP/ran"
. "$(dirname "$0")/shell_lib.sh"

# Each command adds a line to the marker file when it runs: the user runs each once.
FIRST='cd .'
ONE=$'printf "%s %s\\n" "$HOME" \'$NOT_EXPANDED it\'\\\'\'s\' >> "$QMARK"'
MULTI=$'printf \'%s\\n\' \'first line\nsecond "line"\' >> "$QMARK"'
HIDDEN=$'echo \'kept out\' >> "$QMARK"'

# The stored commands, one per line of the file given, as they are (NUL-separated -0 read).
stored_has() {  # expected command
  local entry
  while IFS= read -r -d '' entry; do [ "$entry" = "$1" ] && return 0; done < <("$QUORVIL" list -0)
  return 1
}
run_line() {  # name, command: typed and run as a user would, line by line
  local line first=1
  while IFS= read -r line; do
    [ $first = 1 ] || T send-keys -t q Enter
    T send-keys -t q -l "$line"
    first=0
  done <<< "$2"
  T send-keys -t q Enter
}
answer_questions() {  # name, description[, the prompt line expected after]
  wait_pane '^Description \(optional' "$1 asks the description"
  T send-keys -t q -l "$2"
  T send-keys -t q Enter
  wait_pane '^Category \(number or name\)' "$1 asks the category"
  T send-keys -t q Enter
  wait_pane '^Saved as ID' "$1 saved"
  wait_pane "${3:-^READY> ?\$}" "$1 prompt after saving"
}

check_shell() {  # name, start command, expected by the key after the hidden command,
                 # expected by quorvil-save-last 3
  local name=$1
  rm -f "$HOME/.local/share/.quorvil.db" "$QMARK"
  "$QUORVIL" add "unrelated" >/dev/null || fail "seed"
  start_shell "$name" "$2"

  run_line "$name" "$FIRST"
  # One line: quotes, a $VAR in single quotes, an escaped quote.
  run_line "$name" "$ONE"
  wait_for '[ "$(wc -l < "$QMARK")" = 1 ]' 5 || fail "$name: the one-line command did not run"
  clear_line "$name"
  T send-keys -t q M-s
  answer_questions "$name one-line" "one line"
  stored_has "$ONE" || { "$QUORVIL" list >&2; fail "$name: one-line not stored exactly"; }

  # Two lines, the break inside quotes; the line being edited stays as it was.
  clear_line "$name"
  run_line "$name" "$MULTI"
  wait_for '[ "$(wc -l < "$QMARK")" = 3 ]' 5 || fail "$name: the multi-line command did not run"
  clear_line "$name"
  T send-keys -t q -l "echo still here"
  T send-keys -t q M-s
  answer_questions "$name multi-line" "two lines" '^READY> echo still here$'
  stored_has "$MULTI" || { "$QUORVIL" list >&2; fail "$name: multi-line not stored exactly"; }

  # A leading space keeps a command out of the history file.
  clear_line "$name"
  run_line "$name" " $HIDDEN"
  wait_for '[ "$(wc -l < "$QMARK")" = 4 ]' 5 || fail "$name: the hidden command did not run"
  clear_line "$name"
  T send-keys -t q M-s
  if [ "$3" = kept ]; then
    wait_pane "^quorvil add: already in the library as ID 3: printf" "$name: the key saves the line Up brings back"
  else
    answer_questions "$name hidden" "hidden"
    stored_has "$HIDDEN" || { "$QUORVIL" list >&2; fail "$name: the space-prefixed command not stored"; }
  fi

  # The last three as one snippet.
  clear_line "$name"
  run_line "$name" "quorvil-save-last 3"
  answer_questions "$name save-last" "three"
  stored_has "$4" || { "$QUORVIL" list >&2; fail "$name: quorvil-save-last 3 stored otherwise"; }

  # Every command ran once, when the user ran it: the key ran none.
  [ "$(wc -l < "$QMARK")" = 4 ] || fail "$name: the marker has $(wc -l < "$QMARK") lines, not 4"
}

write_shell_configs
echo 'HISTCONTROL=ignorespace' >> "$E2E_TMP/bashrc"
printf 'setopt HIST_IGNORE_SPACE\nHISTSIZE=100\n' >> "$E2E_TMP/zsh/.zshrc"

check_shell bash "bash --rcfile $E2E_TMP/bashrc --noprofile -i" kept "$FIRST"$'\n'"$ONE"$'\n'"$MULTI"
check_shell zsh "env ZDOTDIR=$E2E_TMP/zsh zsh -d -i" saved "$FIRST"$'\n'"$ONE"$'\n'"$MULTI"
check_shell fish "fish --no-config -i -C 'source $E2E_TMP/config.fish'" saved "$FIRST"$'\n'"$ONE"$'\n'"$MULTI"
