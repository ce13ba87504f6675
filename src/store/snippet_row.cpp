/*
 * Builds the SQL that selects snippet rows, and reads the row a statement stands on in two steps:
 * a view that borrows SQLite's bytes, then, through ToSnippet, a Snippet with texts of its own.
 */
#include "store/snippet_row.h"

QString SnippetRowsQuery(const char* rest) {
  return QLatin1String(kSelectSnippetRows) + QLatin1String(rest);
}

QString WindowSearchQuery() {
  return SnippetRowsQuery(kWhereCommandHolds) + QLatin1String(kWindowOrder);
}

SnippetRowView ReadSnippetRow(const Statement& row) {
  using namespace snippet_column;
  return {row.ColumnInteger64(Id),         row.ColumnUtf8(Command), row.ColumnUtf8(Description),
          row.ColumnUtf8(Category),        row.ColumnUtf8(ModificationDate),
          row.ColumnUtf8(Notes),           row.ColumnInteger(Favorite)};
}

namespace {

// Null bytes, as a NULL column gives, stay a null QString instead of becoming an empty text.
QString Text(QByteArrayView utf8) { return utf8.isNull() ? QString() : QString::fromUtf8(utf8); }

}  // namespace

Snippet ToSnippet(const SnippetRowView& row) {
  Snippet snippet;
  snippet.id = row.id;
  snippet.command = Text(row.command);
  snippet.description = Text(row.description);
  snippet.category = Text(row.category);
  snippet.modificationDate = Text(row.modificationDate);
  snippet.notes = Text(row.notes);
  snippet.favorite = row.favorite;
  return snippet;
}
