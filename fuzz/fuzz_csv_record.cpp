// Every record the export writes reads back, by the usual CSV rules, as the seven values
// it was made from: no value can spill into the next field or the next record.
#include <QList>

#include "fuzz_text.h"
#include "store/csv.h"

namespace {

// Splits one CSV record (ending in a line feed) into fields; false when it is malformed
// or when anything follows the record's own line feed.
bool ParseRecord(const QByteArray& line, QList<QByteArray>& fields) {
  QByteArray field;
  bool quoted = false, wasQuoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < line.size() && line[i + 1] == '"') { field += '"'; ++i; }
        else quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      if (!field.isEmpty() || wasQuoted) return false;
      quoted = wasQuoted = true;
    } else if (c == ',' || c == '\n') {
      if (wasQuoted && quoted) return false;
      fields.append(field);
      field.clear();
      wasQuoted = false;
      if (c == '\n') return i + 1 == line.size();
    } else {
      if (wasQuoted) return false;
      if (c == '\r') return false;
      field += c;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const qint64 id = data.ConsumeIntegral<qint64>();
  const int favorite = data.ConsumeIntegral<int>();
  const QString description = TakeText(data, 100);
  const QString category = TakeText(data, 60);
  const QString date = TakeText(data, 30);
  const QString notes = TakeText(data, 2000);
  const QString command = RemainingText(data);
  const QByteArray record = CsvRecord({.command = command,
                                       .description = description,
                                       .category = category,
                                       .notes = notes,
                                       .favorite = favorite,
                                       .id = id,
                                       .modificationDate = date});
  QList<QByteArray> fields;
  FUZZ_CHECK(ParseRecord(record, fields));
  FUZZ_CHECK(fields.size() == 7);
  FUZZ_CHECK(fields[0] == QByteArray::number(id));
  FUZZ_CHECK(fields[1] == command.toUtf8());
  FUZZ_CHECK(fields[2] == description.toUtf8());
  FUZZ_CHECK(fields[3] == category.toUtf8());
  FUZZ_CHECK(fields[4] == date.toUtf8());
  FUZZ_CHECK(fields[5] == notes.toUtf8());
  FUZZ_CHECK(fields[6] == ((favorite & 0xff) == 1 ? "Yes" : "No"));
  return 0;
}
