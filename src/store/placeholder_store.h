#pragma once
// What the library keeps about placeholders, beside the snippets: the values a user gave
// them, offered first the next time (the ten most recent for each snippet and name, newest
// first), and the snippets whose `<...>` are to stay as they are written.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "store/database.h"
#include "store/outcome.h"
#include "store/placeholders.h"

constexpr int kRememberedValuesPerName = 10;

// The row id of the snippet whose command is `command`, or nothing.
std::optional<qint64> SnippetIdOf(SnippetDatabase& db, const QString& command);
// Newest first; empty when there are none or they cannot be read.
QStringList RememberedValues(SnippetDatabase& db, qint64 snippetId, const QString& name);
// Notes each value (name to value) as used at `usedAtMs`, keeping the newest ten per name.
// Empty values are not kept. One transaction: all or nothing.
Outcome RememberValues(SnippetDatabase& db, qint64 snippetId,
                       const QHash<QString, QString>& values, qint64 usedAtMs);
Outcome ForgetRememberedValues(SnippetDatabase& db, qint64 snippetId);

// What the user set for one placeholder of one snippet in the editor.
struct PlaceholderSettings {
  QString description;
  QString defaultValue;  // empty: the one the command gives, if any
  QStringList choices;   // offered after the command's own
  QString choicesCommand;   // its output lines are offered too, once approved
  QString approvedCommand;  // the exact text the user approved to run; runs only while equal
  bool remember = true;
  bool secret = false;  // masked while typed; never remembered, shown or written anywhere
  ValueQuoting quoting = ValueQuoting::Automatic;

  bool operator==(const PlaceholderSettings&) const = default;
  bool CommandApproved() const {
    return !choicesCommand.isEmpty() && choicesCommand == approvedCommand;
  }
};

// What a placeholder has when the user set nothing: remembered, quoted for its place, and
// secret when its name says so (`<password>`, `<api_token>`).
PlaceholderSettings DefaultPlaceholderSettings(const QString& name);
// The settings of each name of the snippet that has any; a name missing has the defaults.
QHash<QString, PlaceholderSettings> PlaceholderSettingsOf(SnippetDatabase& db, qint64 snippetId);
PlaceholderSettings SettingsFor(const QHash<QString, PlaceholderSettings>& all,
                                const QString& name);
// Replaces the snippet's settings with `settings` (names whose settings are the defaults
// are not kept). One transaction.
Outcome SavePlaceholderSettings(SnippetDatabase& db, qint64 snippetId,
                                const QHash<QString, PlaceholderSettings>& settings);
// The same inside a transaction the caller holds (an import); false at the first failure.
bool WritePlaceholderSettings(SnippetDatabase& db, qint64 snippetId,
                              const QHash<QString, PlaceholderSettings>& settings);

// The values given for `name` in the other snippets, newest first, the ten most recent:
// offered after the snippet's own where the user asked for that.
QStringList RememberedValuesElsewhere(SnippetDatabase& db, qint64 snippetId, const QString& name);

// What a placeholder's field offers, in order and each once: the remembered values (none for
// a secret or where remembering is off), the default, the command's choices, the choices
// set in the editor, then the lines its approved choices command printed.
QStringList OfferedValues(const Placeholder& placeholder, const PlaceholderSettings& settings,
                          const QStringList& remembered, const QStringList& commandChoices);
// The default a field starts with: the one set in the editor, else the command's.
QString DefaultValueOf(const Placeholder& placeholder, const PlaceholderSettings& settings);

// Whether copying the snippet asks for its placeholders' values: yes unless the user
// switched it off (`echo "<b>bold</b>"` is markup, not a placeholder). Yes when unreadable.
bool FillsPlaceholders(SnippetDatabase& db, qint64 snippetId);
Outcome SetFillsPlaceholders(SnippetDatabase& db, qint64 snippetId, bool fills);

