#include "store/backup.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>
#include <sqlite3.h>
#include <sys/stat.h>

#include "store/dates.h"
#include "store/files.h"
#include "store/library.h"

QString DefaultBackupPath(const QString& homeFolder, const QString& localeIdentifier,
                          const QDateTime& now) {
  QString folder = homeFolder;
  if (!folder.endsWith(u'/')) folder += u'/';
  const QString pattern =
      DatePattern(localeIdentifier, QStringLiteral("MMddyyyy"), QStringLiteral("ddMMyyyy"));
  return folder + QStringLiteral("Quorvil_Backup_") + FormatDate(localeIdentifier, now, pattern) +
         QStringLiteral(".db");
}

Outcome BackupTo(SnippetDatabase& db, const QString& path) {
  const QString failed = QStringLiteral("Failed to backup database: ");
  if (!IsOpen(db)) return Outcome::Failure(failed + LastErrorText(db));
  // The copy is made under a name of its own, owner-only, synced, and only then given the
  // backup's name: a crash leaves no half backup that looks whole, and the user's snippets
  // never land in a file others may read or behind a planted link.
  QString problem;
  int held = -1;
  const QString partial = MakePartialFileBeside(path, &problem, &held);
  if (partial.isEmpty()) return Outcome::Failure(failed + problem);
  const auto release = qScopeGuard([held] { ReleasePartial(held); });
  if (!Execute(db, QStringLiteral("VACUUM INTO ?1;"), {partial})) {
    const Outcome outcome = Outcome::Failure(failed + LastErrorText(db), db.lastErrorCode);
    QFile::remove(partial);
    return outcome;
  }
  if (!SyncFile(partial)) {
    QFile::remove(partial);
    return Outcome::Failure(failed + QStringLiteral("the copy could not be written to the disk"));
  }
  const Outcome placed = PutInPlace(partial, path);
  if (!placed) return Outcome::Failure(failed + placed.error);
  return Outcome::Success();
}

QString ReplacedLibraryPath(const QString& homeFolder, const QDateTime& now) {
  QString folder = homeFolder;
  if (!folder.endsWith(u'/')) folder += u'/';
  return folder + QStringLiteral("Quorvil_Replaced_") +
         now.toString(QStringLiteral("yyyy-MM-dd_HHmmss")) + QStringLiteral(".db");
}

