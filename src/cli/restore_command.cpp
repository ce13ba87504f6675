// `quorvil restore FILE [--yes]`: puts a backup in place of the library, as the window's
// "Restore Database..." does: the backup is checked, the user asked, the replaced library
// kept, and the copy made through SQLite.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "cli/commands.h"
#include "cli/support.h"
#include "store/backup.h"
#include "store/files.h"
#include "store/library.h"

int RunRestore(const QStringList& arguments) {
  const QString name = QStringLiteral("restore");
  const auto parsed = ParseArguments(name, arguments, {{QStringLiteral("--yes")}}, 1);
  if (!parsed) return kExitUsage;
  if (parsed->positional.isEmpty()) {
    PrintError(name, QStringLiteral("which backup? quorvil restore FILE"));
    return kExitUsage;
  }
  RemoveAbandonedCopies(QDir::homePath(), LibraryFilePath());
  const QString backup = QDir::current().absoluteFilePath(parsed->positional[0]);
  QStringList leftOut;
  if (const Outcome check = CheckBackup(backup, &leftOut, LibraryFilePath()); !check) {
    PrintError(name, check.error);
    return kExitFailure;
  }
  const QString keep = ReplacedLibraryPath(QDir::homePath(), QDateTime::currentDateTime());
  const QString leftOutText = LeftOutText(leftOut);
  // With --yes nothing is asked, but what is left out is still said.
  if (parsed->has(QStringLiteral("--yes")) && !leftOutText.isEmpty())
    PrintError(name, leftOutText);
  if (!parsed->has(QStringLiteral("--yes")) &&
      !ConfirmedOnTerminal(QStringLiteral("Replace your snippet library with %1? The current one is kept as %2.%3")
                     .arg(backup, keep,
                          leftOutText.isEmpty() ? QString() : u'\n' + leftOutText + u'\n'))) {
    PrintError(name, QStringLiteral("not restored (confirm on a terminal, or pass --yes)"));
    return kExitFailure;
  }
  SnippetDatabase db;
  db.busyTimeoutMs = BusyTimeoutMs();
  MakeOwnerOnlyFolders(DataFolder());
  const Outcome outcome = RestoreLibrary(db, LibraryFilePath(), backup, keep);
  Close(db);
  if (!outcome) {
    PrintError(name, outcome.error);
    return kExitFailure;
  }
  const QString kept = QFile::exists(keep) ? QStringLiteral(" (the replaced one is kept as %1)").arg(keep)
                                           : QString();
  WriteOut(QStringLiteral("Database restored from %1%2\n").arg(backup, kept).toUtf8());
  return 0;
}
