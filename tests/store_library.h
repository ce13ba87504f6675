#pragma once
// A snippet library in a temporary folder, opened as the program opens it, and another
// connection's lock on a file: what the tests of the storage core share.
#include <QFile>
#include <QTemporaryDir>
#include <QtDebug>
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
