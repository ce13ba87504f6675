#include "store/database.h"

#include <QFile>
#include <QScopeGuard>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>
#include <sqlite3.h>

namespace {

void RememberError(SnippetDatabase& db) {
  db.lastError = QString::fromUtf8(sqlite3_errmsg(db.connection));
  db.lastErrorCode = sqlite3_extended_errcode(db.connection);
}

void ClearError(SnippetDatabase& db) {
  db.lastError.clear();
  db.lastErrorCode = 0;
}

bool Bind(SnippetDatabase& db, sqlite3_stmt* statement, const QVariantList& params) {
  for (int i = 0; i < params.size(); ++i) {
    const QVariant& value = params[i];
    int rc;
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
        value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::Bool) {
      rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
    } else if (value.typeId() == QMetaType::Double) {
      rc = sqlite3_bind_double(statement, i + 1, value.toDouble());
    } else {
      // Bound as UTF-8: SQLite's own UTF-16 reader pairs a lone surrogate with whatever
      // unit follows it and so swallows a character; the UTF-8 encoder writes U+FFFD for
      // it instead, and every later lookup of the text sees the same value.
      const QByteArray text = value.toString().toUtf8();
      rc = sqlite3_bind_text64(statement, i + 1, text.constData(), sqlite3_uint64(text.size()),
                               SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) {
      RememberError(db);
      return false;
    }
  }
  return true;
}

// SQLite's busy time-out waits in sleeps of up to 100 ms until it has slept its 20 s and
// cannot be told to stop. Its sleeps go through the default file system layer: that layer,
// with a sleep that returns at once once the program is ending, lets the wait run out in an
// instant. Everything else is SQLite's own, busy time-out included.
std::atomic<bool> stopWaitingForLocks{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");
sqlite3_vfs endingVfs;
int (*plainSleep)(sqlite3_vfs*, int) = nullptr;

int SleepUnlessEnding(sqlite3_vfs* vfs, int microseconds) {
  return stopWaitingForLocks.load() ? 0 : plainSleep(vfs, microseconds);
}

// A commit ends by removing the journal and syncing its folder. When only that folder sync
// fails the journal is gone already: the change is in the file and every reader sees it, so
// failing the statement would report as lost a write that a retry then finds stored. The
// delete counts as done, and the statement's caller hears about the folder as a warning.
int (*plainDelete)(sqlite3_vfs*, const char*, int) = nullptr;
thread_local int folderSyncErrno = 0;  // set when a commit's folder could not be synced

int DeleteKeepingCommits(sqlite3_vfs* vfs, const char* path, int syncFolder) {
  errno = 0;
  const int rc = plainDelete(vfs, path, syncFolder);
  if (rc != SQLITE_IOERR_DIR_FSYNC) return rc;
  folderSyncErrno = errno ? errno : EIO;
  return SQLITE_OK;
}

// Made the default before any connection opens.
const bool endingVfsReady = [] {
  sqlite3_vfs* plain = sqlite3_vfs_find(nullptr);
  if (!plain) return false;
  endingVfs = *plain;
  endingVfs.pNext = nullptr;
  plainSleep = plain->xSleep;
  endingVfs.xSleep = SleepUnlessEnding;
  plainDelete = plain->xDelete;
  endingVfs.xDelete = DeleteKeepingCommits;
  return sqlite3_vfs_register(&endingVfs, 1) == SQLITE_OK;
}();

}  // namespace

// ---- statements ---------------------------------------------------------------------------

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    Finish();
    db_ = other.db_;
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

bool Statement::NextRow() {
  if (!handle_) return false;
  const int rc = sqlite3_step(handle_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) RememberError(*db_);
  return false;
}

QByteArrayView Statement::ColumnUtf8(int column) const {
  if (!handle_) return {};
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
  if (!text) return {};
  return QByteArrayView(text, sqlite3_column_bytes(handle_, column));
}

QString Statement::ColumnText(int column) const {
  // Read as stored (UTF-8) and let Qt widen it: quicker than SQLite's own UTF-16 conversion.
  const QByteArrayView text = ColumnUtf8(column);
  return text.isNull() ? QString() : QString::fromUtf8(text);
}

qint32 Statement::ColumnInteger(int column) const {
  return handle_ ? sqlite3_column_int(handle_, column) : 0;
}

qint64 Statement::ColumnInteger64(int column) const {
  return handle_ ? sqlite3_column_int64(handle_, column) : 0;
}

double Statement::ColumnDouble(int column) const {
  return handle_ ? sqlite3_column_double(handle_, column) : 0;
}

void Statement::Finish() {
  if (handle_) sqlite3_finalize(handle_);
  handle_ = nullptr;
}

void StopWaitingForLocks() { stopWaitingForLocks.store(true); }

// ---- the connection -----------------------------------------------------------------------

bool IsOpen(const SnippetDatabase& db) { return db.connection != nullptr; }

bool Open(SnippetDatabase& db, const QString& path, OpenMode mode) {
  ClearError(db);
  if (db.connection) Close(db);
  sqlite3* connection = nullptr;
  const QByteArray file = QFile::encodeName(path);
  // The connection lives on the one thread of the event loop, so it needs no lock of its
  // own: without one, each step and column read is a plain call.
  const int rc = sqlite3_open_v2(file.constData(), &connection,
                                 (mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY
                                                             : SQLITE_OPEN_READWRITE) |
                                     SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    db.lastError = QString::fromUtf8(connection ? sqlite3_errmsg(connection) : sqlite3_errstr(rc));
    db.lastErrorCode = rc;
    sqlite3_close(connection);
    return false;
  }
  db.connection = connection;
  sqlite3_busy_timeout(connection, db.busyTimeoutMs);
  return true;
}

int Execute(SnippetDatabase& db, const QString& sql, const QVariantList& params) {
  // Without a connection the last message stays, but no earlier result code may be taken
  // for the reason of this failure.
  if (!db.connection) return db.lastErrorCode = 0;
  ClearError(db);
  const QByteArray text = sql.toUtf8();
  const char* next = text.constData();
  const char* end = next + text.size();
  bool first = true;
  folderSyncErrno = 0;
  const auto noteUnsyncedFolder = qScopeGuard([&db] {
    if (folderSyncErrno)
      db.unsyncedFolder = QString::fromLocal8Bit(std::strerror(folderSyncErrno));
  });
  while (next < end) {
    sqlite3_stmt* handle = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db.connection, next, int(end - next), &handle, &tail) != SQLITE_OK) {
      RememberError(db);
      return 0;
    }
    next = tail;
    if (!handle) continue;  // white space or a comment
    Statement statement(db, handle);
    if (first && !Bind(db, handle, params)) return 0;
    first = false;
    int rc;
    while ((rc = sqlite3_step(handle)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      RememberError(db);
      return 0;
    }
  }
  return 1;
}

