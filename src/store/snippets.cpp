#include "store/snippets.h"

#include <QVarLengthArray>
#include <algorithm>
#include <sqlite3.h>

#include "store/fixed_text.h"
#include "store/usage.h"

namespace {

Outcome Failed(const SnippetDatabase& db, const QString& prefix) {
  return Outcome::Failure(prefix + LastErrorText(db), db.lastErrorCode);
}

// A write that went in, with the caveat of an unsynced folder when there is one.
Outcome Saved(SnippetDatabase& db) {
  Outcome outcome;
  outcome.warning = TakeUnsyncedFolderWarning(db);
  return outcome;
}

}  // namespace

bool IsDuplicateCommand(const Outcome& outcome) {
  return !outcome.ok && outcome.code == SQLITE_CONSTRAINT_UNIQUE;
}

std::optional<int> CountPinned(SnippetDatabase& db, bool waitForLocks) {
  if (!waitForLocks && db.connection) sqlite3_busy_timeout(db.connection, 0);
  std::optional<int> pinned;
  {
    Statement count = Query(db, QStringLiteral("SELECT COUNT(*) FROM commands WHERE favorite = 1"));
    if (count && count.NextRow()) pinned = count.ColumnInteger(0);
  }
  if (!waitForLocks && db.connection) sqlite3_busy_timeout(db.connection, db.busyTimeoutMs);
  return pinned;
}

std::optional<Snippet> FindSnippet(SnippetDatabase& db, const QString& command) {
  Statement row = Query(db, SnippetRowsQuery(" WHERE command = ?1"), {command});
  if (!row || !row.NextRow()) return std::nullopt;
  return ToSnippet(ReadSnippetRow(row));
}

Outcome InsertSnippet(SnippetDatabase& db, const Snippet& s) {
  if (!Execute(db,
               QStringLiteral("INSERT INTO commands (command, description, category, notes, "
                              "modification_date, favorite) VALUES (?1, ?2, ?3, ?4, "
                              "CURRENT_TIMESTAMP, ?5)"),
               {s.command, s.description, s.category, s.notes, s.favorite})) {
    return Failed(db, QStringLiteral("Failed to save snippet: "));
  }
  return Saved(db);
}

Outcome UpdateSnippet(SnippetDatabase& db, const QString& key, const Snippet& s, bool* matched) {
  if (matched) *matched = false;
  if (!Execute(db,
               QStringLiteral("UPDATE commands SET command=?1, description=?2, category=?3, "
                              "notes=?4, favorite=?5, modification_date=CURRENT_TIMESTAMP "
                              "WHERE command=?6"),
               {s.command, s.description, s.category, s.notes, s.favorite, key})) {
    return Failed(db, QStringLiteral("Failed to save snippet: "));
  }
  if (matched) *matched = ChangedRows(db) > 0;
  return Saved(db);
}

EditCheck CheckEdit(SnippetDatabase& db, const Snippet& stored, const Snippet& edited) {
  const struct {
    const QString* text;
    const QString* storedText;
    qsizetype capacity;
    const char* field;
  } capped[] = {{&edited.description, &stored.description, kDescriptionCapacity, "description"},
                {&edited.notes, &stored.notes, kNotesCapacity, "notes"}};
  for (const auto& field : capped) {
    if (field.text->size() > field.capacity && TrimSpaces(*field.storedText) != *field.text) {
      return {EditCheck::TooLong,
              QStringLiteral("Snippet Too Long: ") +
                  TooLongText(QLatin1String(field.field), field.text->size(), field.capacity)};
    }
  }
  if (edited.favorite == 1 && stored.favorite != 1) {
    const std::optional<int> pinned = CountPinned(db);
    if (!pinned) return {EditCheck::Unreadable, LastErrorText(db)};
    if (*pinned >= kPinLimit) {
      return {EditCheck::PinLimit,
              QStringLiteral("5 snippets are pinned, the most there can be: unpin one to pin "
                             "this one")};
    }
  }
  return {};
}

Outcome DeleteSnippetRow(SnippetDatabase& db, const QString& command) {
  if (!Execute(db, QStringLiteral("DELETE FROM commands WHERE command = ?1"), {command}))
    return Failed(db, QStringLiteral("Failed to delete snippet: "));
  const Outcome deleted = Saved(db);
  // Its remembered values go with it; left behind they would be read for no snippet.
  Execute(db, QStringLiteral("DELETE FROM placeholder_values WHERE snippet_id NOT IN "
                             "(SELECT id FROM commands); DELETE FROM placeholders_off WHERE "
                             "snippet_id NOT IN (SELECT id FROM commands); DELETE FROM "
                             "snippet_usage WHERE snippet_id NOT IN (SELECT id FROM commands); DELETE FROM "
                             "placeholder_settings WHERE snippet_id NOT IN (SELECT id FROM commands);"));
  return deleted;
}

