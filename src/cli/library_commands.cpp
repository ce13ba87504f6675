// list, add, export and backup: the window's library flows, from a terminal.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLocale>
#include <cstdio>
#include <sqlite3.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/library_rows.h"
#include "cli/support.h"
#include "cli/visible_text.h"
#include "store/backup.h"
#include "store/csv.h"
#include "store/dates.h"
#include "store/files.h"
#include "store/import_formats.h"
#include "store/ranking.h"
#include "store/snippets.h"
#include "store/usage.h"

namespace {

// The editor's limits and categories: a snippet added here is one the editor could have
// saved. The command, as in the editor, is kept whole at any length.
constexpr qsizetype kDescriptionLimit = kDescriptionCapacity;
constexpr qsizetype kNotesLimit = kNotesCapacity;
// The editor's categories are the library's own, the same list imports map tags onto.
const QStringList& EditorCategories() { return SnippetCategories(); }

enum class ListFormat { Lines, Nul, Json };

void AppendJsonEscaped(QByteArray& out, QByteArrayView text) {
  out += '"';
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const unsigned char u = static_cast<unsigned char>(c);
    // DEL, C1 and the marks that reorder text are escaped too, so a reader that prints the
    // value as it is never hands them to a terminal; a decoder gets the same text back.
    char32_t wide = 0;
    const int length = u >= 0x7F ? DecodeUtf8(text, i, &wide) : 0;
    if (length > 0 && IsHiddenCharacter(wide)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += "0123456789abcdef"[(wide >> shift) & 15];
      i += length - 1;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += "0123456789abcdef"[u >> 4];
          out += "0123456789abcdef"[u & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void AppendBytes(QByteArray& out, QByteArrayView stored) {
  QByteArray scratch;
  out += StoredTextAsWritten(stored, scratch);
}

void AppendJsonString(QByteArray& out, QByteArrayView stored) {
  QByteArray scratch;
  AppendJsonEscaped(out, StoredTextAsWritten(stored, scratch));
}

void AppendRow(QByteArray& out, const SnippetRowView& row, ListFormat format,
               const QHash<qint64, SnippetUsage>& usage) {
  switch (format) {
    case ListFormat::Lines: {
      // One snippet, one line, to be read on a terminal: the line breaks of a multi-line
      // command are written as \n (and \r), every other control character and bidi mark as
      // an escape, so nothing a snippet holds acts on the terminal. -0 and --json keep the
      // exact bytes for a reader that needs them.
      QByteArray scratch;
      AppendVisible(out, StoredTextAsWritten(row.command, scratch));
      out += '\n';
      break;
    }
    case ListFormat::Nul:
      AppendBytes(out, row.command);
      out += '\0';
      break;
    case ListFormat::Json:
      out += "{\"id\":";
      out += QByteArray::number(row.id);
      out += ",\"command\":";
      AppendJsonString(out, row.command);
      out += ",\"description\":";
      AppendJsonString(out, row.description);
      out += ",\"category\":";
      AppendJsonString(out, row.category);
      out += ",\"modification_date\":";
      AppendJsonString(out, row.modificationDate);
      out += ",\"notes\":";
      AppendJsonString(out, row.notes);
      out += ",\"pinned\":";
      out += row.favorite == 1 ? "true" : "false";
      {
        // How often it was used, and when last, as the modification date is written (UTC);
        // null when never.
        const auto used = usage.constFind(row.id);
        out += ",\"use_count\":";
        out += QByteArray::number(used == usage.constEnd() ? 0 : used->count);
        out += ",\"last_used\":";
        if (used == usage.constEnd()) {
          out += "null";
        } else {
          out += '"';
          out += QDateTime::fromSecsSinceEpoch(used->lastUsed, Qt::UTC)
                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                     .toLatin1();
          out += '"';
        }
      }
      out += "}\n";
      break;
  }
}

SnippetRowView ViewOf(const StoredRow& row) {
  return {row.id,         row.command, row.description, row.category, row.modificationDate,
          row.notes,      row.favorite};
}

// Fails the subcommand with what the database said.
int DatabaseFailure(const QString& subcommand, const SnippetDatabase& db) {
  PrintError(subcommand, DatabaseProblem(db.lastErrorCode, LastErrorText(db), LibraryFilePath(),
                                         db.busyTimeoutMs));
  return kExitFailure;
}

}  // namespace

int RunList(const QStringList& arguments) {
  const QString name = QStringLiteral("list");
  const auto parsed = ParseArguments(
      name, arguments,
      {{"--category", true}, {"--json", false}, {"-0", false}, {"--exact", false}, {"--fuzzy", false}},
      1);
  if (!parsed) return kExitUsage;
  if (parsed->has("--exact") && parsed->has("--fuzzy")) {
    PrintError(name, QStringLiteral("--exact and --fuzzy cannot be combined"));
    return kExitUsage;
  }
  // The window's rule and order with --exact; otherwise the picker's: every word, best
  // matches first, and with nothing typed the most used first.
  const bool exact = parsed->has("--exact");
  if (parsed->has("--json") && parsed->has("-0")) {
    PrintError(name, QStringLiteral("--json and -0 cannot be combined"));
    return kExitUsage;
  }
  const ListFormat format = parsed->has("--json") ? ListFormat::Json
                            : parsed->has("-0")   ? ListFormat::Nul
                                                  : ListFormat::Lines;
  // The window's choices: All or one of the editor's categories, in any case. Any other
  // name would list nothing, which reads as an empty library.
  if (parsed->has("--category")) {
    const QString category = TrimSpaces(parsed->value("--category"));
    const QStringList choices = QStringList{QStringLiteral("All")} + EditorCategories();
    if (!choices.contains(category, Qt::CaseInsensitive)) {
      PrintError(name, QStringLiteral("unknown category '%1' (one of: %2)")
                           .arg(category, choices.join(QStringLiteral(", "))));
      return kExitUsage;
    }
  }
  const MatchFilter filter = WindowFilter(parsed->positional.value(0), parsed->value("--category"));

  // Only opened, without the check of the whole file: the rows are read from the table
  // alone, and damage in a page they come from fails that read and is reported. An older
  // library fails the query's preparation and is opened again as the window opens it.
  SnippetDatabase db;
  const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
  if (!OpenLibraryFor(db, LibraryUse::ReadCheckingLater, name)) return kExitFailure;
  Statement rows = QueryLibraryRows(db);
  if (!rows) {
    if (!MayBeOlderLibrary(db)) return DatabaseFailure(name, db);
    Close(db);
    if (!OpenLibraryFor(db, LibraryUse::Read, name)) return kExitFailure;
    rows = QueryLibraryRows(db);
  }
  // Every row is read before anything is written, so a read that fails part way (a
  // damaged page) prints nothing rather than part of the library.
  QHash<qint64, SnippetUsage> usage;
  if (format == ListFormat::Json && rows) {
    auto read = ReadUsage(db);
    if (!read) return DatabaseFailure(name, db);
    usage = std::move(*read);
  }
  QByteArray out;
  const bool everything = filter.text.isEmpty() && filter.allCategories;
  // Every snippet, most used first: SQLite sorts them, and they are written as they come.
  if (!exact && everything && rows && HasUsageTable(db)) {
    rows.Finish();
    rows = Query(db, SnippetRowsQuery(kMostUsedOrder));
  }
  if (everything) {
    // Nothing to match: the rows go straight from the query to the output. The query's
    // sort has read every row before it returns the first, so the rule above holds while
    // the output is written as it comes.
    constexpr qsizetype kChunk = 1 << 16;
    out.reserve(2 * kChunk);
    while (rows && rows.NextRow()) {
      AppendRow(out, ReadSnippetRow(rows), format, usage);
      if (out.size() >= kChunk) {
        if (!WriteOut(out)) return kExitFailure;
        out.resize(0);
      }
    }
    if (!rows || !LastErrorText(db).isEmpty()) return DatabaseFailure(name, db);
  } else {
    const auto library = LoadLibraryRows(db, rows, format == ListFormat::Json);
    if (!library) return DatabaseFailure(name, db);
    std::vector<std::int32_t> matches =
        exact ? library->entries.FindMatches(filter)
              : OrderedMatches(library->entries, filter, MatchOrder{true, true});
    if (parsed->has("--fuzzy")) {
      FuzzyMemory memory;
      const std::vector<std::int32_t> scattered =
          FuzzyMatches(library->entries, filter, matches, memory);
      matches.insert(matches.end(), scattered.begin(), scattered.end());
    }
    for (const std::int32_t match : matches)
      AppendRow(out, ViewOf(library->rows[std::size_t(match)]), format, library->usage);
  }
  rows.Finish();
  Close(db);
  return WriteOut(out) ? 0 : kExitFailure;
}

int RunAdd(const QStringList& arguments) {
  const QString name = QStringLiteral("add");
  // The shell's save key asks otherwise: the text as the shell's history holds it, the rest
  // asked for at the terminal.
  const qsizetype optionsEnd = arguments.indexOf(QStringLiteral("--"));
  const qsizetype fromShell = arguments.indexOf(QStringLiteral("--from-shell"));
  if (fromShell >= 0 && (optionsEnd < 0 || fromShell < optionsEnd)) {
    QStringList rest = arguments;
    rest.removeAt(fromShell);
    return RunAddFromShell(rest);
  }
  const auto parsed = ParseArguments(name, arguments,
                                     {{"--description", true},
                                      {"--category", true},
                                      {"--notes", true},
                                      {"--pin", false}},
                                     1);
  if (!parsed) return kExitUsage;
  if (parsed->positional.isEmpty()) {
    PrintError(name, QStringLiteral("missing COMMAND (quorvil add COMMAND [--description TEXT] "
                                    "[--category NAME] [--notes TEXT] [--pin])"));
    return kExitUsage;
  }
  // The editor's reading of its fields: leading spaces of the command go, trailing ones
  // stay; the other texts are trimmed.
  Snippet snippet;
  snippet.command = TrimLeadingSpaces(parsed->positional[0]);
  snippet.description = TrimSpaces(parsed->value("--description"));
  snippet.notes = TrimSpaces(parsed->value("--notes"));
  snippet.favorite = parsed->has("--pin") ? 1 : 0;
  if (snippet.command.isEmpty()) {
    PrintError(name, QStringLiteral("the command is empty"));
    return kExitUsage;
  }
  // Refused in the editor's words, never cut.
  const auto tooLong = [&](const char* what, qsizetype length, qsizetype limit) {
    PrintError(name, QStringLiteral("Snippet Too Long: ") +
                         TooLongText(QLatin1String(what), length, limit));
    return kExitUsage;
  };
  if (snippet.description.size() > kDescriptionLimit)
    return tooLong("description", snippet.description.size(), kDescriptionLimit);
  if (snippet.notes.size() > kNotesLimit)
    return tooLong("notes", snippet.notes.size(), kNotesLimit);
  // The editor offers a fixed list of categories, the first one chosen at the start.
  const QString category = TrimSpaces(parsed->value("--category"));
  snippet.category = EditorCategories().first();
  if (parsed->has("--category")) {
    const qsizetype found = EditorCategories().indexOf(category, 0);
    qsizetype position = found;
    for (qsizetype i = 0; position < 0 && i < EditorCategories().size(); ++i)
      if (EditorCategories()[i].compare(category, Qt::CaseInsensitive) == 0) position = i;
    if (position < 0) {
      PrintError(name, QStringLiteral("unknown category '%1' (one of: %2)")
                           .arg(category, EditorCategories().join(QStringLiteral(", "))));
      return kExitUsage;
    }
    snippet.category = EditorCategories()[position];
  }

  SnippetDatabase db;
  const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
  if (!OpenLibraryFor(db, LibraryUse::Write, name)) return kExitFailure;
  if (snippet.favorite == 1) {
    const std::optional<int> pinned = CountPinned(db);
    if (!pinned) return DatabaseFailure(name, db);
    // The snippet is what was asked for; the pin is extra. At the limit it is stored
    // unpinned, and the user is told how to pin it.
    if (*pinned >= kPinLimit) {
      snippet.favorite = 0;
      PrintError(name, QStringLiteral("5 snippets are pinned already, the most there can be: "
                                      "this one is stored unpinned. Unpin one (Edit in the "
                                      "window) to pin it."));
    }
  }
  const Outcome outcome = InsertSnippet(db, snippet);
  if (IsDuplicateCommand(outcome)) {
    PrintError(name, QStringLiteral("the command is in the library already"));
    return kExitFailure;
  }
  if (!outcome) return DatabaseFailure(name, db);
  if (!outcome.warning.isEmpty()) PrintError(name, QStringLiteral("saved, but ") + outcome.warning);
  return 0;
}

// Why the CSV must not go to `path`, or the empty text. As a backup: a new name, an empty
// file, or a device or pipe; never a symbolic link (dangling or not), never the library or
// another database, and a file with contents only with --force.
QString RefusalToExportTo(const QString& path, bool force) {
  struct stat there = {};
  if (::lstat(QFile::encodeName(path).constData(), &there) != 0)
    return errno == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(errno));
  if (S_ISLNK(there.st_mode)) {
    // /dev/stdout and its kin lead to a device or a pipe, which cannot redirect the
    // snippets into a file elsewhere; a link to anything else, or to nothing, is refused.
    struct stat target = {};
    if (::stat(QFile::encodeName(path).constData(), &target) == 0 && !S_ISREG(target.st_mode) &&
        !S_ISDIR(target.st_mode))
      return {};
    return QStringLiteral("%1 is a symbolic link; name the file itself").arg(path);
  }
  if (S_ISDIR(there.st_mode)) return QStringLiteral("%1 is a folder").arg(path);
  if (!S_ISREG(there.st_mode)) return {};  // a device or a pipe: written as it is
  struct stat library = {};
  const bool isLibrary = ::stat(QFile::encodeName(LibraryFilePath()).constData(), &library) == 0 &&
                         library.st_dev == there.st_dev && library.st_ino == there.st_ino;
  QFile file(path);
  const bool sqlite = file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
  if (isLibrary || sqlite || path.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
    return QStringLiteral("%1 is a database (the library or a backup), never written over by an "
                          "export; choose a new name")
        .arg(path);
  if (there.st_size > 0 && !force)
    return QStringLiteral("%1 exists already; pass --force to replace it").arg(path);
  return {};
}

// The CSV written whole under a hidden name beside `path`, owner-only and synced, then put
// in its place: onto a new name or an empty file without ever following a link, over an
// existing file only when `replace`.
Outcome ExportCsvToFile(SnippetDatabase& db, const QString& path, bool replace) {
  struct stat there = {};
  if (::stat(QFile::encodeName(path).constData(), &there) == 0 && !S_ISREG(there.st_mode) &&
      !S_ISDIR(there.st_mode)) {
    return WriteCsvFile(db, path);  // a device or a pipe
  }
  if (::lstat(QFile::encodeName(path).constData(), &there) != 0) there = {};
  QString problem;
  int held = -1;
  const QString partial = MakePartialFileBeside(path, &problem, &held);
  if (partial.isEmpty())
    return Outcome::Failure(QStringLiteral("Failed to create the export file.\n") + problem);
  const auto release = qScopeGuard([held] { ReleasePartial(held); });
  QFile file(partial);
  if (!file.open(QIODevice::WriteOnly)) {
    QFile::remove(partial);
    return Outcome::Failure(QStringLiteral("Failed to create the export file.\n") + file.errorString());
  }
  const Outcome written = WriteCsv(db, file);
  file.close();
  if (!written || !SyncFile(partial)) {
    QFile::remove(partial);
    return written ? Outcome::Failure(QStringLiteral("Failed to write the export file.\n") +
                                      QStringLiteral("it could not be written to the disk"))
                   : written;
  }
  if (replace && S_ISREG(there.st_mode) && there.st_size > 0) {
    // rename() replaces the name itself: a link put there since the look is replaced,
    // never followed.
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
      const QString reason = QString::fromLocal8Bit(std::strerror(errno));
      QFile::remove(partial);
      return Outcome::Failure(QStringLiteral("Failed to write the export file.\n") + reason);
    }
    return Outcome::Success();
  }
  const Outcome placed = PutInPlace(partial, path);
  if (!placed) return Outcome::Failure(QStringLiteral("Failed to write the export file.\n") + placed.error);
  return Outcome::Success();
}

int RunExport(const QStringList& arguments) {
  const QString name = QStringLiteral("export");
  const auto parsed = ParseArguments(name, arguments, {{"--csv", true}, {"--force"}}, 0);
  if (!parsed) return kExitUsage;
  if (!parsed->has("--csv") || parsed->value("--csv").isEmpty()) {
    PrintError(name, QStringLiteral("missing --csv FILE (- for standard output)"));
    return kExitUsage;
  }
  const QString target = parsed->value("--csv");
  if (target != u'-') {
    if (const QString refusal = RefusalToExportTo(target, parsed->has("--force"));
        !refusal.isEmpty()) {
      PrintError(name, refusal);
      return kExitFailure;
    }
  }
  SnippetDatabase db;
  const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
  // A damaged library is read as far as it can be, as the window's export does: the export
  // is how its snippets are rescued.
  bool damaged = false;
  if (!OpenLibraryFor(db, LibraryUse::Read, name, &damaged)) return kExitFailure;
  Outcome outcome;
  if (target == u'-') {
    QFile out;
    if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly)) {
      PrintError(name, QStringLiteral("cannot write to standard output"));
      return kExitFailure;
    }
    outcome = WriteCsv(db, out);
  } else {
    // The window's export: whole or nothing, owner-only; a pipe or device in place.
    outcome = ExportCsvToFile(db, target, parsed->has("--force"));
  }
  if (!outcome) {
    if (outcome.code != 0) return DatabaseFailure(name, db);
    PrintError(name, outcome.error);
    return kExitFailure;
  }
  if (damaged)
    PrintError(name, QStringLiteral("the library %1 is damaged; every snippet that could be read "
                                    "was exported (import the export into a new library, or "
                                    "restore a backup)")
                         .arg(LibraryFilePath()));
  return 0;
}

