// `quorvil restore FILE [--yes]`: puts a backup in place of the library, as the window's
// "Restore Database..." does: the backup is checked, the user asked, the replaced library
// kept, and the copy made through SQLite.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cstdio>

#include "cli/commands.h"
#include "cli/support.h"
#include "store/backup.h"
#include "store/library.h"

namespace {

// Asks on the terminal itself, so a restore inside a pipe still asks the person; without a
// terminal only --yes can answer.
bool Confirmed(const QString& question) {
  QFile tty(QStringLiteral("/dev/tty"));
  if (!tty.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) return false;
  tty.write((question + QStringLiteral(" [y/N] ")).toUtf8());
  const QByteArray answer = tty.readLine(64).trimmed().toLower();
  return answer == "y" || answer == "yes";
}

}  // namespace

int RunRestore(const QStringList& arguments) {
  const QString name = QStringLiteral("restore");
  const auto parsed = ParseArguments(name, arguments, {{QStringLiteral("--yes")}}, 1);
  if (!parsed) return kExitUsage;
  if (parsed->positional.isEmpty()) {
    PrintError(name, QStringLiteral("which backup? quorvil restore FILE"));
    return kExitUsage;
  }
  const QString backup = QDir::current().absoluteFilePath(parsed->positional[0]);
  if (const Outcome check = CheckBackup(backup); !check) {
    PrintError(name, check.error);
    return kExitFailure;
  }
  const QString keep = ReplacedLibraryPath(QDir::homePath(), QDateTime::currentDateTime());
  if (!parsed->has(QStringLiteral("--yes")) &&
      !Confirmed(QStringLiteral("Replace your snippet library with %1? The current one is kept as %2.")
                     .arg(backup, keep))) {
    PrintError(name, QStringLiteral("not restored (confirm on a terminal, or pass --yes)"));
    return kExitFailure;
  }
  SnippetDatabase db;
  db.busyTimeoutMs = BusyTimeoutMs();
  QDir().mkpath(DataFolder());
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