DeleteAllOutcome DeleteAllRows(SnippetDatabase& db) {
  DeleteAllOutcome outcome;
  // Everything: the values typed into placeholders too, which may be host names or tokens.
  if (!Execute(db, QStringLiteral("DELETE FROM commands; DELETE FROM placeholder_values; "
                                  "DELETE FROM placeholders_off; DELETE FROM snippet_usage; "
                                  "DELETE FROM placeholder_settings;"))) {
    outcome.rows = Failed(db, QStringLiteral("Failed to delete records: "));
    return outcome;
  }
  // Gives the freed pages back to the file system.
  if (!Execute(db, QStringLiteral("VACUUM;"))) {
    outcome.vacuum = Failed(db, QStringLiteral("Failed to vacuum database: "));
    outcome.vacuum.error += QStringLiteral("\n");
  }
  return outcome;
}

std::optional<ResultEntries> LoadSearchResults(SnippetDatabase& db, const QString& searchText,
                                               const ResultEntries& previous,
                                               std::size_t expectedRows, Outcome* outcome) {
  if (outcome) *outcome = Outcome::Success();
  // The search text is bound, not spliced into the SQL; LIKE still treats % and _ as
  // wildcards and ignores the case of ASCII letters, as a quoted literal would.
  Statement rows = Query(db, WindowSearchQuery(), {searchText});
  if (!rows) {
    if (outcome) *outcome = Failed(db, QString());
    return std::nullopt;
  }
  // Rows are gathered aside: a read that fails part way (a locked or damaged file) must not
  // give a partial or empty library.
  ResultEntries found;
  found.Reserve(std::max(previous.size(), expectedRows), previous.TextUnits());
  // Rows mostly share a handful of categories: hold each one once, recognised by its
  // stored bytes before any text is made for it.
  struct KnownCategory {
    QByteArray stored;
    QString text;
  };
  QVarLengthArray<KnownCategory, 8> categories;
  // A refresh after a save or a delete returns nearly the rows the list holds already, in
  // the same order. Texts that are byte for byte what the list holds are shared with it
  // rather than made again: no allocation per text now, and almost nothing to release
  // when the previous list goes.
  std::size_t expected = 0;  // the previous entry the next row most likely repeats
  bool alike = false;  // the row's texts are all those of the previous entry it repeats
  const auto text = [&](const ResultEntry* same, QString ResultEntry::*field,
                        QByteArrayView stored) {
    if (same && SameAsUtf8(same->*field, stored)) return same->*field;
    alike = false;
    return QString::fromUtf8(stored);
  };
  // Where the previous list was sketched for the match, so is this one as it is read: the
  // sketch of a repeated row is copied, and only new and edited rows are sketched afresh.
  const bool sketchAlong = !previous.empty() && previous.MatchingPrepared();
  std::vector<qint64> rowIds;  // for the usage, read once the rows are in
  rowIds.reserve(std::max(previous.size(), expectedRows));
  while (rows.NextRow()) {
    const SnippetRowView row = ReadSnippetRow(rows);
    ResultEntry entry;
    entry.id = std::int16_t(row.id);
    // The row expected, or the one after it when a row was deleted in between; a row
    // matching neither (a new or edited one) is made afresh and the expectation stays.
    const QByteArrayView command = row.command;
    const ResultEntry* same = nullptr;
    for (std::size_t k = expected; k < expected + 2 && k < previous.size(); ++k) {
      if (previous[k].id == entry.id && SameAsUtf8(previous[k].command, command)) {
        same = &previous[k];
        expected = k + 1;
        break;
      }
    }
    const QByteArrayView stored = row.category;
    const auto seen = std::find_if(categories.cbegin(), categories.cend(),
                                   [&](const KnownCategory& c) { return c.stored == stored; });
    QString category;
    if (seen != categories.cend()) {
      category = seen->text;
    } else {
      category = QString::fromUtf8(stored);
      if (categories.size() < categories.capacity())
        categories.append({stored.toByteArray(), category});
    }
    alike = same != nullptr;
    SetEntryTexts(entry, same ? same->command : QString::fromUtf8(command),
                  text(same, &ResultEntry::description, row.description), std::move(category),
                  text(same, &ResultEntry::notes, row.notes));
    entry.favorite = std::uint8_t(row.favorite);
    rowIds.push_back(row.id);
    if (alike) {
      found.AppendAlike(std::move(entry), previous, std::size_t(same - &previous[0]));
    } else {
      found.Append(std::move(entry));
      if (sketchAlong) found.PrepareMatching();
    }
  }
  if (!LastErrorText(db).isEmpty()) {
    if (outcome) *outcome = Failed(db, QString());
    return std::nullopt;
  }
  // Usage only orders the list, when the user asks for such an order: a library that will
  // not give it (nobody has used a snippet yet, or the read fails) is listed all the same.
  if (const auto usage = ReadUsage(db); usage && !usage->isEmpty()) {
    for (std::size_t i = 0; i < rowIds.size(); ++i)
      if (const auto it = usage->constFind(rowIds[i]); it != usage->constEnd())
        found.SetUsage(i, it->rank);
  }
  return found;
}
