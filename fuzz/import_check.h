#pragma once
// What the import fuzz targets share: two parses of the same snippets must give the same
// values, and whatever was refused stays refused.
#include "fuzz_text.h"
#include "store/import_formats.h"

inline bool SameValues(const Snippet& a, const Snippet& b) {
  return a.command == b.command && a.description == b.description && a.category == b.category &&
         a.notes == b.notes && a.favorite == b.favorite && a.modificationDate == b.modificationDate;
}

inline void CheckSameRecords(const ParsedImport& first, const ParsedImport& again) {
  FUZZ_CHECK(again.error.isEmpty());
  FUZZ_CHECK(again.invalidLines.empty());
  FUZZ_CHECK(again.records.size() == first.records.size());
  for (std::size_t i = 0; i < first.records.size(); ++i)
    FUZZ_CHECK(SameValues(first.records[i].snippet, again.records[i].snippet));
}
