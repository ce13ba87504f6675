#include "cli/import_command.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

#include "store/import.h"
#include "store/library.h"

namespace {

constexpr char kUsage[] = "usage: quorvil import FILE [--format csv|pet|navi] [--dry-run]";

void PrintError(const QString& text) {
  // One line, whatever the message holds.
  QString line = text.trimmed();
  line.replace(QLatin1Char('\n'), QLatin1String(": "));
  std::fprintf(stderr, "quorvil import: %s\n", line.toLocal8Bit().constData());
}

int UsageError(const QString& text) {
  PrintError(text + QStringLiteral(" (") + QLatin1String(kUsage) + QStringLiteral(")"));
  return 2;
}

}  // namespace

int RunImportCommand(const QStringList& arguments) {
  QString file;
  ImportOptions options;
  bool optionsEnded = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& word = arguments[i];
    if (!optionsEnded && word == QLatin1String("--")) {
      optionsEnded = true;
    } else if (!optionsEnded && (word == QLatin1String("-h") || word == QLatin1String("--help"))) {
      std::printf("%s\n", kUsage);
      return 0;
    } else if (!optionsEnded && word == QLatin1String("--dry-run")) {
      options.dryRun = true;
    } else if (!optionsEnded && (word == QLatin1String("--format") ||
                                 word.startsWith(QLatin1String("--format=")))) {
      QString name;
      if (word.contains(u'=')) name = word.section(u'=', 1);
      else if (i + 1 < arguments.size()) name = arguments[++i];
      else return UsageError(QStringLiteral("--format needs a value"));
      options.format = ImportFormatFromName(name);
      if (!options.format) return UsageError(QStringLiteral("unknown format '%1'").arg(name));
    } else if (!optionsEnded && word.startsWith(u'-') && word.size() > 1) {
      return UsageError(QStringLiteral("unknown option '%1'").arg(word));
    } else if (file.isEmpty()) {
      file = word;
    } else {
      return UsageError(QStringLiteral("one file at a time"));
    }
  }
  if (file.isEmpty()) return UsageError(QStringLiteral("no file given"));

  // The window's library: the user's data folder, as XDG_DATA_HOME or ~/.local/share.
  QString path =
      LibraryPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  // A dry run creates no library either: without one it counts against an empty one.
  QTemporaryDir scratch;
  if (options.dryRun && !QFileInfo::exists(path)) path = scratch.filePath(kDatabaseFileName);
  SnippetDatabase db;
  const Outcome opened = OpenOrCreateLibrary(db, path);
  if (!opened) {
    PrintError(opened.error);
    Close(db);
    return 1;
  }
  const ImportResult result = ImportFile(db, file, options);
  Close(db);
  if (!result.ok) {
    PrintError(result.error);
    return 1;
  }
  if (options.dryRun) std::printf("Dry run: nothing was written.\n");
  std::printf("%s\n", ImportSummary(result).toLocal8Bit().constData());
  return 0;
}
