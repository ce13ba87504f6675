/*
 * Keeps what the placeholders of a snippet need between uses: values typed before, a switch that
 * turns filling off, and settings per placeholder name, in tables keyed by snippet id. Defaults
 * are not stored: a name without a row gets its settings worked out from the name again when read.
 * Writes of several statements run in one transaction and report an Outcome, while reads that fail
 * look like reads that found nothing. OfferedValues then merges remembered values, settings and
 * the placeholder's own text into one list, without touching the database.
 */
#include "store/placeholder_store.h"

// Matches the command text as a whole. An empty result means either that no snippet has this
// command or that the query failed; db.lastError is where the two differ.
std::optional<qint64> SnippetIdOf(SnippetDatabase& db, const QString& command) {
  Statement row = Query(db, QStringLiteral("SELECT id FROM commands WHERE command = ?1;"), {command});
  if (!row || !row.NextRow()) return std::nullopt;
  return row.ColumnInteger64(0);
}

namespace {

// The values a query of remembered values gives, in its order: at most a few per name.
QStringList RememberedValuesWhere(SnippetDatabase& db, const QString& sql, qint64 snippetId,
                                  const QString& name) {
  QStringList values;
  Statement rows = Query(db, sql, {snippetId, name, kRememberedValuesPerName});
  while (rows && rows.NextRow()) values << rows.ColumnText(0);
  return values;
}

}  // namespace

QStringList RememberedValues(SnippetDatabase& db, qint64 snippetId, const QString& name) {
  return RememberedValuesWhere(db, QStringLiteral(
      "SELECT value FROM placeholder_values WHERE snippet_id = ?1 AND name = ?2 "
      "ORDER BY used_at DESC, rowid DESC LIMIT ?3;"), snippetId, name);
}

// Saves the values of one run together: if one fails, none is kept. The placeholder settings are
// not consulted here, so leaving out secret values is up to the caller.
Outcome RememberValues(SnippetDatabase& db, qint64 snippetId,
                       const QHash<QString, QString>& values, qint64 usedAtMs) {
  const auto failed = [&db] {
    // The outcome is built before the ROLLBACK, because that is another statement on the same
    // connection and could replace the error being reported.
    const Outcome outcome = Outcome::Failure(
        QStringLiteral("Failed to remember the values: ") + LastErrorText(db), db.lastErrorCode);
    Execute(db, QStringLiteral("ROLLBACK;"));
    return outcome;
  };
  // IMMEDIATE takes the write lock at once, so a busy library fails here, before anything has
  // changed and with nothing to roll back.
  if (!Execute(db, QStringLiteral("BEGIN IMMEDIATE;")))
    return Outcome::Failure(QStringLiteral("Failed to remember the values: ") + LastErrorText(db),
                            db.lastErrorCode);
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    // A placeholder left blank adds no entry and leaves its older values alone.
    if (it.value().isEmpty()) continue;
    if (!Execute(db, QStringLiteral("INSERT OR REPLACE INTO placeholder_values (snippet_id, "
                                    "name, value, used_at) VALUES (?1, ?2, ?3, ?4);"),
                 {snippetId, it.key(), it.value(), usedAtMs}) ||
        !Execute(db, QStringLiteral(
            "DELETE FROM placeholder_values WHERE snippet_id = ?1 AND name = ?2 AND value NOT IN "
            "(SELECT value FROM placeholder_values WHERE snippet_id = ?1 AND name = ?2 "
            "ORDER BY used_at DESC, rowid DESC LIMIT ?3);"),
            {snippetId, it.key(), kRememberedValuesPerName})) {
      return failed();
    }
  }
  if (!Execute(db, QStringLiteral("COMMIT;"))) return failed();
  return Outcome::Success();
}

Outcome ForgetRememberedValues(SnippetDatabase& db, qint64 snippetId) {
  if (!Execute(db, QStringLiteral("DELETE FROM placeholder_values WHERE snippet_id = ?1;"),
               {snippetId})) {
    return Outcome::Failure(QStringLiteral("Failed to forget the values: ") + LastErrorText(db),
                            db.lastErrorCode);
  }
  return Outcome::Success();
}

// A row means filling is off, so a snippet without one fills its placeholders, and so does one
// whose row cannot be read.
bool FillsPlaceholders(SnippetDatabase& db, qint64 snippetId) {
  Statement row = Query(db, QStringLiteral("SELECT 1 FROM placeholders_off WHERE snippet_id = ?1;"),
                        {snippetId});
  return !(row && row.NextRow());
}

Outcome SetFillsPlaceholders(SnippetDatabase& db, qint64 snippetId, bool fills) {
  // Both statements can be repeated: deleting a missing row and inserting one that is already
  // there each count as success.
  const QString sql = fills
      ? QStringLiteral("DELETE FROM placeholders_off WHERE snippet_id = ?1;")
      : QStringLiteral("INSERT OR IGNORE INTO placeholders_off (snippet_id) VALUES (?1);");
  if (!Execute(db, sql, {snippetId})) {
    return Outcome::Failure(QStringLiteral("Failed to save the placeholder switch: ") +
                                LastErrorText(db),
                            db.lastErrorCode);
  }
  return Outcome::Success();
}

PlaceholderSettings DefaultPlaceholderSettings(const QString& name) {
  PlaceholderSettings settings;
  settings.secret = IsSecretName(name);
  return settings;
}