Statement Query(SnippetDatabase& db, const QString& sql, const QVariantList& params) {
  if (!db.connection) {
    db.lastErrorCode = 0;
    return {};
  }
  ClearError(db);
  const QByteArray text = sql.toUtf8();
  sqlite3_stmt* handle = nullptr;
  if (sqlite3_prepare_v2(db.connection, text.constData(), int(text.size()), &handle, nullptr) !=
      SQLITE_OK) {
    RememberError(db);
    return {};
  }
  Statement statement(db, handle);
  if (handle && !Bind(db, handle, params)) return {};
  return statement;
}

QString LastErrorText(const SnippetDatabase& db) { return db.lastError; }

QString TakeUnsyncedFolderWarning(SnippetDatabase& db) {
  if (db.unsyncedFolder.isEmpty()) return {};
  const QString reason = std::exchange(db.unsyncedFolder, QString());
  return QStringLiteral("the folder holding the library could not be synced to disk (%1): a "
                        "power cut before the system writes it out may still undo the change")
      .arg(reason);
}

int ChangedRows(const SnippetDatabase& db) {
  return db.connection ? sqlite3_changes(db.connection) : 0;
}

void Close(SnippetDatabase& db) {
  // Statements still open (there should be none) are finalized by the close.
  if (db.connection) sqlite3_close_v2(db.connection);
  db.connection = nullptr;
}
