# A shell in tmux for the tests of the picker and the shell bindings: start it, read its
# screen, wait for a line, clear what is being edited. Sourced after lib.sh.
SOCKET="$E2E_TMP/tmux.sock"
T() { tmux -S "$SOCKET" "$@"; }
pane() { T capture-pane -p -t q; }
# Waits until the pane shows a line matching the extended regular expression.
wait_pane() { wait_for "pane | grep -Eq -- $(printf '%q' "$1")" 5 || { pane >&2; fail "pane never showed: $1 ($2)"; }; }
start_shell() {  # name, command
  # The shell before goes with its server, which must be gone before the next starts: a
  # session asked of a server on its way out fails ("server exited unexpectedly").
  local server
  if server=$(T display -p '#{pid}' 2>/dev/null); then
    T kill-server 2>/dev/null
    wait_for "! kill -0 $server" 5 || fail "$1: the tmux server before did not end"
  fi
  T -f /dev/null new-session -d -s q -x 80 -y 20 "$2"
  # Each server is the test's to end, the one started after other programs too.
  E2E_PIDS+=($(T display -p '#{pid}'))
  wait_pane '^READY>' "$1 prompt"
  T send-keys -t q C-l
  wait_for "[ \"\$(pane | grep -c .)\" = 1 ]" 5 || fail "$1: screen not cleared"
}
# Drops the line being edited and clears the screen: a lone empty prompt on top.
clear_line() {
  T send-keys -t q C-c
  # C-l must come after the fresh prompt C-c draws, or it clears too early.
  wait_for "[ \"\$(pane | grep . | tail -1)\" = 'READY>' ]" 5 || { pane >&2; fail "$1: no prompt after C-c"; }
  T send-keys -t q C-l
  wait_for "[ \"\$(pane | grep -c .)\" = 1 ] && [ \"\$(pane | head -1)\" = 'READY>' ]" 5 ||
    { pane >&2; fail "$1: line not cleared"; }
}
# Each shell's start-up file: a plain "READY> " prompt and Quorvil's binding, from $QUORVIL.
write_shell_configs() {
  printf 'PS1="READY> "\neval "$(%q init bash)"\n' "$QUORVIL" > "$E2E_TMP/bashrc"
  mkdir -p "$E2E_TMP/zsh"
  printf 'PROMPT="READY> "\nunsetopt PROMPT_SP\neval "$(%q init zsh)"\n' "$QUORVIL" > "$E2E_TMP/zsh/.zshrc"
  printf 'set -g fish_greeting\nfunction fish_prompt; echo -n "READY> "; end\nset -g fish_autosuggestion_enabled 0\n%q init fish | source\n' \
    "$QUORVIL" > "$E2E_TMP/config.fish"
}
