#include "store/backup.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sqlite3.h>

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
  const QString partial = MakePartialFileBeside(path, &problem);
  if (partial.isEmpty()) return Outcome::Failure(failed + problem);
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

Outcome CheckBackup(const QString& backupPath) {
  const QString failed = QStringLiteral("Failed to restore database: ");
  if (!QFileInfo(backupPath).isFile())
    return Outcome::Failure(failed + QStringLiteral("no such file: ") + backupPath);
  SnippetDatabase backup;
  if (!Open(backup, backupPath, OpenMode::ReadOnly))
    return Outcome::Failure(failed + LastErrorText(backup), backup.lastErrorCode);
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
  Close(backup);
  if (!problems.isEmpty())
    return Outcome::Failure(failed + QStringLiteral("the backup is damaged: ") + problems.join(u'\n'),
                            SQLITE_CORRUPT);
  for (const char* needed : {"id", "command", "description", "category", "notes", "modification_date"}) {
    if (!columns.contains(QLatin1String(needed)))
      return Outcome::Failure(failed + QStringLiteral("%1 holds no Quorvil snippets").arg(backupPath));
  }
  return Outcome::Success();
}

Outcome RestoreLibrary(SnippetDatabase& db, const QString& livePath, const QString& backupPath,
                       const QString& keepPath) {
  const QString failed = QStringLiteral("Failed to restore database: ");
  if (const Outcome check = CheckBackup(backupPath); !check) return check;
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

  SnippetDatabase backup;
  if (!Open(backup, backupPath, OpenMode::ReadOnly))
    return Outcome::Failure(failed + LastErrorText(backup), backup.lastErrorCode);
  sqlite3_backup* copy = sqlite3_backup_init(db.connection, "main", backup.connection, "main");
  int rc = SQLITE_ERROR;
  if (copy) {
    rc = sqlite3_backup_step(copy, -1);
    sqlite3_backup_finish(copy);
  }
  const QString problem = QString::fromUtf8(sqlite3_errmsg(db.connection));
  Close(backup);
  Close(db);
  db.busyTimeoutMs = timeout;
  // The restored library gets this version's indexes and columns, as at any start.
  const Outcome reopened = OpenOrCreateLibrary(db, livePath);
  if (rc != SQLITE_DONE) return Outcome::Failure(failed + problem, rc);
  if (!reopened) return Outcome::Failure(failed + reopened.error, reopened.code);
  return Outcome::Success();
}
