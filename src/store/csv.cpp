#include "store/csv.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>
#include <charconv>

namespace {

bool NeedsQuotes(QByteArrayView utf8) {
  for (char c : utf8)
    if (c == ',' || c == '"' || c == '\n' || c == '\r') return true;
  return false;
}

// Quoting works on the UTF-8 bytes: the four special characters are ASCII, and no byte of a
// multi-byte UTF-8 sequence is ASCII. Bytes read from the database (`fromDatabase`) are
// written as StoredTextAsWritten gives them, so invalid stored bytes come out as they
// always did (U+FFFD).
void AppendField(QByteArray& line, QByteArrayView utf8, bool alwaysQuoted, bool fromDatabase) {
  QByteArray normalised;
  if (fromDatabase) utf8 = StoredTextAsWritten(utf8, normalised);
  if (!alwaysQuoted && !NeedsQuotes(utf8)) {
    line.append(utf8);
    return;
  }
  line.append('"');
  qsizetype start = 0;
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '"') {
      line.append(utf8.sliced(start, i + 1 - start)).append('"');
      start = i + 1;
    }
  }
  line.append(utf8.sliced(start)).append('"');
}

void AppendRecord(QByteArray& line, const SnippetRowView& row, bool fromDatabase) {
  // Only the low eight bits of the stored mark count, so 257 is a favourite and 2 is not.
  const bool favorited = (row.favorite & 0xff) == 1;
  // The id is written as stored, so ids beyond 32 bits are written whole.
  char id[24];
  const auto written = std::to_chars(id, id + sizeof id, row.id);
  line.append(QByteArrayView(id, written.ptr - id)).append(',');
  AppendField(line, row.command, false, fromDatabase);
  line.append(',');
  AppendField(line, row.description, true, fromDatabase);
  line.append(',');
  AppendField(line, row.category, true, fromDatabase);
  line.append(',');
  AppendField(line, row.modificationDate, true, fromDatabase);
  line.append(',');
  AppendField(line, row.notes, false, fromDatabase);
  line.append(favorited ? QByteArrayView(",\"Yes\"\n") : QByteArrayView(",\"No\"\n"));
}

// Writes every row of the query; false at the first write that fails. Rows go from
// SQLite's UTF-8 to the device without passing through UTF-16.
bool WriteRows(Statement& rows, QIODevice& out) {
  // Records are gathered and written some tens of kilobytes at a time.
  constexpr qsizetype kChunk = 1 << 16;
  QByteArray chunk = CsvHeader();
  chunk.reserve(kChunk + 4096);
  while (rows.NextRow()) {
    AppendRecord(chunk, ReadSnippetRow(rows), true);
    if (chunk.size() >= kChunk) {
      if (out.write(chunk) < 0) return false;
      chunk.clear();  // keeps its room
    }
  }
  if (!chunk.isEmpty() && out.write(chunk) < 0) return false;
  auto* file = qobject_cast<QFileDevice*>(&out);
  return !file || file->flush();
}

}  // namespace

QByteArrayView StoredTextAsWritten(QByteArrayView stored, QByteArray& scratch) {
  // Plain ASCII, the common case, is checked first: it is valid UTF-8 without a mark.
  bool ascii = true;
  for (char c : stored) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii || (stored.isValidUtf8() && !stored.startsWith("\xEF\xBB\xBF"))) return stored;
  scratch = QString::fromUtf8(stored).toUtf8();
  return scratch;
}

QByteArray CsvHeader() {
  return QByteArrayLiteral("ID,Command,Description,Category,Modification Date,Notes,Favorited\n");
}

QByteArray CsvRecord(const Snippet& snippet) {
  const QByteArray command = snippet.command.toUtf8(), description = snippet.description.toUtf8(),
                   category = snippet.category.toUtf8(),
                   modificationDate = snippet.modificationDate.toUtf8(),
                   notes = snippet.notes.toUtf8();
  QByteArray line;
  AppendRecord(line, {snippet.id, command, description, category, modificationDate, notes,
                      snippet.favorite},
               false);
  return line;
}

Outcome WriteCsv(SnippetDatabase& db, QIODevice& out) {
  if (!IsOpen(db))
    return Outcome::Failure(QStringLiteral("Database connection is invalid.\n") + LastErrorText(db));
  Statement rows = Query(db, SnippetRowsQuery(kWindowOrder));
  const auto readFailed = [&db] {
    return Outcome::Failure(
        QStringLiteral("Failed to retrieve data from database.\n") + LastErrorText(db),
        db.lastErrorCode);
  };
  if (!rows) return readFailed();
  // The file is made only once the rows can be read: a failed query leaves nothing behind.
  if (!out.isOpen() && !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    // Saying nothing here would leave the user looking for a file that was never made.
    return Outcome::Failure(QStringLiteral("Failed to create the export file.\n") +
                            out.errorString());
  }
  bool failed = !WriteRows(rows, out);
  QString problem = out.errorString();
  // A row that cannot be read (a locked or damaged file) ends the rows early; the export
  // must then fail rather than claim a partial file is the whole library.
  if (!failed && !LastErrorText(db).isEmpty()) return readFailed();
  if (auto* file = qobject_cast<QFileDevice*>(&out); !failed && file &&
                                                     file->error() != QFileDevice::NoError) {
    failed = true;
    problem = file->errorString();
  }
  // A full disk or a vanished device must not be reported as a finished export.
  if (failed)
    return Outcome::Failure(QStringLiteral("Failed to write the export file.\n") + problem);
  return Outcome::Success();
}

Outcome WriteCsvFile(SnippetDatabase& db, const QString& path) {
  // A file is written under a name of its own and renamed over the chosen one only when
  // whole, owner-only since snippets hold secrets; a device or a pipe the user picked is
  // written directly, as it cannot be replaced.
  const QFileInfo target(path);
  if (target.exists() && !target.isFile() && !target.isDir()) {
    QFile file(path);
    const Outcome outcome = WriteCsv(db, file);
    file.close();
    return outcome;
  }
  QSaveFile file(path);
  const Outcome outcome = WriteCsv(db, file);
  if (!outcome) {
    file.cancelWriting();
    return outcome;
  }
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  if (!file.commit())
    return Outcome::Failure(QStringLiteral("Failed to write the export file.\n") + file.errorString());
  return outcome;
}
