#pragma once
// A snippet library in a temporary folder, opened as the program opens it, libraries as
// earlier versions left them, another connection's lock on a file and the time spent
// waiting for it: what the tests of the storage core share.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtDebug>
#include <atomic>
#include <sqlite3.h>

#include "store/database.h"
#include "store/library.h"

struct TempLibrary {
  QTemporaryDir folder;
  SnippetDatabase db;
  QString path;
  explicit TempLibrary(const QString& at = QString()) {
    path = at.isEmpty() ? folder.path() + "/data/.quorvil.db" : at;
    db.busyTimeoutMs = 250;
    const Outcome opened = OpenOrCreateLibrary(db, path);
    if (!opened) qWarning() << opened.error;
  }
  ~TempLibrary() { Close(db); }
  int Scalar(const QString& sql) {
    Statement row = Query(db, sql);
    return row && row.NextRow() ? row.ColumnInteger(0) : -1;
  }
  QString Text(const QString& sql) {
    Statement row = Query(db, sql);
    return row && row.NextRow() ? row.ColumnText(0) : QString("<none>");
  }
};

// Another connection's exclusive lock on the file, held until the object goes.
struct ForeignLock {
  sqlite3* raw = nullptr;
  explicit ForeignLock(const QString& path) {
    sqlite3_open(QFile::encodeName(path).constData(), &raw);
    sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
  }
  ~ForeignLock() {
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
};

// Libraries as earlier versions of the program left them, before the file carried its
// version, each holding the snippet "old one".
constexpr char kTableBeforePins[] =
    "CREATE TABLE commands ( id INTEGER PRIMARY KEY AUTOINCREMENT, command TEXT NOT NULL UNIQUE, "
    "description TEXT NOT NULL, category TEXT, notes TEXT, modification_date TIMESTAMP DEFAULT "
    "CURRENT_TIMESTAMP);";
constexpr char kIndexesBeforeVersions[] =
    "CREATE INDEX idx_command ON commands (command);"
    "CREATE INDEX idx_category ON commands (category);"
    "CREATE INDEX idx_search ON commands (command, description, notes);"
    "CREATE INDEX idx_mod_date ON commands (modification_date);";
inline QString EarlierLibrarySql(const QString& shape) {
  QString sql = QString(kTableBeforePins) + kIndexesBeforeVersions;
  if (shape != "before pins") sql += "ALTER TABLE commands ADD COLUMN favorite INTEGER DEFAULT 0;";
  if (shape == "pins, an index missing") sql += "DROP INDEX idx_search;";
  return sql + "INSERT INTO commands (command, description) VALUES ('old one', '');";
}
// Writes `sql` into a new file at `path` through a connection of its own, as another
// program or an earlier version would.
inline bool WriteWithSqlite(const QString& path, const QString& sql) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  sqlite3* raw = nullptr;
  bool ok = sqlite3_open(QFile::encodeName(path).constData(), &raw) == SQLITE_OK &&
            sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(raw);
  return ok;
}

// What the program sleeps while it waits for another program's lock. SQLite's busy
// time-out sleeps through the default file-system layer in steps that add up to the
// time-out, so each wait that runs out adds exactly the time-out, however loaded the
// machine: the count tells one wait from several without timing anything. Connections
// opened after the first one of these is made are counted.
struct LockWaits {
  LockWaits() {
    static sqlite3_vfs* plain = nullptr;
    static sqlite3_vfs counting;
    if (!plain) {
      plain = sqlite3_vfs_find(nullptr);
      counting = *plain;
      counting.pNext = nullptr;
      counting.xSleep = [](sqlite3_vfs*, int microseconds) {
        SleptUs() += microseconds;
        return plain->xSleep(plain, microseconds);
      };
      sqlite3_vfs_register(&counting, 1);
    }
    SleptUs() = 0;
  }
  static std::atomic<qint64>& SleptUs() {
    static std::atomic<qint64> slept{0};
    return slept;
  }
  qint64 SleptMs() const { return SleptUs() / 1000; }
};
