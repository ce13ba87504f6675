/*
 * Turns one line of the sync history back into an ordinary edit. TakeBackReplacedValue reads the
 * line, finds the snippet's present row through its uid, then either deletes the snippet or
 * changes one field in a copy and passes that through CheckEdit to UpdateSnippet. The sync tables
 * are only read here.
 */
#include "sync/take_back.h"

#include "store/import_formats.h"
#include "store/result_list.h"
#include "store/snippets.h"

namespace {

// An empty `replaced` can be a NULL or a text that really was empty, so `replacedSomething` comes
// from the line's kind instead: an empty description that lost a conflict can still be put back.
struct HistoryLine {
  QString kind, uid, field, replaced;
  bool replacedSomething = false;
};

std::optional<HistoryLine> ReadLine(SnippetDatabase& db, qint64 line) {
  Statement row = Query(db, QStringLiteral("SELECT kind, uid, field, IFNULL(replaced, ''), "
                                           "kind IN ('conflict', 'unpinned') FROM "
                                           "sync_history WHERE rowid = ?1"),
                        {line});
  if (!row || !row.NextRow()) return std::nullopt;
  return HistoryLine{row.ColumnText(0), row.ColumnText(1), row.ColumnText(2), row.ColumnText(3),
                     row.ColumnInteger(4) != 0};
}

// The snippet the line is about as the library holds it now: the row the last sync gave
// it, which keeps its number through edits made here since.
std::optional<Snippet> SnippetNow(SnippetDatabase& db, const QString& uid) {
  // A uid without a row in sync_rows makes the subquery NULL, which equals no id, so the result is
  // empty.
  Statement row = Query(
      db, SnippetRowsQuery(" WHERE id = (SELECT snippet_id FROM sync_rows WHERE uid = ?1)"), {uid});
  if (row && row.NextRow()) return ToSnippet(ReadSnippetRow(row));
  return std::nullopt;
}

// For messages only: a text of 70 characters stays whole, one of 71 shows its first 70 and three
// dots.
QString Quoted(const QString& text) {
  constexpr qsizetype kShown = 70;
  return u'\'' + (text.size() > kShown ? text.left(kShown) + QStringLiteral("...") : text) + u'\'';
}

Outcome Refused(const QString& why) { return Outcome::Failure(why); }

}  // namespace

Outcome TakeBackReplacedValue(SnippetDatabase& db, qint64 line, QString* done) {
  const std::optional<HistoryLine> read = ReadLine(db, line);
  if (!read) {
    // An empty result stands for a missing row as well as a failed read; the library's error text
    // tells the two apart.
    if (!LastErrorText(db).isEmpty()) return Outcome::Failure(LastErrorText(db), db.lastErrorCode);
    return Refused(QStringLiteral("the sync history has no line %1").arg(line));
  }
  // A date is refused even on a conflict line, before the snippet is looked up.
  if (!read->replacedSomething || read->field == QLatin1String("date"))
    return Refused(QStringLiteral("line %1 (%2) replaced no value").arg(line).arg(read->kind));
  const std::optional<Snippet> stored = SnippetNow(db, read->uid);
  if (!stored) {
    if (!LastErrorText(db).isEmpty()) return Outcome::Failure(LastErrorText(db), db.lastErrorCode);
    return Refused(QStringLiteral("the snippet of line %1 is not in the library any more").arg(line));
  }
  const QString& field = read->field;
  const QString& value = read->replaced;
  // Built from the command as stored before the edit, so taking back a command still names the
  // snippet by the one it had.
  const QString what = QStringLiteral("%1 of %2").arg(field, Quoted(stored->command));

  if (field == QLatin1String("deleted")) {
    // The snippet is here, so only a deletion can be put back, as `quorvil delete` makes it.
    if (value != QLatin1String("1")) {
      *done = QStringLiteral("%1 is in the library already").arg(Quoted(stored->command));
      return Outcome::Success();
    }
    const Outcome deleted = DeleteSnippetRow(db, stored->command);
    if (deleted) *done = QStringLiteral("took back the deletion of %1").arg(Quoted(stored->command));
    return deleted;
  }

  // The edit as `quorvil edit` and the editor read their fields: the command loses its
  // leading spaces only, the other texts are trimmed, a category is one of the list.
  Snippet edited = *stored;
  if (field == QLatin1String("command")) {
    edited.command = TrimLeadingSpaces(value);
    if (edited.command.isEmpty()) return Refused(QStringLiteral("the command is empty"));
  } else if (field == QLatin1String("description")) {
    edited.description = TrimSpaces(value);
  } else if (field == QLatin1String("notes")) {
    edited.notes = TrimSpaces(value);
  } else if (field == QLatin1String("category")) {
    // An unknown name comes back empty, which the next check turns into a refusal listing the
    // valid ones.
    edited.category = KnownCategory(value);
    if (edited.category.isEmpty())
      return Refused(QStringLiteral("unknown category '%1' (one of: %2)")
                         .arg(value, SnippetCategories().join(QStringLiteral(", "))));
  } else if (field == QLatin1String("pin")) {
    // Any text but "1" means not pinned. Putting a pin back can still be refused by CheckEdit
    // below.
    edited.favorite = value == QLatin1String("1") ? 1 : 0;
  } else {
    return Refused(QStringLiteral("line %1 is about a field this version does not edit (%2)")
                       .arg(line)
                       .arg(field));
  }
  // Compared after trimming: a description of "list files " against a stored "list files" ends
  // here as a success with nothing written.
  if (edited.command == stored->command && edited.description == stored->description &&
      edited.notes == stored->notes && edited.category == stored->category &&
      edited.favorite == stored->favorite) {
    *done = QStringLiteral("%1 holds that value already").arg(what);
    return Outcome::Success();
  }
  const EditCheck check = CheckEdit(db, *stored, edited);
  if (check.kind == EditCheck::Unreadable)
    return Outcome::Failure(LastErrorText(db), db.lastErrorCode);
  if (check.kind != EditCheck::Allowed) return Refused(check.text);
  bool matched = false;
  // The row is found by its old command, since `edited` may carry a new one.
  const Outcome outcome = UpdateSnippet(db, stored->command, edited, &matched);
  // Tested ahead of the general failure so that the user reads a sentence about the command, not
  // the library's error text.
  if (IsDuplicateCommand(outcome)) return Refused(QStringLiteral("the command is in the library already"));
  if (!outcome) return outcome;
  // An update that matches no row is still a success to the library, so `matched` has to be
  // checked before reporting the value as taken back.
  if (!matched) return Refused(QStringLiteral("the snippet of line %1 is not in the library any more").arg(line));
  *done = QStringLiteral("took back %1: %2").arg(what, Quoted(value));
  return outcome;
}
