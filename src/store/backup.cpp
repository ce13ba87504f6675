#include "store/backup.h"

#include "store/dates.h"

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
  if (!Execute(db, QStringLiteral("VACUUM INTO ?1;"), {path})) {
    return Outcome::Failure(QStringLiteral("Failed to backup database: ") + LastErrorText(db),
                            db.lastErrorCode);
  }
  return Outcome::Success();
}
