// quorvil init bash|zsh|fish: the code a user evaluates in their shell's rc file. It binds
// a key to the picker and puts the chosen command into the line being edited; it never
// runs anything. The word before the cursor starts the search and gives way to the choice.
#include "cli/commands.h"
#include "cli/support.h"
#include "os/process.h"

namespace {

// The program as it was started here, so the binding works also when it is not on PATH.
QString ProgramPath() {
  const QString self = ThisProgramPath();
  return self.isEmpty() ? QStringLiteral("quorvil") : self;
}

// A path as one single-quoted word of bash, zsh or fish.
QString ShellQuoted(const QString& text, bool fish) {
  QString quoted = text;
  if (fish) {
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
  } else {
    quoted.replace(u'\'', QStringLiteral("'\\''"));
  }
  return u'\'' + quoted + u'\'';
}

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
)";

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
)";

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
)";

}  // namespace

int RunInit(const QStringList& arguments) {
  const QString name = QStringLiteral("init");
  const auto parsed = ParseArguments(name, arguments, {}, 1);
  if (!parsed) return kExitUsage;
  const QString shell = parsed->positional.value(0);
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
  text.replace(QStringLiteral("%PROGRAM%"), ShellQuoted(ProgramPath(), shell == QLatin1String("fish")));
  return WriteOut(text.toUtf8()) ? 0 : kExitFailure;
}
