#!/usr/bin/env bash
# The save key in a desktop session, with Quorvil running: the command just run goes to the
# window's editor, the focus in the description, and is saved as the shell gave it; a
# command the library holds already opens its snippet instead. Nothing is run.
QUORVIL=${1:?usage: $0 /path/to/quorvil}
source "$(dirname "$0")/lib.sh"
need_programs tmux bash xdotool
start_xvfb
make_home ''
export LC_ALL=C.UTF-8 TERM=xterm-256color QMARK="$E2E_TMP/ran"
. "$(dirname "$0")/shell_lib.sh"
"$QUORVIL" add "unrelated" --description "seed" || fail "seed"
start_quorvil
wait_for_instance || fail "Quorvil does not listen for later starts"

# The focused window that is not the snippet window: the editor over it.
other_focused_window() {
  local active main
  main=$(window_id "Quorvil v1.01")
  active=$(xdotool getactivewindow 2>/dev/null) || return 1
  [ -n "$main" ] && [ -n "$active" ] && [ "$active" != "$main" ] && window_focused "$active" && echo "$active"
}

write_shell_configs
start_shell bash "bash --rcfile $E2E_TMP/bashrc --noprofile -i"
COMMAND=$'printf \'%s\\n\' "$HOME" \'two\nlines\' >> "$QMARK"'
T send-keys -t q -l "${COMMAND%%$'\n'*}"
T send-keys -t q Enter
T send-keys -t q -l "${COMMAND#*$'\n'}"
T send-keys -t q Enter
wait_for '[ "$(wc -l < "$QMARK")" = 3 ]' 5 || fail "the command did not run"
clear_line bash
T send-keys -t q M-s
wait_pane '^Opened in the Quorvil window' "the key hands the command to the window"
wait_for "EDITOR=\$(other_focused_window)" 10 || fail "no editor with the focus: $(focus_report)"
# Typed straight away: the focus is in the description.
xdotool type 'from the save key'
xdotool key ctrl+Return
wait_for '[ "$("$QUORVIL" list "from the save key" | wc -l)" = 1 ]' 10 ||
  fail "not saved: $("$QUORVIL" list --json)"
[ "$("$QUORVIL" list -0 "from the save key" | tr -d '\0')" = "$COMMAND" ] ||
  fail "saved otherwise: $("$QUORVIL" list --json)"

# Once more: the library has it, and the window opens that snippet to edit.
clear_line bash
T send-keys -t q M-s
wait_pane '^Already in the library as ID 2: opened in the Quorvil window' "the key names the snippet kept"
wait_for "EDITOR=\$(other_focused_window)" 10 || fail "no editor for the snippet kept: $(focus_report)"
xdotool key Escape
wait_for '[ -z "$(other_focused_window)" ]' 10 || fail "Escape did not close the editor"
[ "$("$QUORVIL" list -0 | tr -cd '\0' | wc -c)" = 2 ] || fail "a duplicate was stored: $("$QUORVIL" list)"
[ "$(wc -l < "$QMARK")" = 3 ] || fail "the key ran the command"
kill -0 "$QUORVIL_PID" || fail "Quorvil ended"
