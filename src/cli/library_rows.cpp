#include "cli/library_rows.h"

#include <unordered_map>

#include "store/csv.h"
#include "store/fixed_text.h"
#include "store/library.h"

namespace {

// The window's search field holds at most this many characters.
constexpr qsizetype kSearchFieldLimit = 70;

}  // namespace

// The window's own search, run with an empty text: every snippet, in its order. The
// search text the user typed then narrows it in memory, as the window does.
Statement QueryLibraryRows(SnippetDatabase& db) {
  return Query(db, WindowSearchQuery(), {QString()});
}

void AppendLibraryRow(LibraryRows& library, const Statement& rows, bool keepEveryField) {
  const SnippetRowView stored = ReadSnippetRow(rows);
  StoredRow& row = library.rows.emplace_back();
  row.id = stored.id;
  row.command = stored.command.toByteArray();
  row.favorite = stored.favorite;
  if (keepEveryField) {
    row.description = stored.description.toByteArray();
    row.category = stored.category.toByteArray();
    row.modificationDate = stored.modificationDate.toByteArray();
    row.notes = stored.notes.toByteArray();
  }
  ResultEntry entry;
  entry.id = std::int16_t(row.id);
  SetEntryTexts(entry, QString::fromUtf8(row.command), QString::fromUtf8(stored.description),
                QString::fromUtf8(stored.category), QString::fromUtf8(stored.notes));
  entry.favorite = std::uint8_t(row.favorite);
  if (!library.usage.isEmpty()) entry.usage = library.usage.value(row.id).rank;
  library.entries.Append(std::move(entry));
}

std::optional<LibraryRows> LoadLibraryRows(SnippetDatabase& db, bool keepEveryField) {
  Statement rows = QueryLibraryRows(db);
  return LoadLibraryRows(db, rows, keepEveryField);
}

std::optional<LibraryRows> LoadLibraryRows(SnippetDatabase& db, Statement& rows,
                                           bool keepEveryField) {
  LibraryRows library;
  if (rows) {
    auto usage = ReadUsage(db);
    if (!usage) return std::nullopt;
    library.usage = std::move(*usage);
  }
  while (rows && rows.NextRow()) AppendLibraryRow(library, rows, keepEveryField);
  if (!rows || !LastErrorText(db).isEmpty()) return std::nullopt;
  return library;
}

std::optional<LibraryRows> LoadFirstLibraryRows(SnippetDatabase& db, std::size_t count) {
  std::vector<qint64> ids;
  LibraryRows library;
  {
    auto usage = ReadUsage(db);
    if (!usage) return std::nullopt;
    library.usage = std::move(*usage);
  }
  {
    // The ids alone, in the picker's order with nothing typed.
    Statement order = Query(db, QStringLiteral("SELECT id FROM commands") +
                                    QLatin1String(HasUsageTable(db) ? kMostUsedOrder : kWindowOrder));
    while (order && ids.size() < count && order.NextRow()) ids.push_back(order.ColumnInteger64(0));
    if (!order || !LastErrorText(db).isEmpty()) return std::nullopt;
  }
  if (ids.empty()) return library;
  QString idList;  // numbers read from the file, written back as numbers
  for (const qint64 id : ids) idList += QString::number(id) + u',';
  idList.chop(1);
  Statement rows = Query(db, SnippetRowsQuery(" WHERE id IN (%1)").arg(idList));
  LibraryRows byId;
  byId.usage = library.usage;
  while (rows && rows.NextRow()) AppendLibraryRow(byId, rows, false);
  if (!rows || !LastErrorText(db).isEmpty()) return std::nullopt;
  std::unordered_map<qint64, std::size_t> position;
  for (std::size_t i = 0; i < byId.rows.size(); ++i) position.emplace(byId.rows[i].id, i);
  // Back into the sorted order; a row deleted in between is left out.
  for (const qint64 id : ids) {
    const auto found = position.find(id);
    if (found == position.end()) continue;
    library.rows.push_back(std::move(byId.rows[found->second]));
    library.entries.Append(byId.entries[found->second]);  // shared texts: no deep copy
  }
  return library;
}

MatchFilter WindowFilter(const QString& searchText, const QString& category) {
  return MakeMatchFilter(CutToCapacity(TrimSpaces(searchText), kSearchFieldLimit),
                         category.isEmpty() ? QStringLiteral("all") : category);
}

QByteArray AsWritten(const QByteArray& stored) {
  QByteArray scratch;
  const QByteArrayView written = StoredTextAsWritten(stored, scratch);
  return written.data() == stored.constData() ? stored : written.toByteArray();
}