namespace {

// Sync's own tables: the library's, but never copied from a backup. The state of sync at
// the time of the backup is not that of the folder now, and a restored library meets the
// other devices as a library replaced since the last sync (its snippets go out as edits).
bool IsSyncTable(const QString& name) {
  return name == QLatin1String("sync_fields") || name == QLatin1String("sync_rows") ||
         name == QLatin1String("sync_applied") || name == QLatin1String("sync_history");
}

// The schema objects a library made by this program holds; anything else in a backup was
// put there by someone else and is never copied in.
bool IsLibraryObject(const QString& type, const QString& name) {
  if (type == QLatin1String("table"))
    return name == QLatin1String("commands") || name == QLatin1String("sqlite_sequence") ||
           name == QLatin1String("placeholder_values") ||
           name == QLatin1String("placeholders_off") || IsSyncTable(name) ||
           name == QLatin1String("snippet_usage") ||
           name == QLatin1String("placeholder_settings");
  if (type == QLatin1String("index"))
    return name.startsWith(QLatin1String("sqlite_autoindex_commands_")) ||
           name.startsWith(QLatin1String("sqlite_autoindex_sync_")) ||
           name == QLatin1String("sync_fields_clock") ||
           name.startsWith(QLatin1String("sqlite_autoindex_placeholder_values_")) ||
           name.startsWith(QLatin1String("sqlite_autoindex_placeholder_settings_")) ||
           name == QLatin1String("idx_command") || name == QLatin1String("idx_category") ||
           name == QLatin1String("idx_search") || name == QLatin1String("idx_mod_date") ||
           name == QLatin1String("idx_usage_rank");
  return false;
}

bool SameFile(const QString& a, const QString& b) {
  struct stat first = {}, second = {};
  return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
         ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

Outcome CheckBackup(const QString& backupPath, QStringList* leftOut, const QString& livePath) {
  const QString failed = QStringLiteral("Failed to restore database: ");
  const QFileInfo file(backupPath);
  if (!file.exists())
    return Outcome::Failure(failed + QStringLiteral("no such file: ") + backupPath);
  // A device, a pipe or a folder would be read without end or not at all.
  if (!file.isFile())
    return Outcome::Failure(failed + backupPath + QStringLiteral(" is not a regular file"));
  if (!livePath.isEmpty() && SameFile(backupPath, livePath))
    return Outcome::Failure(failed + backupPath + QStringLiteral(" is the library itself"));
  SnippetDatabase backup;
  if (!Open(backup, backupPath, OpenMode::ReadOnly))
    return Outcome::Failure(failed + LastErrorText(backup), backup.lastErrorCode);
  // Nothing the file's schema names may run while it is read.
  Execute(backup, QStringLiteral("PRAGMA trusted_schema = OFF;"));
  QStringList problems;
  {
    Statement check = Query(backup, QStringLiteral("PRAGMA integrity_check(5);"));
    while (check.NextRow())
      if (check.ColumnText(0) != QLatin1String("ok")) problems << check.ColumnText(0);
    if (!check || !LastErrorText(backup).isEmpty()) problems << LastErrorText(backup);
  }
  QStringList columns;
  {
    Statement info = Query(backup, QStringLiteral("PRAGMA table_info(commands);"));
    while (info.NextRow()) columns << info.ColumnText(1);
  }
  bool commandsIsTable = false;
  QStringList others;
  {
    Statement objects = Query(backup, QStringLiteral(
        "SELECT type, name FROM sqlite_master ORDER BY type, name;"));
    while (objects.NextRow()) {
      const QString type = objects.ColumnText(0), name = objects.ColumnText(1);
      if (type == QLatin1String("table") && name == QLatin1String("commands")) commandsIsTable = true;
      if (!IsLibraryObject(type, name)) others << type + QStringLiteral(" \"") + name + u'"';
    }
  }
  Close(backup);
  if (!problems.isEmpty())
    return Outcome::Failure(failed + QStringLiteral("the backup is damaged: ") + problems.join(u'\n'),
                            SQLITE_CORRUPT);
  bool snippets = commandsIsTable;
  for (const char* needed : {"id", "command", "description", "category", "notes", "modification_date"})
    snippets = snippets && columns.contains(QLatin1String(needed));
  if (!snippets)
    return Outcome::Failure(failed + QStringLiteral("%1 holds no Quorvil snippets").arg(backupPath));
  if (leftOut) *leftOut = others;
  return Outcome::Success();
}

QString LeftOutText(const QStringList& leftOut) {
  if (leftOut.isEmpty()) return {};
  return QStringLiteral("Only the snippets are taken; the backup also holds what a Quorvil "
                        "library never does, which is left out: ") +
         leftOut.join(QStringLiteral(", ")) + u'.';
}

namespace {

// The tables the library keeps beside the snippets, read and written column by column.
struct BesideTheSnippets {
  const char* select;
  const char* insert;
  int columns;
};
constexpr BesideTheSnippets kBesideTheSnippets[] = {
    {"SELECT snippet_id, name, description, default_value, choices, choices_command, "
     "approved_command, remember, secret, literal FROM placeholder_settings",
     "INSERT OR IGNORE INTO placeholder_settings (snippet_id, name, description, default_value, "
     "choices, choices_command, approved_command, remember, secret, literal) "
     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
     10},
    {"SELECT snippet_id, name, value, used_at FROM placeholder_values",
     "INSERT OR IGNORE INTO placeholder_values (snippet_id, name, value, used_at) "
     "VALUES (?1, ?2, ?3, ?4)",
     4},
    {"SELECT snippet_id FROM placeholders_off",
     "INSERT OR IGNORE INTO placeholders_off (snippet_id) VALUES (?1)", 1},
    // How much each snippet was used: the most-used order comes back with the snippets.
    {"SELECT snippet_id, use_count, last_used, rank FROM snippet_usage",
     "INSERT OR IGNORE INTO snippet_usage (snippet_id, use_count, last_used, rank) "
     "VALUES (?1, ?2, ?3, ?4)",
     4},
};

// Copies each row `from` reads into `to` through `insert`, every value handed over as SQLite
// holds it (type and bytes), never through text. SQLITE_OK, or the code that stopped it with
// `failedOn` set to the connection that gave it.
int CopyRows(sqlite3_stmt* from, sqlite3* to, const char* insert, int columns,
             sqlite3** failedOn) {
  sqlite3_stmt* write = nullptr;
  *failedOn = to;
  int rc = sqlite3_prepare_v2(to, insert, -1, &write, nullptr);
  while (rc == SQLITE_OK) {
    const int step = sqlite3_step(from);
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) {
      rc = step;
      *failedOn = sqlite3_db_handle(from);
      break;
    }
    for (int column = 0; column < columns; ++column)
      sqlite3_bind_value(write, column + 1, sqlite3_column_value(from, column));
    rc = sqlite3_step(write);
    rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    sqlite3_reset(write);
  }
  sqlite3_finalize(write);
  return rc;
}

// A library made here, at a hidden name beside the live one, holding the backup's snippets
// and nothing else of it: the backup's rows are copied column by column, so its triggers,
// views and other objects never reach the user's library.
Outcome MakeCleanCopy(const QString& livePath, const QString& backupPath, QString* cleanPath,
                      int* held) {
  QString problem;
  *cleanPath = MakePartialFileBeside(livePath, &problem, held);
  if (cleanPath->isEmpty()) return Outcome::Failure(problem);
  SnippetDatabase clean;
  if (const Outcome made = OpenOrCreateLibrary(clean, *cleanPath); !made) {
    Close(clean);
    return made;
  }
  Execute(clean, QStringLiteral("PRAGMA synchronous = OFF;"));  // a scratch file
  SnippetDatabase backup;
  if (!Open(backup, backupPath, OpenMode::ReadOnly)) {
    Close(clean);
    return Outcome::Failure(LastErrorText(backup), backup.lastErrorCode);
  }
  Execute(backup, QStringLiteral("PRAGMA trusted_schema = OFF;"));
  bool hasPin = false;
  {
    Statement info = Query(backup, QStringLiteral("PRAGMA table_info(commands);"));
    while (info.NextRow()) hasPin = hasPin || info.ColumnText(1) == QLatin1String("favorite");
  }
  // Each value is handed over as SQLite holds it (type and bytes), never through text.
  const QByteArray read = QStringLiteral(
      "SELECT id, command, description, category, notes, modification_date, %1 FROM commands")
                              .arg(hasPin ? QStringLiteral("favorite") : QStringLiteral("0"))
                              .toUtf8();
  const char* write =
      "INSERT INTO commands (id, command, description, category, notes, modification_date, "
      "favorite) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
  sqlite3* failedOn = backup.connection;
  sqlite3_stmt* from = nullptr;
  int rc = sqlite3_prepare_v2(backup.connection, read.constData(), -1, &from, nullptr);
  if (rc == SQLITE_OK) {
    failedOn = clean.connection;
    rc = sqlite3_exec(clean.connection, "BEGIN", nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) rc = CopyRows(from, clean.connection, write, 7, &failedOn);
  sqlite3_finalize(from);
  // What the library keeps beside the snippets, from a backup that has it, the same way.
  for (const auto& [select, insert, columns] : kBesideTheSnippets) {
    if (rc != SQLITE_OK) break;
    sqlite3_stmt* besideFrom = nullptr;
    if (sqlite3_prepare_v2(backup.connection, select, -1, &besideFrom, nullptr) == SQLITE_OK)
      rc = CopyRows(besideFrom, clean.connection, insert, columns, &failedOn);
    // else a backup made before that table: nothing of it to copy
    sqlite3_finalize(besideFrom);
  }
  if (rc == SQLITE_OK) rc = sqlite3_exec(clean.connection, "COMMIT", nullptr, nullptr, nullptr);
  const Outcome outcome = rc == SQLITE_OK
                              ? Outcome::Success()
                              : Outcome::Failure(QString::fromUtf8(sqlite3_errmsg(failedOn)), rc);
  Close(backup);
  Close(clean);
  return outcome;
}

void RemoveWithJournal(const QString& path) {
  QFile::remove(path);
  QFile::remove(path + QStringLiteral("-journal"));
}

}  // namespace

Outcome RestoreLibrary(SnippetDatabase& db, const QString& livePath, const QString& backupPath,
                       const QString& keepPath) {
  const QString failed = QStringLiteral("Failed to restore database: ");
  if (const Outcome check = CheckBackup(backupPath, nullptr, livePath); !check) return check;
  // The library being replaced is kept first: a whole copy where it can be read, else the
  // file as it is (a damaged library is exactly what a restore replaces).
  const int timeout = db.busyTimeoutMs;
  // Read through SQLite even when the caller has not opened it: a crash may have left a
  // journal beside the file, and only reading through SQLite rolls it back first. A raw
  // copy would keep the half-written pages without the journal that undoes them.
  if (!IsOpen(db) && QFileInfo::exists(livePath)) Open(db, livePath);
  if (!IsOpen(db) || !BackupTo(db, keepPath)) {
    Close(db);
    if (QFileInfo::exists(livePath)) {
      if (!QFile::copy(livePath, keepPath))
        return Outcome::Failure(failed + QStringLiteral("the current library could not be kept at ") + keepPath);
      MakeOwnerOnly(keepPath);
    }
  }
  Close(db);
  db.busyTimeoutMs = timeout;
  Outcome opened = OpenOrCreateLibrary(db, livePath);
  // A file that is no database at all (kept above, as it was) cannot be written into: a new
  // library takes its place for the backup to fill.
  if (!opened && (opened.code & 0xff) == SQLITE_NOTADB && !keepPath.isEmpty() &&
      QFileInfo::exists(keepPath)) {
    Close(db);
    db.busyTimeoutMs = timeout;
    if (!QFile::remove(livePath))
      return Outcome::Failure(failed + QStringLiteral("%1 could not be replaced").arg(livePath));
    opened = OpenOrCreateLibrary(db, livePath);
  }
  if (!opened && !IsDamagedLibrary(opened))
    return Outcome::Failure(failed + opened.error, opened.code);
  Close(db);
  db.busyTimeoutMs = timeout;
  if (!Open(db, livePath)) return Outcome::Failure(failed + LastErrorText(db), db.lastErrorCode);

  QString cleanPath;
  int held = -1;
  const auto release = qScopeGuard([&held] { ReleasePartial(held); });
  if (const Outcome made = MakeCleanCopy(livePath, backupPath, &cleanPath, &held); !made) {
    if (!cleanPath.isEmpty()) RemoveWithJournal(cleanPath);
    return Outcome::Failure(failed + made.error, made.code);
  }
  SnippetDatabase backup;
  if (!Open(backup, cleanPath, OpenMode::ReadOnly)) {
    RemoveWithJournal(cleanPath);
    return Outcome::Failure(failed + LastErrorText(backup), backup.lastErrorCode);
  }
  // The copy is committed as every save is: synced, the folder too, before it is reported.
  ApplyWriteSettings(db);
  sqlite3_backup* copy = sqlite3_backup_init(db.connection, "main", backup.connection, "main");
  int rc = SQLITE_ERROR;
  if (copy) {
    rc = sqlite3_backup_step(copy, -1);
    sqlite3_backup_finish(copy);
  }
  const QString problem = QString::fromUtf8(sqlite3_errmsg(db.connection));
  Close(backup);
  RemoveWithJournal(cleanPath);
  Close(db);
  db.busyTimeoutMs = timeout;
  // The restored library gets this version's indexes and columns, as at any start.
  const Outcome reopened = OpenOrCreateLibrary(db, livePath);
  if (rc != SQLITE_DONE) return Outcome::Failure(failed + problem, rc);
  if (!reopened) return Outcome::Failure(failed + reopened.error, reopened.code);
  return Outcome::Success();
}

int RemoveAbandonedCopies(const QString& homeFolder, const QString& livePath) {
  const QFileInfo live(livePath);
  return RemoveAbandonedPartials(homeFolder, {QStringLiteral("Quorvil_Backup_"),
                                              QStringLiteral("Quorvil_Replaced_")}) +
         RemoveAbandonedPartials(live.absolutePath(), {live.fileName()});
}
