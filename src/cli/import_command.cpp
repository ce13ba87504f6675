/*
 * Turns the words after "import" into options, opens a library, hands it with the file to
 * ImportFile and prints the counts. Command-line mistakes return before any database is opened, so
 * they leave the disk untouched.
 */
#include "cli/import_command.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "cli/support.h"
#include "store/import.h"
#include "store/library.h"

namespace {

constexpr char kSynopsis[] = "quorvil import FILE [--format csv|pet|navi] [--dry-run]";

}  // namespace

int RunImportCommand(const QStringList& arguments) {
  const QString name = QStringLiteral("import");
  const auto parsed = ParseArguments(
      name, arguments, {{"--format", true}, {"--dry-run", false}, {"-h", false}, {"--help", false}},
      1);
  if (!parsed) return kExitUsage;
  // Answered before the check for a file, so `quorvil import -h` succeeds without one.
  if (parsed->has("-h") || parsed->has("--help"))
    return WriteOut(QByteArray("usage: ") + kSynopsis + '\n') ? 0 : kExitFailure;
  ImportOptions options;
  options.dryRun = parsed->has("--dry-run");
  if (parsed->has("--format")) {
    const QString format = parsed->value("--format");
    options.format = ImportFormatFromName(format);
    if (!options.format) {
      PrintError(name, QStringLiteral("unknown format '%1' (one of: csv, pet, navi)").arg(format));
      return kExitUsage;
    }
  }
  if (parsed->positional.isEmpty()) {
    PrintError(name, QStringLiteral("no file given (%1)").arg(QLatin1String(kSynopsis)));
    return kExitUsage;
  }

  // The window's library, as every subcommand finds and opens it. A dry run creates no
  // library either: without one it counts against an empty one of its own.
  SnippetDatabase db;
  const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
  QTemporaryDir scratch;
  const bool opened =
      options.dryRun && !QFileInfo::exists(LibraryFilePath())
          ? OpenLibraryAt(db, scratch.filePath(QLatin1String(kDatabaseFileName)),
                          LibraryUse::Write, name)
          : OpenLibraryFor(db, LibraryUse::Write, name);
  if (!opened) return kExitFailure;
  const ImportResult result = ImportFile(db, parsed->positional[0], options);
  // Closed here because scratch, declared after the guard, is destroyed before the guard runs; the
  // guard then calls Close a second time.
  Close(db);
  if (!result.ok) {
    PrintError(name, result.error);
    return kExitFailure;
  }
  QByteArray out;
  if (options.dryRun) out += "Dry run: nothing was written.\n";
  out += ImportSummary(result).toUtf8() + '\n';
  // A failed write returns 1 even though the import itself succeeded.
  return WriteOut(out) ? 0 : kExitFailure;
}
