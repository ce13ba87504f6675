#include "store/csv_export.h"

#include <QFile>
#include <charconv>

#include "app/app.h"
#include "app/message_box.h"
#include "store/database.h"
#include "store/dates.h"
#include "ui/identifiers.h"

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

void FocusSearchField(App& app) {
  if (!app.gui.WindowExists(window::Main)) return;
  app.gui.BringToFront(window::Main);
  app.gui.Focus(control::SearchField);
}

void ShowError(App& app, const QString& text) {
  ShowMessageBox(app, QStringLiteral("Error!"), text, 0);
}

// Writes every row of the open query; false at the first write that fails. Rows go from
// SQLite's UTF-8 to the file without passing through UTF-16.
bool WriteRows(App& app, QFile& file) {
  SnippetDatabase& db = app.state.Database;
  // Records are gathered and written some tens of kilobytes at a time.
  constexpr qsizetype kChunk = 1 << 16;
  QByteArray chunk = CsvHeader();
  chunk.reserve(kChunk + 4096);
  while (NextRow(db)) {
    // The id is taken as stored, so ids beyond 32 bits are written whole.
    char id[24];
    const auto written = std::to_chars(id, id + sizeof id, ColumnInteger64(db, 0));
    AppendRecord(chunk, QByteArrayView(id, written.ptr - id), ColumnUtf8(db, 1),
                 ColumnUtf8(db, 2), ColumnUtf8(db, 3), ColumnUtf8(db, 4), ColumnUtf8(db, 5),
                 ColumnInteger(db, 6), true);
    if (chunk.size() >= kChunk) {
      if (file.write(chunk) < 0) return false;
      chunk.clear();  // keeps its room
    }
  }
  if (!chunk.isEmpty() && file.write(chunk) < 0) return false;
  return file.flush();
}

// A row that cannot be read (a locked or damaged file) ends the rows early; the export
// must then fail rather than claim a partial file is the whole library.
bool RowsFailed(const SnippetDatabase& db) { return !LastErrorText(db).isEmpty(); }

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

void ExportCsv(App& app) {
  SnippetDatabase& db = app.state.Database;
  const QString pattern = DatePattern(app.os.system.LocaleIdentifier(),
                                      QStringLiteral("MMddyyyy_HHmmss"),
                                      QStringLiteral("ddMMyyyy_HHmmss"));
  const QString proposedName =
      QStringLiteral("Commands_") + FormatNow(app, pattern) + QStringLiteral("_Export.csv");
  const QString path = app.os.alerts.ChooseSaveFile(
      QStringLiteral("Export CSV File"), proposedName, QStringLiteral("CSV Files (*.csv)|*.csv"));
  if (path.isEmpty()) {
    FocusSearchField(app);
    return;
  }
  if (!IsOpen(db)) {
    ShowError(app, QStringLiteral("Database connection is invalid.\n") + LastErrorText(db));
    FocusSearchField(app);
    return;
  }
  if (!Query(db, QStringLiteral("SELECT id, command, description, category, modification_date, "
                                "notes, favorite FROM commands ORDER BY favorite DESC, "
                                "modification_date DESC"))) {
    ShowError(app, QStringLiteral("Failed to retrieve data from database.\n") + LastErrorText(db));
    FocusSearchField(app);
    return;
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    // Saying nothing here would leave the user looking for a file that was never made.
    FinishQuery(db);
    ShowError(app, QStringLiteral("Failed to create the export file.\n") + file.errorString());
    FocusSearchField(app);
    return;
  }
  bool failed = !WriteRows(app, file);
  QString problem = file.errorString();  // closing clears it
  file.close();
  if (!failed && RowsFailed(db)) {
    FinishQuery(db);
    ShowError(app, QStringLiteral("Failed to retrieve data from database.\n") + LastErrorText(db));
    FocusSearchField(app);
    return;
  }
  if (!failed && file.error() != QFileDevice::NoError) {
    failed = true;
    problem = file.errorString();
  }
  // A full disk or a vanished device must not be reported as a finished export.
  if (failed) {
    FinishQuery(db);
    ShowError(app, QStringLiteral("Failed to write the export file.\n") + problem);
    FocusSearchField(app);
    return;
  }
  app.os.sound.Play(SoundKind::Done);
  ShowMessageBox(app, QStringLiteral("Export Complete!"),
                 QStringLiteral("Data successfully exported to ") + path, kMessageNoteIcon);
  FinishQuery(db);
  FocusSearchField(app);
}
