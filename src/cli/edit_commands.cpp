// edit and delete: the window's editor and its delete button, from a terminal, on a snippet
// named by the id `list --json` prints.
#include <QScopeGuard>

#include "cli/commands.h"
#include "cli/support.h"
#include "store/import_formats.h"
#include "store/result_list.h"
#include "store/snippets.h"

namespace {

// The window shows a long command cut to this many characters in its question.
constexpr qsizetype kShownCommandLimit = 70;

// The snippet with the id as `list --json` prints it, or nothing (and a line said) when the
// text is no id or no snippet has it.
std::optional<Snippet> SnippetById(SnippetDatabase& db, const QString& subcommand,
                                   const QString& text, int* status) {
  bool number = false;
  const qint64 id = text.toLongLong(&number);
  if (!number || id <= 0) {
    PrintError(subcommand, QStringLiteral("'%1' is no snippet id (the \"id\" of list --json)")
                               .arg(text));
    *status = kExitUsage;
    return std::nullopt;
  }
  Statement row = Query(db, SnippetRowsQuery(" WHERE id = ?1"), {id});
  if (row && row.NextRow()) return ToSnippet(ReadSnippetRow(row));
  if (!row || !LastErrorText(db).isEmpty()) {
    PrintError(subcommand, DatabaseProblem(db.lastErrorCode, LastErrorText(db), LibraryFilePath(),
                                           db.busyTimeoutMs));
  } else {
    PrintError(subcommand, QStringLiteral("no snippet has the id %1").arg(id));
  }
  *status = kExitFailure;
  return std::nullopt;
}

int DatabaseFailure(const QString& subcommand, const SnippetDatabase& db) {
  PrintError(subcommand, DatabaseProblem(db.lastErrorCode, LastErrorText(db), LibraryFilePath(),
                                         db.busyTimeoutMs));
  return kExitFailure;
}

}  // namespace

int RunEdit(const QStringList& arguments) {
  const QString name = QStringLiteral("edit");
  const auto parsed = ParseArguments(name, arguments,
                                     {{"--command", true},
                                      {"--description", true},
                                      {"--category", true},
                                      {"--notes", true},
                                      {"--pin", false},
                                      {"--unpin", false}},
                                     1);
  if (!parsed) return kExitUsage;
  if (parsed->positional.isEmpty()) {
    PrintError(name, QStringLiteral("missing ID (quorvil edit ID [--command TEXT] [--description "
                                    "TEXT] [--category NAME] [--notes TEXT] [--pin|--unpin])"));
    return kExitUsage;
  }
  if (parsed->has("--pin") && parsed->has("--unpin")) {
    PrintError(name, QStringLiteral("--pin and --unpin cannot be combined"));
    return kExitUsage;
  }
  if (parsed->values.empty()) {
    PrintError(name, QStringLiteral("nothing to change (give --command, --description, "
                                    "--category, --notes, --pin or --unpin)"));
    return kExitUsage;
  }
  // What can be judged without the library is judged first: the editor's reading of the
  // fields (the command loses leading spaces only, the others are trimmed) and its list
  // of categories.
  const QString command = TrimLeadingSpaces(parsed->value("--command"));
  if (parsed->has("--command") && command.isEmpty()) {
    PrintError(name, QStringLiteral("the command is empty"));
    return kExitUsage;
  }
  QString category;
  if (parsed->has("--category")) {
    const QString asked = TrimSpaces(parsed->value("--category"));
    category = KnownCategory(asked);
    if (category.isEmpty()) {
      PrintError(name, QStringLiteral("unknown category '%1' (one of: %2)")
                           .arg(asked, SnippetCategories().join(QStringLiteral(", "))));
      return kExitUsage;
    }
  }

  SnippetDatabase db;
  const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
  if (!OpenLibraryFor(db, LibraryUse::Write, name)) return kExitFailure;
  int status = 0;
  const std::optional<Snippet> stored = SnippetById(db, name, parsed->positional[0], &status);
  if (!stored) return status;

  Snippet edited = *stored;
  if (parsed->has("--command")) edited.command = command;
  if (parsed->has("--description")) edited.description = TrimSpaces(parsed->value("--description"));
  if (parsed->has("--notes")) edited.notes = TrimSpaces(parsed->value("--notes"));
  if (parsed->has("--category")) edited.category = category;
  if (parsed->has("--pin")) edited.favorite = 1;
  if (parsed->has("--unpin")) edited.favorite = 0;

  const EditCheck check = CheckEdit(db, *stored, edited);
  if (check.kind == EditCheck::Unreadable) return DatabaseFailure(name, db);
  if (check.kind != EditCheck::Allowed) {
    PrintError(name, check.text);
    return check.kind == EditCheck::TooLong ? kExitUsage : kExitFailure;
  }
  bool matched = false;
  const Outcome outcome = UpdateSnippet(db, stored->command, edited, &matched);
  if (IsDuplicateCommand(outcome)) {
    PrintError(name, QStringLiteral("the command is in the library already"));
    return kExitFailure;
  }
  if (!outcome) return DatabaseFailure(name, db);
  if (!matched) {  // deleted or replaced by another program between the read and the write
    PrintError(name, QStringLiteral("no snippet has the id %1 any more").arg(stored->id));
    return kExitFailure;
  }
  return 0;
}

int RunDelete(const QStringList& arguments) {
  const QString name = QStringLiteral("delete");
  const auto parsed = ParseArguments(name, arguments, {{"--yes", false}}, 1);
  if (!parsed) return kExitUsage;
  if (parsed->positional.isEmpty()) {
    PrintError(name, QStringLiteral("missing ID (quorvil delete ID [--yes])"));
    return kExitUsage;
  }
  SnippetDatabase db;
  const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
  if (!OpenLibraryFor(db, LibraryUse::Read, name)) return kExitFailure;
  int status = 0;
  const std::optional<Snippet> stored = SnippetById(db, name, parsed->positional[0], &status);
  if (!stored) return status;
  // The window's question, its long commands cut the same way; the answer is no unless
  // given on the terminal or by --yes.
  const QString shown = stored->command.size() > kShownCommandLimit
                            ? stored->command.left(kShownCommandLimit) + QStringLiteral("...")
                            : stored->command;
  if (!parsed->has("--yes") &&
      !ConfirmedOnTerminal(QStringLiteral("Are you sure you want to delete '%1'?").arg(shown))) {
    PrintError(name, QStringLiteral("not deleted (confirm on a terminal, or pass --yes)"));
    return kExitFailure;
  }
  if (const Outcome outcome = DeleteSnippetRow(db, stored->command); !outcome)
    return DatabaseFailure(name, db);
  return 0;
}
