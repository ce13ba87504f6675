#pragma once
// A consistent copy of the library in another file.
#include <QDateTime>
#include <QString>

#include "store/database.h"
#include "store/outcome.h"

// "Quorvil_Backup_<date>.db" in `homeFolder`, the date written month first or day first as
// the locale writes it: one backup a day.
QString DefaultBackupPath(const QString& homeFolder, const QString& localeIdentifier,
                          const QDateTime& now);
// Copies the library to `path` with VACUUM INTO; the path is bound, never spliced into the
// statement, so quotes in a folder name stay data.
Outcome BackupTo(SnippetDatabase& db, const QString& path);
