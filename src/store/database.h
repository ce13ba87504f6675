#pragma once
// The one SQLite connection and the statements run on it. Every call is visible here:
// prepare, bind, step, finalize. Failures are results, never exceptions.
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

constexpr int kBusyTimeoutMs = 20000;

struct SnippetDatabase {
  sqlite3* connection = nullptr;
  sqlite3_stmt* query = nullptr;  // at most one open query
  QString lastError;
  // How long a statement waits for another process's lock before it fails; set by Open.
  // Tests lower it so a locked file fails quickly.
  int busyTimeoutMs = kBusyTimeoutMs;
};

constexpr char kDatabaseFileName[] = ".quorvil.db";

bool IsOpen(const SnippetDatabase& db);
// Opens an existing file read-write; a missing file fails (no create flag).
bool Open(SnippetDatabase& db, const QString& path);
// Runs every statement of `sql` in turn, stopping at the first failure. Values in `params`
// are bound to ?1, ?2, ... of a single statement. Returns 1 or 0.
int Execute(SnippetDatabase& db, const QString& sql, const QVariantList& params = {});
// Closes any open query, then prepares `sql` with `params` bound. Returns 1 or 0.
int Query(SnippetDatabase& db, const QString& sql, const QVariantList& params = {});
int NextRow(SnippetDatabase& db);
QString ColumnText(SnippetDatabase& db, int column);
// The column's text as SQLite holds it, in UTF-8, without a copy; valid until the next row.
QByteArrayView ColumnUtf8(SnippetDatabase& db, int column);
qint32 ColumnInteger(SnippetDatabase& db, int column);
qint64 ColumnInteger64(SnippetDatabase& db, int column);
void FinishQuery(SnippetDatabase& db);
QString LastErrorText(const SnippetDatabase& db);
// Rows changed by the last INSERT, UPDATE or DELETE that ran to completion.
int ChangedRows(const SnippetDatabase& db);
void Close(SnippetDatabase& db);

struct App;
// The path of the snippet database in the user's data folder, at most 255 characters.
QString SnippetDatabasePath(App& app);
// Opens the snippet database, creating the file and its table, indexes and columns as
// needed. Leaves the connection absent when the file cannot be created or opened.
void OpenOrCreateDatabase(App& app);
// When the open file has been removed or renamed while the program runs, writes would go
// to a file no one can find again. Before a write this puts the connection back on the
// path: a path left empty first receives a copy of everything the old file holds; a
// path that now holds another file is opened as it is.
void FollowDatabaseFile(App& app);
