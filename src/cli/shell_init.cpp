// quorvil init bash|zsh|fish: the code a user evaluates in their shell's rc file. It binds
// a key to the picker and puts the chosen command into the line being edited; it never
// runs anything. The word before the cursor starts the search and gives way to the choice.
// A second key saves the command just run, read from the shell's own history.
#include "cli/commands.h"
#include "cli/support.h"
#include "os/process.h"

namespace {

// The program as it was started here, so the binding works also when it is not on PATH.
QString ProgramPath() {
  const QString self = ThisProgramPath();
  // Without a known path the bare name is left for the shell to find on PATH.
  return self.isEmpty() ? QStringLiteral("quorvil") : self;
}

// A path as one single-quoted word of bash, zsh or fish.
QString ShellQuoted(const QString& text, bool fish) {
  QString quoted = text;
  if (fish) {
    // Inside fish's single quotes a backslash escapes a backslash or a quote. Backslashes are
    // doubled first; the other way round, the one put before a quote would be doubled as well.
    // it's becomes 'it\'s'.
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
  } else {
    // Bash and zsh have no escape inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting opened again: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
  }
  return u'\'' + quoted + u'\'';
}

// A closing parenthesis directly followed by a double quote ends this literal, so the script can't
// hold that pair. In the picker, chosen is declared apart from its assignment because local would
// hide the exit status that leaves the line alone on a cancel. With "git ch" before the cursor, ch
// is the query and "git " is kept. When history is read, a line without the expected next number
// is joined to the entry before it, which keeps multi-line commands whole. quorvil-save-last 2
// reads three entries, drops its own call if recorded and joins the last two.
constexpr char kBash[] = R"(# Quorvil: Ctrl-G (set QUORVIL_PICK_KEY='\C-x\C-g' before this to change it)
# picks a snippet into the line being edited.
__quorvil_pick() {
  local before=${READLINE_LINE:0:READLINE_POINT}
  local query=${before##*[[:space:]]}
  local chosen
  chosen=$(%PROGRAM% pick -- "$query") || return 0
  before=${before:0:${#before}-${#query}}
  READLINE_LINE=$before$chosen${READLINE_LINE:READLINE_POINT}
  READLINE_POINT=$(( ${#before} + ${#chosen} ))
}
bind -m emacs -x "\"${QUORVIL_PICK_KEY:-\\C-g}\": __quorvil_pick"
bind -m vi-insert -x "\"${QUORVIL_PICK_KEY:-\\C-g}\": __quorvil_pick"
# Alt-S (set QUORVIL_SAVE_KEY='\C-xs' before this to change it; never Ctrl-S, which stops
# the terminal where flow control is on) saves the command just run, as the history holds
# it: the line Up would bring back. quorvil-save-last N saves the last N as one snippet.
# Neither runs anything.

# The last $1 entries of the history, oldest first, in the array `entries`. Read from the
# listing of `history`, whose numbers start each entry: `fc -ln -1` in a command substitution
# here names the entry before the last one.
__quorvil_history_entries() {
  local listing line expected=
  entries=()
  listing=$(HISTTIMEFORMAT= builtin history "$1") || return 1
  while IFS= read -r line; do
    if [[ $line =~ ^\ *([0-9]+)[*\ ]\ (.*)$ ]] && [[ -z $expected || ${BASH_REMATCH[1]} == "$expected" ]]; then
      entries+=("${BASH_REMATCH[2]}")
      expected=$(( BASH_REMATCH[1] + 1 ))
    elif (( ${#entries[@]} )); then
      entries[-1]+=$'\n'$line
    fi
  done <<< "$listing"
}
__quorvil_save() {
  local entries
  __quorvil_history_entries 1
  echo
  %PROGRAM% add --from-shell -- "${entries[0]-}" </dev/tty
}
quorvil-save-last() {
  local count=${1:-1} entries lines= i
  case $count in
    '' | *[!0-9]* | 0*) echo "usage: quorvil-save-last [N], N the number of commands" >&2; return 2 ;;
  esac
  __quorvil_history_entries $(( count + 1 ))
  # The newest entry is this call itself, unless the history left it out.
  [[ ${entries[-1]-} == quorvil-save-last* ]] && unset 'entries[-1]'
  if (( ${#entries[@]} < count )); then
    echo "quorvil-save-last: the history holds fewer than $count commands" >&2
    return 1
  fi
  for (( i = ${#entries[@]} - count; i < ${#entries[@]}; i++ )); do
    lines+=${lines:+$'\n'}${entries[i]}
  done
  %PROGRAM% add --from-shell -- "$lines"
}
case ${QUORVIL_SAVE_KEY:-\\es} in
  [\\][Cc]-[Ss] | '^S' | '^s' | $'\x13')
    echo "quorvil: QUORVIL_SAVE_KEY is Ctrl-S, which stops the terminal where flow control is on; the save key is left unbound: choose another" >&2 ;;
  *)
    bind -m emacs -x "\"${QUORVIL_SAVE_KEY:-\\es}\": __quorvil_save"
    bind -m vi-insert -x "\"${QUORVIL_SAVE_KEY:-\\es}\": __quorvil_save" ;;
esac
)";

// The picker's input comes from /dev/tty because zsh runs widgets with standard input closed off
// from the terminal. Only LBUFFER is changed, so text after the cursor stays. zle -I marks the
// display as out of date before the save questions print, so the prompt is drawn afresh
// afterwards. In quorvil-save-last the range ends before the call itself: with HISTCMD 50, a count
// of 2 and the call recorded, entries 48 and 49 are joined, oldest first. A number missing from
// that range stops the save rather than leaving a gap.
constexpr char kZsh[] = R"(# Quorvil: Ctrl-G (set QUORVIL_PICK_KEY='^X^G' before this to change it) picks a
# snippet into the line being edited.
__quorvil_pick() {
  local query=${LBUFFER##*[[:space:]]}
  local chosen
  chosen=$(%PROGRAM% pick -- "$query" </dev/tty)
  if (( $? == 0 )); then
    LBUFFER=${LBUFFER[1,${#LBUFFER}-${#query}]}$chosen
  fi
  zle reset-prompt
}
zle -N __quorvil_pick
bindkey -M emacs "${QUORVIL_PICK_KEY:-^G}" __quorvil_pick
bindkey -M viins "${QUORVIL_PICK_KEY:-^G}" __quorvil_pick
# Alt-S (set QUORVIL_SAVE_KEY='^Xs' before this to change it; never Ctrl-S, which stops the
# terminal where flow control is on) saves the command just run, as the history holds it: the
# line Up would bring back. quorvil-save-last N saves the last N as one snippet. Neither runs
# anything.
__quorvil_save() {
  # HISTCMD is the number of the line being edited: the one before it was run last.
  local entry=${history[$((HISTCMD-1))]}
  zle -I
  %PROGRAM% add --from-shell -- "$entry" </dev/tty
}
zle -N __quorvil_save
quorvil-save-last() {
  local count=${1:-1} lines= i skip=0
  if [[ $count != <1-> || $count == 0* ]]; then
    print -u2 "usage: quorvil-save-last [N], N the number of commands"
    return 2
  fi
  # While a command runs, HISTCMD is its own number: the call itself, unless the history
  # left it out.
  [[ ${history[$HISTCMD]} == quorvil-save-last* ]] && skip=1
  for (( i = HISTCMD - skip - count + 1; i <= HISTCMD - skip; i++ )); do
    if (( ! ${+history[$i]} )); then
      print -u2 "quorvil-save-last: the history holds fewer than $count commands"
      return 1
    fi
    lines+=${lines:+$'\n'}${history[$i]}
  done
  %PROGRAM% add --from-shell -- "$lines"
}
case ${QUORVIL_SAVE_KEY:-^[s} in
  ('^S' | '^s' | '\C-s' | '\C-S' | $'\x13')
    print -u2 "quorvil: QUORVIL_SAVE_KEY is Ctrl-S, which stops the terminal where flow control is on; the save key is left unbound: choose another" ;;
  (*)
    bindkey -M emacs "${QUORVIL_SAVE_KEY:-^[s}" __quorvil_save
    bindkey -M viins "${QUORVIL_SAVE_KEY:-^[s}" __quorvil_save ;;
esac
)";

// set passes on the exit status of its command substitution, so the "or" branch sees a failed pick
// and leaves the line as it was. With "git ch --all" and the cursor after ch, end is 6 and start
// is 4: "git " and " --all" are kept, the cursor goes to 4 and the choice is inserted there. fish
// lists history newest first, so quorvil-save-last counts its index down to get the oldest command
// first: a count of 2 with the call itself recorded takes entries 3 and 2.
constexpr char kFish[] = R"(# Quorvil: Ctrl-G (set QUORVIL_PICK_KEY to another key, as fish's bind writes it,
# e.g. \cx, before this to change it) picks a snippet into the line being edited.
function __quorvil_pick
    set -l query (commandline -ct)
    set -l chosen (%PROGRAM% pick -- "$query")
    or begin
        commandline -f repaint
        return
    end
    # The substitution split the command at its line breaks: put them back.
    set chosen (string join \n -- $chosen | string collect)
    if test -n "$query"
        set -l end (commandline -C)
        set -l start (math $end - (string length -- "$query"))
        set -l line (commandline -b | string collect)
        commandline -r -- (string sub -l $start -- "$line" | string collect)(string sub -s (math $end + 1) -- "$line" | string collect)
        commandline -C $start
    end
    commandline -i -- "$chosen"
    commandline -f repaint
end
set -q QUORVIL_PICK_KEY; or set -l QUORVIL_PICK_KEY \cg
bind $QUORVIL_PICK_KEY __quorvil_pick
bind -M insert $QUORVIL_PICK_KEY __quorvil_pick 2>/dev/null
# Alt-S (set QUORVIL_SAVE_KEY to another key, as fish's bind writes it, before this to change
# it; never Ctrl-S, which stops the terminal where flow control is on) saves the command just
# run, as the history holds it: the line Up would bring back. quorvil-save-last N saves the
# last N as one snippet. Neither runs anything.
function __quorvil_save
    set -l entry $history[1]
    echo
    %PROGRAM% add --from-shell -- "$entry" </dev/tty
    commandline -f repaint
end
function quorvil-save-last
    set -l count 1
    set -q argv[1]; and set count $argv[1]
    if not string match -qr '^[1-9][0-9]*$' -- $count
        echo "usage: quorvil-save-last [N], N the number of commands" >&2
        return 2
    end
    # The newest entry is this call itself, unless the history left it out.
    set -l skip 0
    string match -q 'quorvil-save-last*' -- $history[1]; and set skip 1
    if test (count $history) -lt (math $count + $skip)
        echo "quorvil-save-last: the history holds fewer than $count commands" >&2
        return 1
    end
    set -l lines
    for i in (seq (math $count + $skip) -1 (math $skip + 1))
        set -a lines $history[$i]
    end
    %PROGRAM% add --from-shell -- (string join \n -- $lines | string collect)
end
set -q QUORVIL_SAVE_KEY; or set -l QUORVIL_SAVE_KEY \es
switch $QUORVIL_SAVE_KEY
    case '\cs' '\cS' ctrl-s \x13
        echo "quorvil: QUORVIL_SAVE_KEY is Ctrl-S, which stops the terminal where flow control is on; the save key is left unbound: choose another" >&2
    case '*'
        bind $QUORVIL_SAVE_KEY __quorvil_save
        bind -M insert $QUORVIL_SAVE_KEY __quorvil_save 2>/dev/null
end
)";

}  // namespace

// The script is written only once the shell's name is accepted, so a usage error puts no part of
// it out for evaluation.
int RunInit(const QStringList& arguments) {
  const QString name = QStringLiteral("init");
  const auto parsed = ParseArguments(name, arguments, {}, 1);
  if (!parsed) return kExitUsage;
  // A missing argument gives an empty string here, which matches no shell and gets its own message
  // below.
  const QString shell = parsed->positional.value(0);
  // The match is exact, case included: Bash or /bin/bash is refused as unknown.
  const char* code = shell == QLatin1String("bash")   ? kBash
                     : shell == QLatin1String("zsh")  ? kZsh
                     : shell == QLatin1String("fish") ? kFish
                                                      : nullptr;
  if (!code) {
    PrintError(name, shell.isEmpty() ? QStringLiteral("missing shell (bash, zsh or fish)")
                                     : QStringLiteral("unknown shell '%1' (bash, zsh or fish)").arg(shell));
    return kExitUsage;
  }
  QString text = QString::fromUtf8(code);
  // The quotes come with the path, so the scripts write the marker bare; quotes around it there
  // would become part of the name. A path such as /opt/my tools/quorvil stays one word. Each place
  // the marker stands is replaced, in the picker's function and in the saving ones.
  text.replace(QStringLiteral("%PROGRAM%"), ShellQuoted(ProgramPath(), shell == QLatin1String("fish")));
  // A failed write becomes a failing exit status.
  return WriteOut(text.toUtf8()) ? 0 : kExitFailure;
}
