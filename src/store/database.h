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
  QString lastError;
  int lastErrorCode = 0;  // SQLite's extended result code of the last failure
  // Why the folder of a commit that succeeded could not be synced; empty when it was.
  // Kept until taken, since the statements after the commit clear the error fields.
  QString unsyncedFolder;
  // How long a statement waits for another process's lock before it fails; set by Open.
  // Tests lower it so a locked file fails quickly.
  int busyTimeoutMs = kBusyTimeoutMs;
};

// A prepared statement that finalizes itself: a query cannot be left open by a caller that
// returns early. Move-only; it refers to its connection, which must outlive it.
class Statement {
 public:
  Statement() = default;
  Statement(SnippetDatabase& db, sqlite3_stmt* handle) : db_(&db), handle_(handle) {}
  Statement(Statement&& other) noexcept { *this = std::move(other); }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { Finish(); }

  // False when preparing or binding failed; the reason is in the connection's last error.
  explicit operator bool() const { return handle_ != nullptr; }
  // Steps to the next row: true while there is one. A failure ends the rows and is kept as
  // the connection's last error.
  bool NextRow();
  QString ColumnText(int column) const;
  // The column's text as SQLite holds it, in UTF-8, without a copy; valid until the next row.
  QByteArrayView ColumnUtf8(int column) const;
  qint32 ColumnInteger(int column) const;
  qint64 ColumnInteger64(int column) const;
  double ColumnDouble(int column) const;
  // Finalizes now rather than at the end of the scope.
  void Finish();

 private:
  SnippetDatabase* db_ = nullptr;
  sqlite3_stmt* handle_ = nullptr;
};

bool IsOpen(const SnippetDatabase& db);
enum class OpenMode { ReadWrite, ReadOnly };
// Opens an existing file; a missing file fails (no create flag).
bool Open(SnippetDatabase& db, const QString& path, OpenMode mode = OpenMode::ReadWrite);
// Runs every statement of `sql` in turn, stopping at the first failure. Values in `params`
// are bound to ?1, ?2, ... of a single statement. Returns 1 or 0.
int Execute(SnippetDatabase& db, const QString& sql, const QVariantList& params = {});
// Prepares one statement with `params` bound to ?1, ?2, ...; test the result before reading.
Statement Query(SnippetDatabase& db, const QString& sql, const QVariantList& params = {});
QString LastErrorText(const SnippetDatabase& db);
// What to tell the user when a commit succeeded but its folder could not be synced since
// the last call, or the empty text; clears it.
QString TakeUnsyncedFolderWarning(SnippetDatabase& db);
// Rows changed by the last INSERT, UPDATE or DELETE that ran to completion.
int ChangedRows(const SnippetDatabase& db);
void Close(SnippetDatabase& db);
// The program is ending: every wait for another process's lock ends now and from now on,
// and the statement fails as it would at the time-out. Safe to call from a signal handler.
void StopWaitingForLocks();
