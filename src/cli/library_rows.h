#pragma once
// The library as the window lists it, read once for the command line: the entries the match
// rule works on, and beside each the row's stored bytes, which is what gets printed.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "store/database.h"
#include "store/result_list.h"
#include "store/snippet_row.h"
#include "store/usage.h"

struct StoredRow {
  qint64 id = 0;
  QByteArray command;
  // Kept only when asked for (every field is printed): the entries hold these cut to the
  // window's capacities.
  QByteArray description, category, modificationDate, notes;
  int favorite = 0;
};

struct LibraryRows {
  ResultEntries entries;        // cut to the window's capacities, as the window matches them
  std::vector<StoredRow> rows;  // rows[i] is entries[i] as stored
  // Every used snippet's usage by row id, read before the rows: each entry appended takes
  // its key from here.
  QHash<qint64, SnippetUsage> usage;
};

// Reads every snippet in the window's order (pinned first, newest first), with its usage. Nothing, with the
// reason as the connection's last error, when the read fails part way.
std::optional<LibraryRows> LoadLibraryRows(SnippetDatabase& db, bool keepEveryField = false);
// The same from `rows`, a QueryLibraryRows the caller has prepared already.
std::optional<LibraryRows> LoadLibraryRows(SnippetDatabase& db, Statement& rows,
                                           bool keepEveryField);

// The first `count` snippets in the picker's order with nothing typed (pinned first, then
// most used, then newest), without carrying every row through SQLite's sort: the ids are
// sorted alone, then only those rows are read. SQLite's sort keeps rows of equal keys in the
// order it scanned them, so the order is the one the whole list is ranked in later.
std::optional<LibraryRows> LoadFirstLibraryRows(SnippetDatabase& db, std::size_t count);

// Appends the row `rows` stands on, a row of QueryLibraryRows.
void AppendLibraryRow(LibraryRows& library, const Statement& rows, bool keepEveryField);

// The picker's order with nothing typed, for a query of the commands table: pinned first,
// then most used, then newest. A snippet never used has no usage row; its key reads as NULL,
// which sorts last.
constexpr char kMostUsedOrder[] =
    " LEFT JOIN snippet_usage ON snippet_usage.snippet_id = commands.id"
    " ORDER BY favorite DESC, snippet_usage.rank DESC, modification_date DESC";

// The window's query, with an empty search text: every snippet in the window's order,
// columns id, command, description, category, modification date, notes, favourite.
Statement QueryLibraryRows(SnippetDatabase& db);

// The filter the window applies for a search text and a category ("all" for every one).
MatchFilter WindowFilter(const QString& searchText, const QString& category);

// The text as the window's export writes it: the stored bytes when they are valid UTF-8,
// otherwise repaired.
QByteArray AsWritten(const QByteArray& stored);
