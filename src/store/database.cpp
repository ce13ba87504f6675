#include "store/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include "app/app.h"
#include "app/message_box.h"
#include "platform/fixed_text.h"

namespace {

void RememberError(SnippetDatabase& db) {
  db.lastError = QString::fromUtf8(sqlite3_errmsg(db.connection));
}

bool Bind(SnippetDatabase& db, sqlite3_stmt* statement, const QVariantList& params) {
  for (int i = 0; i < params.size(); ++i) {
    const QVariant& value = params[i];
    int rc;
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
        value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::Bool) {
      rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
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

}  // namespace

bool IsOpen(const SnippetDatabase& db) { return db.connection != nullptr; }

bool Open(SnippetDatabase& db, const QString& path) {
  db.lastError.clear();
  if (db.connection) Close(db);
  sqlite3* connection = nullptr;
  const QByteArray file = QFile::encodeName(path);
  // The connection lives on the one thread of the event loop, so it needs no lock of its
  // own: without one, each step and column read is a plain call.
  const int rc = sqlite3_open_v2(file.constData(), &connection,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    db.lastError = QString::fromUtf8(connection ? sqlite3_errmsg(connection) : sqlite3_errstr(rc));
    sqlite3_close(connection);
    return false;
  }
  db.connection = connection;
  sqlite3_busy_timeout(connection, db.busyTimeoutMs);
  return true;
}

int Execute(SnippetDatabase& db, const QString& sql, const QVariantList& params) {
  if (!db.connection) return 0;
  db.lastError.clear();
  const QByteArray text = sql.toUtf8();
  const char* next = text.constData();
  const char* end = next + text.size();
  bool first = true;
  while (next < end) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db.connection, next, int(end - next), &statement, &tail) != SQLITE_OK) {
      RememberError(db);
      return 0;
    }
    next = tail;
    if (!statement) continue;  // white space or a comment
    if (first && !Bind(db, statement, params)) {
      sqlite3_finalize(statement);
      return 0;
    }
    first = false;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      RememberError(db);
      sqlite3_finalize(statement);
      return 0;
    }
    sqlite3_finalize(statement);
  }
  return 1;
}

int Query(SnippetDatabase& db, const QString& sql, const QVariantList& params) {
  if (!db.connection) return 0;
  FinishQuery(db);
  db.lastError.clear();
  const QByteArray text = sql.toUtf8();
  if (sqlite3_prepare_v2(db.connection, text.constData(), int(text.size()), &db.query,
                         nullptr) != SQLITE_OK) {
    RememberError(db);
    db.query = nullptr;
    return 0;
  }
  if (!db.query) return 0;
  if (!Bind(db, db.query, params)) {
    FinishQuery(db);
    return 0;
  }
  return 1;
}

int NextRow(SnippetDatabase& db) {
  if (!db.query) return 0;
  const int rc = sqlite3_step(db.query);
  if (rc == SQLITE_ROW) return 1;
  if (rc != SQLITE_DONE) RememberError(db);
  return 0;
}

QByteArrayView ColumnUtf8(SnippetDatabase& db, int column) {
  if (!db.query) return {};
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(db.query, column));
  if (!text) return {};
  return QByteArrayView(text, sqlite3_column_bytes(db.query, column));
}

QString ColumnText(SnippetDatabase& db, int column) {
  if (!db.query) return {};
  // Read as stored (UTF-8) and let Qt widen it: quicker than SQLite's own UTF-16 conversion.
  const unsigned char* text = sqlite3_column_text(db.query, column);
  if (!text) return {};
  const int bytes = sqlite3_column_bytes(db.query, column);
  return QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
}

qint32 ColumnInteger(SnippetDatabase& db, int column) {
  return db.query ? sqlite3_column_int(db.query, column) : 0;
}

qint64 ColumnInteger64(SnippetDatabase& db, int column) {
  return db.query ? sqlite3_column_int64(db.query, column) : 0;
}

void FinishQuery(SnippetDatabase& db) {
  if (db.query) sqlite3_finalize(db.query);
  db.query = nullptr;
}

QString LastErrorText(const SnippetDatabase& db) { return db.lastError; }

int ChangedRows(const SnippetDatabase& db) {
  return db.connection ? sqlite3_changes(db.connection) : 0;
}

void Close(SnippetDatabase& db) {
  FinishQuery(db);
  if (db.connection) sqlite3_close_v2(db.connection);
  db.connection = nullptr;
}

// ---- start-up ---------------------------------------------------------------------------

QString SnippetDatabasePath(App& app) {
  const QString folder = app.os.system.ApplicationSupportFolder();
  return CutToCapacity(folder.isEmpty() ? QString(kDatabaseFileName)
                                        : folder + '/' + kDatabaseFileName,
                       kDatabasePathCapacity);
}

void OpenOrCreateDatabase(App& app) {
  SnippetDatabase& db = app.state.Database;
  const QString& path = app.state.DatabasePath;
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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    file.close();
  }
  if (!opened && !Open(db, path)) return;

  if (!Execute(db, QStringLiteral(
          "CREATE TABLE IF NOT EXISTS commands ( id INTEGER PRIMARY KEY AUTOINCREMENT, "
          "command TEXT NOT NULL UNIQUE, description TEXT NOT NULL, category TEXT, notes TEXT, "
          "modification_date TIMESTAMP DEFAULT CURRENT_TIMESTAMP);"))) {
    ShowMessageBox(app, QStringLiteral("Error!"),
                   QStringLiteral("Failed to create database!\n") + LastErrorText(db),
                   kMessageStopIcon);
  }
  Execute(db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_command ON commands (command);"));
  Execute(db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_category ON commands (category);"));
  Execute(db, QStringLiteral(
                  "CREATE INDEX If Not EXISTS idx_search ON commands (command, description, notes);"));
  Execute(db, QStringLiteral(
                  "CREATE INDEX IF NOT EXISTS idx_mod_date ON commands (modification_date);"));

  if (Query(db, QStringLiteral("PRAGMA table_info(commands);"))) {
    bool hasFavorite = false;
    while (NextRow(db)) {
      if (ColumnText(db, 1) == QLatin1String("favorite")) {
        hasFavorite = true;
        break;
      }
    }
    FinishQuery(db);
    if (!hasFavorite) {
      Execute(db, QStringLiteral("ALTER TABLE commands ADD COLUMN favorite INTEGER DEFAULT 0;"));
    }
  }
  Execute(db, QStringLiteral("PRAGMA synchronous = OFF;"));
  Execute(db, QStringLiteral("PRAGMA temp_store = MEMORY;"));
}

void FollowDatabaseFile(App& app) {
  SnippetDatabase& db = app.state.Database;
  if (!db.connection) return;
  int moved = 0;
  if (sqlite3_file_control(db.connection, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK ||
      !moved) {
    return;
  }
  const QString& path = app.state.DatabasePath;
  FinishQuery(db);
  if (!QFileInfo::exists(path)) {
    // The old file is still readable through the open connection: copy it back first.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) QDir().mkpath(folder);
    if (!Execute(db, QStringLiteral("VACUUM INTO ?1;"), {path})) return;  // keep the old one
  }
  const int timeout = db.busyTimeoutMs;
  Close(db);
  db.busyTimeoutMs = timeout;
  OpenOrCreateDatabase(app);
}
