#include "store/library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include "store/fixed_text.h"

QString LibraryPath(const QString& dataFolder) {
  return CutToCapacity(dataFolder.isEmpty() ? QString(kDatabaseFileName)
                                            : dataFolder + '/' + kDatabaseFileName,
                       kDatabasePathCapacity);
}

Outcome OpenOrCreateLibrary(SnippetDatabase& db, const QString& path) {
  const auto failed = [&db] {
    return Outcome::Failure(QStringLiteral("Failed to create database!\n") + LastErrorText(db),
                            db.lastErrorCode);
  };
  // A fresh account may have no data folder yet; without it the file cannot be created
  // and every snippet the user saves would be lost.
  const QString folder = QFileInfo(path).absolutePath();
  if (!QFileInfo::exists(folder)) QDir().mkpath(folder);

  bool opened = Open(db, path);
  const QFileInfo info(path);
  if (!info.exists() || info.isDir() || info.size() <= 0) {
    if (opened) Close(db);
    opened = false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      db.lastError = file.errorString();
      db.lastErrorCode = 0;
      return failed();
    }
    file.close();
  }
  if (!opened && !Open(db, path)) return failed();

  Outcome outcome;
  if (!Execute(db, QStringLiteral(
          "CREATE TABLE IF NOT EXISTS commands ( id INTEGER PRIMARY KEY AUTOINCREMENT, "
          "command TEXT NOT NULL UNIQUE, description TEXT NOT NULL, category TEXT, notes TEXT, "
          "modification_date TIMESTAMP DEFAULT CURRENT_TIMESTAMP);"))) {
    outcome = failed();
  }
  Execute(db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_command ON commands (command);"));
  Execute(db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_category ON commands (category);"));
  Execute(db, QStringLiteral(
                  "CREATE INDEX If Not EXISTS idx_search ON commands (command, description, notes);"));
  Execute(db, QStringLiteral(
                  "CREATE INDEX IF NOT EXISTS idx_mod_date ON commands (modification_date);"));

  if (Statement columns = Query(db, QStringLiteral("PRAGMA table_info(commands);"))) {
    bool hasFavorite = false;
    while (!hasFavorite && columns.NextRow())
      hasFavorite = columns.ColumnText(1) == QLatin1String("favorite");
    columns.Finish();
    if (!hasFavorite) {
      Execute(db, QStringLiteral("ALTER TABLE commands ADD COLUMN favorite INTEGER DEFAULT 0;"));
    }
  }
  Execute(db, QStringLiteral("PRAGMA synchronous = OFF;"));
  Execute(db, QStringLiteral("PRAGMA temp_store = MEMORY;"));
  return outcome;
}

void FollowLibraryFile(SnippetDatabase& db, const QString& path) {
  if (!db.connection) return;
  int moved = 0;
  if (sqlite3_file_control(db.connection, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK ||
      !moved) {
    return;
  }
  if (!QFileInfo::exists(path)) {
    // The old file is still readable through the open connection: copy it back first.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) QDir().mkpath(folder);
    if (!Execute(db, QStringLiteral("VACUUM INTO ?1;"), {path})) return;  // keep the old one
  }
  const int timeout = db.busyTimeoutMs;
  Close(db);
  db.busyTimeoutMs = timeout;
  OpenOrCreateLibrary(db, path);
}
