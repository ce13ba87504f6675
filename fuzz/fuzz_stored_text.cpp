// Texts read from the database as UTF-8 bytes are used without converting them where that
// is safe, and each shortcut must agree with converting the bytes afresh:
// - comparing them with a text already held says equal for the text the conversion gives,
//   exactly when the bytes are valid UTF-8, and never for any other text;
// - the bytes an export writes are what the conversion there and back gives.
#include "fuzz_text.h"
#include "store/fixed_text.h"
#include "store/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const std::string stored = data.ConsumeRandomLengthString(3000);
  const QString other = RemainingText(data);
  const QByteArrayView utf8(stored.data(), qsizetype(stored.size()));
  const QString converted = QString::fromUtf8(utf8);
  FUZZ_CHECK(SameAsUtf8(converted, utf8) == utf8.isValidUtf8());
  if (SameAsUtf8(other, utf8)) FUZZ_CHECK(other == converted);
  // A text one unit shorter or longer than the conversion is never the same.
  if (!converted.isEmpty()) FUZZ_CHECK(!SameAsUtf8(QStringView(converted).chopped(1), utf8));
  FUZZ_CHECK(!SameAsUtf8(converted + QChar(u'x'), utf8));

  QByteArray scratch;
  FUZZ_CHECK(StoredTextAsWritten(utf8, scratch) == converted.toUtf8());
  return 0;
}
