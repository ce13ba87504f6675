#pragma once
// One snippet as the library holds it: the record, the columns every reader selects (in the
// order they are numbered) and the one function that reads them. The window's search, the
// command line, the CSV export and the benchmarks all read rows through this.
#include <QByteArrayView>
#include <QString>

#include "store/database.h"

struct Snippet {
  QString command;
  QString description;
  QString category;
  QString notes;
  int favorite = 0;  // 1 = pinned
  qint64 id = 0;                // as stored; 0 for a snippet not read from the library
  QString modificationDate;     // as stored, "yyyy-MM-dd HH:mm:ss" in UTC
};

// Every column of a snippet row, numbered as kSelectSnippetRows selects them.
namespace snippet_column {
constexpr int Id = 0;
constexpr int Command = 1;
constexpr int Description = 2;
constexpr int Category = 3;
constexpr int ModificationDate = 4;
constexpr int Notes = 5;
constexpr int Favorite = 6;
}  // namespace snippet_column

// The statement's pieces as plain text, so a reader without Qt (the latency probe) and the
// sqlite3 tool the benchmarks run as a peer use the very same SQL.
constexpr char kSelectSnippetRows[] =
    "SELECT id, command, description, category, modification_date, notes, favorite "
    "FROM commands";
// The window's search: rows whose command holds ?1 (LIKE, so % and _ are wildcards and ASCII
// letters match either case).
constexpr char kWhereCommandHolds[] = " WHERE command LIKE '%' || ?1 || '%'";
// The window's order: pinned first, newest first.
constexpr char kWindowOrder[] = " ORDER BY favorite DESC, modification_date DESC";

// kSelectSnippetRows followed by `rest` (a WHERE and an ORDER BY, or nothing).
QString SnippetRowsQuery(const char* rest = "");
// The window's search: every snippet whose command holds ?1, in the window's order.
QString WindowSearchQuery();

// The row a query of SnippetRowsQuery stands on, as SQLite holds it: UTF-8 bytes without a
// copy, valid until the statement moves on. A NULL column reads as null bytes and 0.
struct SnippetRowView {
  qint64 id = 0;
  QByteArrayView command, description, category, modificationDate, notes;
  int favorite = 0;
};
SnippetRowView ReadSnippetRow(const Statement& row);
// The row as a Snippet of its own, its texts widened to UTF-16.
Snippet ToSnippet(const SnippetRowView& row);
