#include "store/csv_export.h"

#include <QFile>

#include "app/app.h"
#include "app/message_box.h"
#include "store/database.h"
#include "store/dates.h"
#include "ui/identifiers.h"

namespace {

QString Quoted(const QString& value) {
  QString doubled = value;
  doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QString QuotedWhenNeeded(const QString& value) {
  for (QChar c : value) {
    if (c == u',' || c == u'"' || c == u'\n' || c == u'\r') return Quoted(value);
  }
  return value;
}

void FocusSearchField(App& app) {
  if (!app.gui.WindowExists(window::Main)) return;
  app.gui.BringToFront(window::Main);
  app.gui.Focus(control::SearchField);
}

void ShowError(App& app, const QString& text) {
  ShowMessageBox(app, QStringLiteral("Error!"), text, 0);
}

// Writes every row of the open query; false at the first write that fails.
bool WriteRows(App& app, QFile& file) {
  SnippetDatabase& db = app.state.Database;
  if (file.write(CsvHeader()) < 0) return false;
  while (NextRow(db)) {
    // The id is read as text so that ids beyond 32 bits are written as stored.
    const QByteArray record =
        CsvRecord(ColumnText(db, 0).toLongLong(), ColumnText(db, 1), ColumnText(db, 2),
                  ColumnText(db, 3), ColumnText(db, 4), ColumnText(db, 5), ColumnInteger(db, 6));
    if (file.write(record) < 0) return false;
  }
  return file.flush();
}

// A row that cannot be read (a locked or damaged file) ends the rows early; the export
// must then fail rather than claim a partial file is the whole library.
bool RowsFailed(const SnippetDatabase& db) { return !LastErrorText(db).isEmpty(); }

}  // namespace

QByteArray CsvHeader() {
  return QByteArrayLiteral("ID,Command,Description,Category,Modification Date,Notes,Favorited\n");
}

QByteArray CsvRecord(qint64 id, const QString& command, const QString& description,
                     const QString& category, const QString& modificationDate,
                     const QString& notes, int favorite) {
  // Only the low eight bits of the stored mark count, so 257 is a favourite and 2 is not.
  const bool favorited = (favorite & 0xff) == 1;
  const QString line = QString::number(id) + u',' + QuotedWhenNeeded(command) + u',' +
                       Quoted(description) + u',' + Quoted(category) + u',' +
                       Quoted(modificationDate) + u',' + QuotedWhenNeeded(notes) + u',' +
                       Quoted(favorited ? QStringLiteral("Yes") : QStringLiteral("No")) + u'\n';
  return line.toUtf8();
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
