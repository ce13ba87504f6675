// list, add, export and backup: the window's library flows, from a terminal.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLocale>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/library_rows.h"
#include "cli/support.h"
#include "store/backup.h"
#include "store/csv.h"
#include "store/import_formats.h"
#include "store/snippets.h"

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
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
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

void AppendRow(QByteArray& out, const SnippetRowView& row, ListFormat format) {
  switch (format) {
    case ListFormat::Lines: {
      // One snippet, one line: the line breaks of a multi-line command are written as \n
      // (and \r), which -0 and --json avoid for a reader that needs the exact bytes.
      QByteArray scratch;
      const QByteArrayView text = StoredTextAsWritten(row.command, scratch);
      qsizetype from = 0;
      for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        out += text.sliced(from, i - from);
        out += text[i] == '\n' ? "\\n" : "\\r";
        from = i + 1;
      }
      out += text.sliced(from);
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
      name, arguments, {{"--category", true}, {"--json", false}, {"-0", false}}, 1);
  if (!parsed) return kExitUsage;
  if (parsed->has("--json") && parsed->has("-0")) {
    PrintError(name, QStringLiteral("--json and -0 cannot be combined"));
    return kExitUsage;
  }
  const ListFormat format = parsed->has("--json") ? ListFormat::Json
                            : parsed->has("-0")   ? ListFormat::Nul
                                                  : ListFormat::Lines;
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
  QByteArray out;
  if (filter.text.isEmpty() && filter.allCategories) {
    // Nothing to match: the rows go straight from the query to the output. The query's
    // sort has read every row before it returns the first, so the rule above holds while
    // the output is written as it comes.
    constexpr qsizetype kChunk = 1 << 16;
    out.reserve(2 * kChunk);
    while (rows && rows.NextRow()) {
      AppendRow(out, ReadSnippetRow(rows), format);
      if (out.size() >= kChunk) {
        if (!WriteOut(out)) return kExitFailure;
        out.resize(0);
      }
    }
    if (!rows || !LastErrorText(db).isEmpty()) return DatabaseFailure(name, db);
  } else {
    const auto library = LoadLibraryRows(db, rows, format == ListFormat::Json);
    if (!library) return DatabaseFailure(name, db);
    for (const std::int32_t match : library->entries.FindMatches(filter))
      AppendRow(out, ViewOf(library->rows[std::size_t(match)]), format);
  }
  rows.Finish();
  Close(db);
  return WriteOut(out) ? 0 : kExitFailure;
}

int RunAdd(const QStringList& arguments) {
  const QString name = QStringLiteral("add");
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
    if (*pinned >= kPinLimit) {
      PrintError(name, QStringLiteral("Favorite Limit Reached! You can only have up to 5 "
                                      "favorite Snippets."));
      return kExitFailure;
    }
  }
  const Outcome outcome = InsertSnippet(db, snippet);
  if (IsDuplicateCommand(outcome)) {
    PrintError(name, QStringLiteral("the command is in the library already"));
    return kExitFailure;
  }
  if (!outcome) return DatabaseFailure(name, db);
  return 0;
}

int RunExport(const QStringList& arguments) {
  const QString name = QStringLiteral("export");
  const auto parsed = ParseArguments(name, arguments, {{"--csv", true}}, 0);
  if (!parsed) return kExitUsage;
  if (!parsed->has("--csv") || parsed->value("--csv").isEmpty()) {
    PrintError(name, QStringLiteral("missing --csv FILE (- for standard output)"));
    return kExitUsage;
  }
  const QString target = parsed->value("--csv");
  SnippetDatabase db;
  const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
  if (!OpenLibraryFor(db, LibraryUse::Read, name)) return kExitFailure;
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
    outcome = WriteCsvFile(db, target);
  }
  if (!outcome) {
    if (outcome.code != 0) return DatabaseFailure(name, db);
    PrintError(name, outcome.error);
    return kExitFailure;
  }
  return 0;
}

int RunBackup(const QStringList& arguments) {
  const QString name = QStringLiteral("backup");
  const auto parsed = ParseArguments(name, arguments, {}, 1);
  if (!parsed) return kExitUsage;
  // The menu's name and place: the home folder, dated as the locale writes dates.
  const QString path = parsed->positional.isEmpty()
                           ? DefaultBackupPath(QDir::homePath(), QLocale::system().name(),
                                               QDateTime::currentDateTime())
                           : parsed->positional[0];
  SnippetDatabase db;
  const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
  if (!OpenLibraryFor(db, LibraryUse::Read, name)) return kExitFailure;
  const Outcome outcome = BackupTo(db, path);
  if (!outcome) {
    const int primary = outcome.code & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
      return DatabaseFailure(name, db);
    PrintError(name, QStringLiteral("cannot back up to %1: %2").arg(path, LastErrorText(db)));
    return kExitFailure;
  }
  WriteOut(QStringLiteral("Database backed up to: %1\n").arg(path).toUtf8());
  return 0;
}
