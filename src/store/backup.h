#pragma once
// A consistent copy of the library in another file.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "store/database.h"
#include "store/outcome.h"

// "Quorvil_Backup_<date>.db" in `homeFolder`, the date written month first or day first as
// the locale writes it: one backup a day.
QString DefaultBackupPath(const QString& homeFolder, const QString& localeIdentifier,
                          const QDateTime& now);
// Copies the library to `path` with VACUUM INTO (the path is bound, never spliced into the
// statement). `path` must not exist or be an empty file; the copy is owner-only and appears
// under its name only once it is whole and on the disk.
Outcome BackupTo(SnippetDatabase& db, const QString& path);

// Where the library a restore replaces is kept: "Quorvil_Replaced_<yyyy-MM-dd_HHmmss>.db" in
// `homeFolder`.
QString ReplacedLibraryPath(const QString& homeFolder, const QDateTime& now);
// Whether `backupPath` holds an intact snippet library: a regular file other than the
// library at `livePath`, SQLite's integrity check passes and the snippet table has its
// columns. `leftOut` receives the schema objects a Quorvil library never holds (triggers,
// views, other tables), which a restore leaves behind.
Outcome CheckBackup(const QString& backupPath, QStringList* leftOut = nullptr,
                    const QString& livePath = QString());
// The sentence for the question before a restore that names what is left out; empty when
// nothing is.
QString LeftOutText(const QStringList& leftOut);
// Replaces the library at `livePath` (open in `db`, or not) with the backup's snippets:
// keeps the replaced library at `keepPath` first, then copies the backup's snippets into a
// library made here and that one in through SQLite's backup API, which also settles a
// journal a crash left beside the library.
// `db` is open on the restored library afterwards.
Outcome RestoreLibrary(SnippetDatabase& db, const QString& livePath, const QString& backupPath,
                       const QString& keepPath);

// Removes the hidden partial copies a backup or restore killed half way left in
// `homeFolder` and beside the library at `livePath` (whole copies of the library, with their
// journals); copies still being written by a running process stay. Run at each start.
int RemoveAbandonedCopies(const QString& homeFolder, const QString& livePath);
