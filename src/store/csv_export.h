#pragma once
#include <QByteArray>
#include <QString>

struct App;

void ExportCsv(App& app);

// The first line of every export, with its line feed.
QByteArray CsvHeader();
// One record of the export as UTF-8 bytes, ending in a line feed. Command and notes are
// quoted only when they must be; description, category, date and the favourite mark always.
QByteArray CsvRecord(qint64 id, const QString& command, const QString& description,
                     const QString& category, const QString& modificationDate,
                     const QString& notes, int favorite);
