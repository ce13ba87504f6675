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

void AppendRecord(QByteArray& line, QByteArrayView id, QByteArrayView command,
                  QByteArrayView description, QByteArrayView category,
                  QByteArrayView modificationDate, QByteArrayView notes, int favorite,
                  bool fromDatabase) {
  // Only the low eight bits of the stored mark count, so 257 is a favourite and 2 is not.
  const bool favorited = (favorite & 0xff) == 1;
  line.append(id).append(',');
  AppendField(line, command, false, fromDatabase);
  line.append(',');
  AppendField(line, description, true, fromDatabase);
  line.append(',');
  AppendField(line, category, true, fromDatabase);
  line.append(',');
  AppendField(line, modificationDate, true, fromDatabase);
  line.append(',');
  AppendField(line, notes, false, fromDatabase);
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
    // The id is taken as stored, so ids beyond 32 bits are written whole.
    char id[24];
    const auto written = std::to_chars(id, id + sizeof id, rows.ColumnInteger64(0));
    AppendRecord(chunk, QByteArrayView(id, written.ptr - id), rows.ColumnUtf8(1),
                 rows.ColumnUtf8(2), rows.ColumnUtf8(3), rows.ColumnUtf8(4), rows.ColumnUtf8(5),
                 rows.ColumnInteger(6), true);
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

QByteArray CsvRecord(qint64 id, const QString& command, const QString& description,
                     const QString& category, const QString& modificationDate,
                     const QString& notes, int favorite) {
  QByteArray line;
  AppendRecord(line, QByteArray::number(id), command.toUtf8(), description.toUtf8(),
               category.toUtf8(), modificationDate.toUtf8(), notes.toUtf8(), favorite, false);
  return line;
}

Outcome WriteCsv(SnippetDatabase& db, QIODevice& out) {
  if (!IsOpen(db))
    return Outcome::Failure(QStringLiteral("Database connection is invalid.\n") + LastErrorText(db));
  Statement rows = Query(db, QStringLiteral("SELECT id, command, description, category, "
                                            "modification_date, notes, favorite FROM commands "
                                            "ORDER BY favorite DESC, modification_date DESC"));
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
