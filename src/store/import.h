#pragma once
// Bringing snippets into the library from a file: Quorvil's own CSV export or another
// tool's snippets. The whole import is one transaction: it lands whole or not at all.
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <climits>
#include <optional>
#include <vector>

#include "store/database.h"
#include "store/import_formats.h"

struct ImportOptions {
  std::optional<ImportFormat> format;  // nothing: judged from the content and the file name
  bool dryRun = false;                 // count what would happen, write nothing
  QDateTime now;                       // the stamp of records without a date; invalid: now
};

struct ImportResult {
  bool ok = true;
  QString error;  // why nothing was imported; empty on success
  int code = 0;   // SQLite's extended result code of a failed write, or 0
  ImportFormat format = ImportFormat::Csv;
  int imported = 0;
  int duplicates = 0;   // commands in the library already (or earlier in the file): skipped
  int pinsDropped = 0;  // pins over the limit: imported unpinned
  int descriptionsMoved = 0;  // descriptions too long for the field, kept whole in the notes
  int placeholderNamesRewritten = 0;  // `<my param>` made `<my_param>`
  int keptInNotes = 0;  // another tool's settings with no place here, kept in the notes
  bool dryRun = false;        // counted only: the summary says what would happen
  std::vector<InvalidRecord> invalidLines;  // records refused: where they start and why
};

// The largest file an import reads: 100,000 snippets of 600 bytes each fit in it; a larger
// file is far more likely a wrong one, and the whole file is held in memory while parsed.
constexpr qint64 kImportFileLimit = qint64(64) * 1024 * 1024;
// Reads `path` and imports it. A failure leaves the library as it was. Only a regular file
// of at most kImportFileLimit bytes is read; a device, a pipe, a folder or a larger file is
// refused without being read.
ImportResult ImportFile(SnippetDatabase& db, const QString& path, const ImportOptions& options);
// The same for bytes already read; `fileName` only hints at the format.
ImportResult ImportContent(SnippetDatabase& db, QByteArrayView content, const QString& fileName,
                           const ImportOptions& options);

// The counts as one text for the user, then each refused record's line and reason, at most
// `shownLines` of them (a message box has room for a few, a terminal for all).
QString ImportSummary(const ImportResult& result, int shownLines = INT_MAX);
