#pragma once
// What the import fuzz targets share: two parses of the same snippets must give the same
// values, and whatever was refused stays refused.
#include "fuzz_text.h"
#include "store/import_formats.h"

inline bool SameValues(const Snippet& a, const Snippet& b) {
  return a.command == b.command && a.description == b.description && a.category == b.category &&
         a.notes == b.notes && a.favorite == b.favorite && a.modificationDate == b.modificationDate;
}

// Printed when a check fails, so a crash log says which field came back different.
inline void PrintSnippet(const char* label, const Snippet& s) {
  fprintf(stderr, "%s: command=%s description=%s category=%s notes=%s favorite=%d date=%s\n", label,
          qPrintable(QString(s.command).toUtf8().toPercentEncoding(" ")),
          qPrintable(QString(s.description).toUtf8().toPercentEncoding(" ")),
          qPrintable(QString(s.category).toUtf8().toPercentEncoding(" ")),
          qPrintable(QString(s.notes).toUtf8().toPercentEncoding(" ")), int(s.favorite),
          qPrintable(s.modificationDate));
}

inline void CheckSameRecords(const ParsedImport& first, const ParsedImport& again) {
  if (!again.error.isEmpty() || !again.invalidLines.empty() ||
      again.records.size() != first.records.size()) {
    fprintf(stderr, "again: error=%s invalid lines=%zu records=%zu of %zu\n",
            qPrintable(again.error), again.invalidLines.size(), again.records.size(),
            first.records.size());
    for (const ImportRecord& record : first.records) PrintSnippet("first", record.snippet);
  }
  FUZZ_CHECK(again.error.isEmpty());
  FUZZ_CHECK(again.invalidLines.empty());
  FUZZ_CHECK(again.records.size() == first.records.size());
  for (std::size_t i = 0; i < first.records.size(); ++i) {
    if (SameValues(first.records[i].snippet, again.records[i].snippet)) continue;
    PrintSnippet("first", first.records[i].snippet);
    PrintSnippet("again", again.records[i].snippet);
    FUZZ_CHECK(false);
  }
}
