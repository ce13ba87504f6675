// quorvil fill ID|TEXT [--var NAME=VALUE]...: the command with its placeholders filled in,
// for scripts and for shells that call it themselves. Values come from --var, else from the
// user at the terminal, else from the placeholder's default.
#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/fill_command.h"
#include "cli/support.h"
#include "store/placeholder_store.h"
#include "store/placeholders.h"

namespace {

const QString kName = QStringLiteral("fill");

struct Template {
  QString command;
  QHash<QString, PlaceholderSettings> settings;  // of the stored snippet it is, if any
};

// The command of the snippet with row id `text`, or `text` itself when it is no number; with
// the settings the editor gave its placeholders when it is a stored snippet.
std::optional<Template> TemplateOf(const QString& text) {
  bool isId = false;
  const qint64 id = text.toLongLong(&isId);
  SnippetDatabase db;
  const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
  if (!isId) {
    // A command typed out takes the settings of the snippet it is, when the library has it.
    Template given{text, {}};
    if (Open(db, LibraryFilePath(), OpenMode::ReadOnly))
      if (const std::optional<qint64> stored = SnippetIdOf(db, text))
        given.settings = PlaceholderSettingsOf(db, *stored);
    return given;
  }
  if (!OpenLibraryFor(db, LibraryUse::Read, kName)) return std::nullopt;
  Statement row = Query(db, QStringLiteral("SELECT command FROM commands WHERE id = ?1;"), {id});
  if (row && row.NextRow()) return Template{row.ColumnText(0), PlaceholderSettingsOf(db, id)};
  if (!row || !LastErrorText(db).isEmpty()) {
    PrintError(kName, DatabaseProblem(db.lastErrorCode, LastErrorText(db), LibraryFilePath(),
                                      db.busyTimeoutMs));
  } else {
    PrintError(kName, QStringLiteral("no snippet has the ID %1 (see 'quorvil list --json')").arg(id));
  }
  return std::nullopt;
}

// Asks for one value on the terminal: the default is taken when the answer is empty. Nothing
// when the terminal is closed (Ctrl-D).
std::optional<QString> AskAtTerminal(std::FILE* terminal, const Placeholder& placeholder,
                                    const PlaceholderSettings& settings) {
  QString prompt = placeholder.name;
  if (!settings.description.isEmpty()) prompt += " - " + settings.description;
  const QStringList choices = placeholder.choices + settings.choices;
  if (!choices.isEmpty() && !settings.secret) prompt += " (" + choices.join(u'/') + u')';
  const QString defaultValue = DefaultValueOf(placeholder, settings);
  if (!defaultValue.isEmpty() && !settings.secret) prompt += " [" + defaultValue + u']';
  const QByteArray asked = (prompt + QStringLiteral(": ")).toUtf8();
  std::fwrite(asked.constData(), 1, std::size_t(asked.size()), terminal);
  std::fflush(terminal);
  // A secret is not echoed as it is typed.
  termios echoing = {};
  const bool hide = settings.secret && ::tcgetattr(::fileno(terminal), &echoing) == 0;
  if (hide) {
    termios quiet = echoing;
    quiet.c_lflag &= tcflag_t(~ECHO);
    ::tcsetattr(::fileno(terminal), TCSAFLUSH, &quiet);
  }
  char* line = nullptr;
  std::size_t capacity = 0;
  const ssize_t read = ::getline(&line, &capacity, terminal);
  if (hide) {
    ::tcsetattr(::fileno(terminal), TCSAFLUSH, &echoing);
    std::fputc('\n', terminal);
  }
  const QByteArray answer = read < 0 ? QByteArray() : QByteArray(line, read);
  std::free(line);
  if (read < 0) return std::nullopt;
  QString value = QString::fromUtf8(answer);
  if (value.endsWith(u'\n')) value.chop(1);
  return value.isEmpty() ? defaultValue : value;
}

}  // namespace

std::optional<QHash<QString, QString>> TakeVarOptions(const QString& subcommand,
                                                      QStringList& arguments) {
  QHash<QString, QString> values;
  QStringList rest;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QLatin1String("--")) {
      rest << arguments.mid(i);
      break;
    }
    QString pair;
    if (argument == QLatin1String("--var")) {
      if (i + 1 >= arguments.size()) {
        PrintError(subcommand, QStringLiteral("--var needs NAME=VALUE"));
        return std::nullopt;
      }
      pair = arguments[++i];
    } else if (argument.startsWith(QLatin1String("--var="))) {
      pair = argument.mid(6);
    } else {
      rest << argument;
      continue;
    }
    const qsizetype equals = pair.indexOf(u'=');
    if (equals <= 0) {
      PrintError(subcommand, QStringLiteral("--var needs NAME=VALUE, not '%1'").arg(pair));
      return std::nullopt;
    }
    values.insert(pair.left(equals), pair.mid(equals + 1));
  }
  arguments = rest;
  return values;
}

int RunFill(const QStringList& givenArguments) {
  QStringList arguments = givenArguments;
  const auto given = TakeVarOptions(kName, arguments);
  if (!given) return kExitUsage;
  const auto parsed = ParseArguments(kName, arguments, {}, 1);
  if (!parsed) return kExitUsage;
  if (parsed->positional.isEmpty()) {
    PrintError(kName, QStringLiteral("give a snippet's ID or a command"));
    return kExitUsage;
  }
  const auto command = TemplateOf(parsed->positional[0]);
  if (!command) return kExitFailure;

  const std::vector<Placeholder> placeholders =
      DistinctPlaceholders(FindPlaceholders(command->command));
  for (auto it = given->cbegin(); it != given->cend(); ++it) {
    const bool known = std::any_of(placeholders.begin(), placeholders.end(),
                                   [&it](const Placeholder& p) { return p.name == it.key(); });
    if (!known) {
      PrintError(kName, QStringLiteral("the command has no placeholder <%1>").arg(it.key()));
      return kExitUsage;
    }
  }
  // The terminal is asked for what --var left out; without one a default stands in, and a
  // placeholder with neither is an error that names it.
  std::FILE* terminal = ::isatty(STDIN_FILENO) ? std::fopen("/dev/tty", "r+") : nullptr;
  const auto closeTerminal = qScopeGuard([terminal] {
    if (terminal) std::fclose(terminal);
  });
  QHash<QString, PlaceholderValue> values;
  for (const Placeholder& placeholder : placeholders) {
    const PlaceholderSettings settings = SettingsFor(command->settings, placeholder.name);
    const QString defaultValue = DefaultValueOf(placeholder, settings);
    if (given->contains(placeholder.name)) {
      values.insert(placeholder.name, {given->value(placeholder.name), settings.quoting});
    } else if (terminal) {
      const auto answer = AskAtTerminal(terminal, placeholder, settings);
      if (!answer) return kExitFailure;
      values.insert(placeholder.name, {*answer, settings.quoting});
    } else if (placeholder.hasDefault || !defaultValue.isEmpty()) {
      values.insert(placeholder.name, {defaultValue, settings.quoting});
    } else {
      PrintError(kName, QStringLiteral("no value for <%1>: give it with --var %1=VALUE")
                            .arg(placeholder.name));
      return kExitFailure;
    }
  }
  return WriteOut(FillPlaceholders(command->command, values).toUtf8() + '\n') ? 0 : kExitFailure;
}
