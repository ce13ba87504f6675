#pragma once
// The library as CSV: one header line, then one record per snippet in display order.
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "store/database.h"
#include "store/outcome.h"
#include "store/snippet_row.h"

// The first line of every export, with its line feed.
QByteArray CsvHeader();
// One record of the export as UTF-8 bytes, ending in a line feed. Command and notes are
// quoted only when they must be; description, category, date and the favourite mark always.
QByteArray CsvRecord(const Snippet& snippet);
// The bytes a text read from the database is written as: the stored bytes themselves when
// they are valid UTF-8 without a leading byte order mark, otherwise what Qt's UTF-8 decoder
// and encoder make of them (U+FFFD for each invalid sequence, the mark dropped). `scratch`
// holds the result when it differs.
QByteArrayView StoredTextAsWritten(QByteArrayView stored, QByteArray& scratch);

// Writes every snippet to `out`. A device not yet open is opened for writing (truncated)
// once the rows can be read, so a failed read creates no file. The caller closes it.
Outcome WriteCsv(SnippetDatabase& db, QIODevice& out);

// Writes every snippet as CSV to the file at `path`. A new or ordinary file appears whole
// or not at all, owner-only; a device or a pipe is written directly.
Outcome WriteCsvFile(SnippetDatabase& db, const QString& path);
