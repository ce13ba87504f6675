#include "store/placeholder_store.h"

std::optional<qint64> SnippetIdOf(SnippetDatabase& db, const QString& command) {
  Statement row = Query(db, QStringLiteral("SELECT id FROM commands WHERE command = ?1;"), {command});
  if (!row || !row.NextRow()) return std::nullopt;
  return row.ColumnInteger64(0);
}

QStringList RememberedValues(SnippetDatabase& db, qint64 snippetId, const QString& name) {
  QStringList values;
  Statement rows = Query(db, QStringLiteral(
      "SELECT value FROM placeholder_values WHERE snippet_id = ?1 AND name = ?2 "
      "ORDER BY used_at DESC, rowid DESC LIMIT ?3;"),
      {snippetId, name, kRememberedValuesPerName});
  while (rows && rows.NextRow()) values << rows.ColumnText(0);
  return values;
}

Outcome RememberValues(SnippetDatabase& db, qint64 snippetId,
                       const QHash<QString, QString>& values, qint64 usedAtMs) {
  const auto failed = [&db] {
    const Outcome outcome = Outcome::Failure(
        QStringLiteral("Failed to remember the values: ") + LastErrorText(db), db.lastErrorCode);
    Execute(db, QStringLiteral("ROLLBACK;"));
    return outcome;
  };
  if (!Execute(db, QStringLiteral("BEGIN IMMEDIATE;")))
    return Outcome::Failure(QStringLiteral("Failed to remember the values: ") + LastErrorText(db),
                            db.lastErrorCode);
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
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

bool FillsPlaceholders(SnippetDatabase& db, qint64 snippetId) {
  Statement row = Query(db, QStringLiteral("SELECT 1 FROM placeholders_off WHERE snippet_id = ?1;"),
                        {snippetId});
  return !(row && row.NextRow());
}

Outcome SetFillsPlaceholders(SnippetDatabase& db, qint64 snippetId, bool fills) {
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

void RememberingAside::Start(const QString& libraryPath, qint64 snippetId,
                             QHash<QString, QString> values, qint64 usedAtMs) {
  Finish();
  thread_ = std::thread([libraryPath, snippetId, values = std::move(values), usedAtMs] {
    SnippetDatabase db;
    db.busyTimeoutMs = 2000;
    if (Open(db, libraryPath)) RememberValues(db, snippetId, values, usedAtMs);
    Close(db);
  });
}

void RememberingAside::Finish() {
  if (thread_.joinable()) thread_.join();
}