// Holds just the names with a stored row; look names up through SettingsFor, which supplies the
// defaults for the others.
QHash<QString, PlaceholderSettings> PlaceholderSettingsOf(SnippetDatabase& db, qint64 snippetId) {
  QHash<QString, PlaceholderSettings> all;
  Statement rows = Query(db, QStringLiteral(
      "SELECT name, description, default_value, choices, choices_command, approved_command, "
      "remember, secret, literal FROM placeholder_settings WHERE snippet_id = ?1;"),
      {snippetId});
  while (rows && rows.NextRow()) {
    PlaceholderSettings settings;
    settings.description = rows.ColumnText(1);
    settings.defaultValue = rows.ColumnText(2);
    // Choices are stored one to a line. Skipping empty parts makes an empty column an empty list
    // instead of a list with one empty choice.
    settings.choices = rows.ColumnText(3).split(u'\n', Qt::SkipEmptyParts);
    settings.choicesCommand = rows.ColumnText(4);
    settings.approvedCommand = rows.ColumnText(5);
    settings.remember = rows.ColumnInteger(6) != 0;
    settings.secret = rows.ColumnInteger(7) != 0;
    settings.quoting = rows.ColumnInteger(8) != 0 ? ValueQuoting::Literal : ValueQuoting::Automatic;
    all.insert(rows.ColumnText(0), settings);
  }
  return all;
}

PlaceholderSettings SettingsFor(const QHash<QString, PlaceholderSettings>& all,
                                const QString& name) {
  const auto found = all.constFind(name);
  return found != all.cend() ? *found : DefaultPlaceholderSettings(name);
}

// Replaces the whole set: a name missing from `settings` loses its row. It opens no transaction,
// so the caller must hold one, or a failed insert would leave the old rows deleted and the new
// ones incomplete.
bool WritePlaceholderSettings(SnippetDatabase& db, qint64 snippetId,
                              const QHash<QString, PlaceholderSettings>& settings) {
  if (!Execute(db, QStringLiteral("DELETE FROM placeholder_settings WHERE snippet_id = ?1;"),
               {snippetId})) {
    return false;
  }
  for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
    // Settings equal to the default for their name need no row, as SettingsFor gives them back. A
    // name that counts as secret but has been set to not secret differs from its default, so it is
    // stored.
    if (*it == DefaultPlaceholderSettings(it.key())) continue;
    const PlaceholderSettings& s = *it;
    if (!Execute(db, QStringLiteral(
            "INSERT INTO placeholder_settings (snippet_id, name, description, default_value, "
            "choices, choices_command, approved_command, remember, secret, literal) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10);"),
            {snippetId, it.key(), s.description, s.defaultValue, s.choices.join(u'\n'),
             s.choicesCommand, s.approvedCommand, s.remember ? 1 : 0, s.secret ? 1 : 0,
             s.quoting == ValueQuoting::Literal ? 1 : 0})) {
      return false;
    }
  }
  return true;
}

Outcome SavePlaceholderSettings(SnippetDatabase& db, qint64 snippetId,
                                const QHash<QString, PlaceholderSettings>& settings) {
  const auto failed = [&db] {
    const Outcome outcome = Outcome::Failure(
        QStringLiteral("Failed to save the placeholder settings: ") + LastErrorText(db),
        db.lastErrorCode);
    Execute(db, QStringLiteral("ROLLBACK;"));
    return outcome;
  };
  if (!Execute(db, QStringLiteral("BEGIN IMMEDIATE;")) ||
      !WritePlaceholderSettings(db, snippetId, settings) || !Execute(db, QStringLiteral("COMMIT;")))
    return failed();
  return Outcome::Success();
}

// Values used for the same name in other snippets. Grouping lists a shared value once, at its
// latest use: x used at 10 and 50 and y at 30 give x, then y.
QStringList RememberedValuesElsewhere(SnippetDatabase& db, qint64 snippetId, const QString& name) {
  // A secret of another snippet was never kept, so nothing here was typed as one.
  return RememberedValuesWhere(db, QStringLiteral(
      "SELECT value FROM placeholder_values WHERE snippet_id <> ?1 AND name = ?2 "
      "GROUP BY value ORDER BY MAX(used_at) DESC LIMIT ?3;"), snippetId, name);
}

// A default in the settings wins over the one written in the command; an empty one there counts as
// not set.
QString DefaultValueOf(const Placeholder& placeholder, const PlaceholderSettings& settings) {
  return settings.defaultValue.isEmpty() ? placeholder.defaultValue : settings.defaultValue;
}

QStringList OfferedValues(const Placeholder& placeholder, const PlaceholderSettings& settings,
                          const QStringList& remembered, const QStringList& commandChoices) {
  QStringList offered;
  // The first offer of a value fixes its place. With b remembered, a as the default and a, b, c as
  // choices, the list is b, a, c.
  const auto offer = [&offered](const QString& value) {
    if (!offered.contains(value)) offered << value;
  };
  if (settings.remember && !settings.secret)
    for (const QString& value : remembered) offer(value);
  if (!settings.defaultValue.isEmpty()) offer(settings.defaultValue);
  // Tests hasDefault rather than the text, so a default that is written but empty is still
  // offered.
  if (placeholder.hasDefault) offer(placeholder.defaultValue);
  for (const QString& choice : placeholder.choices) offer(choice);
  for (const QString& choice : settings.choices) offer(choice);
  for (const QString& choice : commandChoices) offer(choice);
  return offered;
}
