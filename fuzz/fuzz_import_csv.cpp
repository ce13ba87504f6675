// Any bytes read as a CSV export: no crash, and every record read writes back (as the
// export writes it) to a file that reads again to the same values.
#include "import_check.h"
#include "store/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const ParsedImport first =
      ParseQuorvilCsv(QByteArrayView(reinterpret_cast<const char*>(bytes), qsizetype(size)));
  QByteArray written = CsvHeader();
  for (const ImportRecord& record : first.records) {
    const Snippet& s = record.snippet;
    written += CsvRecord({.command = s.command,
                          .description = s.description,
                          .category = s.category,
                          .notes = s.notes,
                          .favorite = s.favorite,
                          .id = record.line,
                          .modificationDate = s.modificationDate});
  }
  CheckSameRecords(first, ParseQuorvilCsv(written));
  return 0;
}