int RunBackup(const QStringList& arguments) {
  const QString name = QStringLiteral("backup");
  const auto parsed = ParseArguments(name, arguments, {}, 1);
  if (!parsed) return kExitUsage;
  // The menu's name and place: the home folder, dated as the locale writes dates.
  const QString path = parsed->positional.isEmpty()
                           ? DefaultBackupPath(QDir::homePath(), DateLocaleIdentifier(),
                                               QDateTime::currentDateTime())
                           : parsed->positional[0];
  RemoveAbandonedCopies(QDir::homePath(), LibraryFilePath());
  SnippetDatabase db;
  const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
  if (!OpenLibraryFor(db, LibraryUse::Read, name)) return kExitFailure;
  // The dated name is taken once a day and a backup never overwrites: say so, and how to
  // write another.
  if (parsed->positional.isEmpty() && QFileInfo::exists(path)) {
    PrintError(name, QStringLiteral("today's backup %1 exists already, and a backup never "
                                    "replaces a file. To write another, name its file: "
                                    "quorvil backup FILE")
                         .arg(path));
    return kExitFailure;
  }
  const Outcome outcome = BackupTo(db, path);
  if (!outcome) {
    const int primary = outcome.code & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
      return DatabaseFailure(name, db);
    // The outcome's own reason (a name taken, a link in the way), without its title.
    QString reason = outcome.error;
    reason.remove(QStringLiteral("Failed to backup database: "));
    PrintError(name, QStringLiteral("cannot back up to %1: %2").arg(path, reason));
    return kExitFailure;
  }
  WriteOut(QStringLiteral("Database backed up to: %1\n").arg(path).toUtf8());
  return 0;
}
