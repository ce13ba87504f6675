// quorvil add --from-shell -- TEXT: the shell's save key hands over the command just run (or
// several, as lines of one snippet). Nothing is run: the text is kept as the shell's history
// holds it. A secret in it is pointed out before it reaches the library, a command the
// library holds already is named rather than added twice, and the description and category
// are asked for at the terminal with the editor's rules.
#include <QScopeGuard>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/secrets.h"
#include "cli/support.h"
#include "cli/visible_text.h"
#include "cli/window_link.h"
#include "store/import_formats.h"
#include "store/result_list.h"
#include "store/snippets.h"

namespace {

const QString kName = QStringLiteral("add");

// The line editor's settings of the terminal, given back however the questions end.
int g_terminalFd = -1;
termios g_editorSettings;

void RestoreTerminal() {
  if (g_terminalFd >= 0) ::tcsetattr(g_terminalFd, TCSAFLUSH, &g_editorSettings);
}

extern "C" void RestoreTerminalAndEnd(int signal) {
  RestoreTerminal();
  ::_exit(128 + signal);
}

// The terminal the questions are asked on, as the shell's key gives it on stdin. A key
// binding runs while the shell's line editor holds the terminal in its raw mode (no echo,
// Return read as a carriage return): the questions are asked with lines and echo as at a
// prompt, and the editor's mode comes back afterwards, Ctrl-C included.
class Terminal {
 public:
  Terminal() : file_(::isatty(STDIN_FILENO) ? std::fopen("/dev/tty", "r+") : nullptr) {
    if (!file_ || ::tcgetattr(::fileno(file_), &g_editorSettings) != 0) return;
    g_terminalFd = ::fileno(file_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, RestoreTerminalAndEnd);
    termios lines = g_editorSettings;
    lines.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG;
    lines.c_iflag |= ICRNL;
    lines.c_iflag &= tcflag_t(~INLCR & ~IGNCR);
    lines.c_oflag |= OPOST | ONLCR;
    ::tcsetattr(g_terminalFd, TCSAFLUSH, &lines);
  }
  ~Terminal() {
    RestoreTerminal();
    g_terminalFd = -1;
    if (file_) std::fclose(file_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  explicit operator bool() const { return file_ != nullptr; }

  void Say(const QByteArray& text) {
    std::fwrite(text.constData(), 1, std::size_t(text.size()), file_);
    std::fflush(file_);
  }
  // One answer without its line end; nothing once the terminal is closed (Ctrl-D).
  std::optional<QString> Ask(const QString& question) {
    Say(question.toUtf8());
    char* line = nullptr;
    std::size_t capacity = 0;
    const ssize_t read = ::getline(&line, &capacity, file_);
    const QByteArray answer = read < 0 ? QByteArray() : QByteArray(line, read);
    std::free(line);
    if (read < 0) {
      Say("\n");
      return std::nullopt;
    }
    QString text = QString::fromUtf8(answer);
    while (text.endsWith(u'\n') || text.endsWith(u'\r')) text.chop(1);
    return text;
  }

 private:
  std::FILE* file_;
};

// The command as the terminal should show it: each line indented, anything the terminal
// would act on shown as an escape.
QByteArray Shown(const QString& command) {
  QByteArray out;
  for (const QString& line : command.split(u'\n')) {
    out += "    ";
    AppendVisible(out, line.toUtf8());
    out += '\n';
  }
  return out;
}

QString FirstLine(const QString& command) {
  const qsizetype end = command.indexOf(u'\n');
  return end < 0 ? command : command.left(end) + QStringLiteral(" …");
}

// Says which snippet holds the command already, with its ID for `quorvil fill`.
int AlreadyKept(const Snippet& kept) {
  QByteArray line = QStringLiteral("quorvil add: already in the library as ID %1: ").arg(kept.id).toUtf8();
  AppendVisible(line, FirstLine(kept.command).toUtf8());
  if (!kept.description.isEmpty()) {
    line += " (";
    AppendVisible(line, kept.description.toUtf8());
    line += ')';
  }
  line += '\n';
  std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
  return 0;
}

enum class SecretChoice { Keep, Replace, Cancel };

SecretChoice AskAboutSecrets(Terminal& terminal, const QString& command,
                             const std::vector<FoundSecret>& secrets) {
  // The secret itself is not written out again: the command is shown as it would be kept.
  QString said = QStringLiteral("Save this command to Quorvil (secrets hidden):\n");
  terminal.Say(said.toUtf8() + Shown(ReplaceSecrets(command, secrets)));
  said = QStringLiteral("It holds what looks like a secret:\n");
  for (const FoundSecret& secret : secrets)
    said += QStringLiteral("  %1, to be asked for as <%2>\n").arg(secret.kind, secret.placeholder);
  terminal.Say(said.toUtf8());
  for (;;) {
    const auto answer = terminal.Ask(
        QStringLiteral("Replace with placeholders (r), save as it is (s), or cancel (c)? [r] "));
    if (!answer) return SecretChoice::Cancel;
    const QString word = TrimSpaces(*answer).toLower();
    if (word.isEmpty() || word == u'r') return SecretChoice::Replace;
    if (word == u's') return SecretChoice::Keep;
    if (word == u'c') return SecretChoice::Cancel;
  }
}

// The editor's rules: a description of at most 70 characters (optional), one of its
// categories, the first unless another is chosen.
std::optional<Snippet> AskDescriptionAndCategory(Terminal& terminal, const QString& command) {
  Snippet snippet;
  snippet.command = command;
  for (;;) {
    const auto answer = terminal.Ask(
        QStringLiteral("Description (optional, up to %1 characters): ").arg(kDescriptionCapacity));
    if (!answer) return std::nullopt;
    snippet.description = TrimSpaces(*answer);
    if (snippet.description.size() <= kDescriptionCapacity) break;
    terminal.Say((TooLongText(QStringLiteral("description"), snippet.description.size(),
                              kDescriptionCapacity) +
                  u'\n')
                     .toUtf8());
  }
  const QStringList& categories = SnippetCategories();
  QString menu;
  for (qsizetype i = 0; i < categories.size(); ++i)
    menu += QStringLiteral("  %1 %2").arg(i + 1).arg(categories[i]);
  terminal.Say(menu.toUtf8() + '\n');
  for (;;) {
    const auto answer =
        terminal.Ask(QStringLiteral("Category (number or name) [%1]: ").arg(categories.first()));
    if (!answer) return std::nullopt;
    const QString choice = TrimSpaces(*answer);
    if (choice.isEmpty()) {
      snippet.category = categories.first();
      return snippet;
    }
    bool isNumber = false;
    const int number = choice.toInt(&isNumber);
    if (isNumber && number >= 1 && number <= categories.size()) {
      snippet.category = categories[number - 1];
      return snippet;
    }
    for (const QString& category : categories) {
      if (category.compare(choice, Qt::CaseInsensitive) == 0) {
        snippet.category = category;
        return snippet;
      }
    }
    terminal.Say(QStringLiteral("No such category: give its number (1 to %1) or its name.\n")
                     .arg(categories.size())
                     .toUtf8());
  }
}

int DatabaseFailure(const SnippetDatabase& db) {
  PrintError(kName, DatabaseProblem(db.lastErrorCode, LastErrorText(db), LibraryFilePath(),
                                    db.busyTimeoutMs));
  return kExitFailure;
}

}  // namespace

int RunAddFromShell(const QStringList& arguments) {
  const auto parsed = ParseArguments(kName, arguments, {}, 1);
  if (!parsed) return kExitUsage;
  // The editor's reading of a command: leading spaces go (a space that kept it out of the
  // shell's history file is not part of it), everything else is kept byte for byte.
  QString command = TrimLeadingSpaces(parsed->positional.value(0));
  if (command.trimmed().isEmpty()) {
    PrintError(kName, QStringLiteral("nothing to save: the shell gave no previous command"));
    return kExitUsage;
  }

  SnippetDatabase db;
  const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
  if (!OpenLibraryFor(db, LibraryUse::Write, kName)) return kExitFailure;
  // A command kept already: its snippet, in the window when one is there to show it.
  const auto keptAlready = [](const Snippet& kept) {
    if (InDesktopSession() && HandDraftToWindow({true, kept.command})) {
      WriteOut(QStringLiteral("Already in the library as ID %1: opened in the Quorvil window.\n")
                   .arg(kept.id)
                   .toUtf8());
      return 0;
    }
    return AlreadyKept(kept);
  };
  if (const auto kept = FindSnippet(db, command)) return keptAlready(*kept);
  if (!LastErrorText(db).isEmpty()) return DatabaseFailure(db);

  Terminal terminal;
  const std::vector<FoundSecret> secrets = FindSecrets(command);
  if (!secrets.empty()) {
    // Decided at the terminal before the command goes anywhere, the window included.
    if (!terminal) {
      PrintError(kName, QStringLiteral("the command holds what looks like %1; run it from a "
                                       "terminal to choose what is kept")
                            .arg(secrets.front().kind));
      return kExitFailure;
    }
    switch (AskAboutSecrets(terminal, command, secrets)) {
      case SecretChoice::Cancel:
        terminal.Say("Nothing saved.\n");
        return kExitFailure;
      case SecretChoice::Keep: break;
      case SecretChoice::Replace:
        command = ReplaceSecrets(command, secrets);
        if (const auto kept = FindSnippet(db, command)) return keptAlready(*kept);
        break;
    }
  }
  // The window's editor, filled in, when a window is there; else the same questions here.
  if (InDesktopSession() && HandDraftToWindow({false, command})) {
    if (terminal) terminal.Say("Opened in the Quorvil window: add its description there.\n");
    return 0;
  }
  if (!terminal) {
    PrintError(kName, QStringLiteral("no terminal to ask for the description on: run it from a "
                                     "terminal, or use 'quorvil add COMMAND --description TEXT'"));
    return kExitFailure;
  }
  if (secrets.empty()) terminal.Say("Save this command to Quorvil:\n" + Shown(command));
  const auto snippet = AskDescriptionAndCategory(terminal, command);
  if (!snippet) {
    terminal.Say("Nothing saved.\n");
    return kExitFailure;
  }
  const Outcome outcome = InsertSnippet(db, *snippet);
  if (IsDuplicateCommand(outcome)) {
    // Saved by someone else while the questions were up.
    if (const auto kept = FindSnippet(db, command)) return AlreadyKept(*kept);
  }
  if (!outcome) return DatabaseFailure(db);
  const auto saved = FindSnippet(db, command);
  terminal.Say(saved ? QStringLiteral("Saved as ID %1.\n").arg(saved->id).toUtf8()
                     : QByteArray("Saved.\n"));
  return 0;
}
