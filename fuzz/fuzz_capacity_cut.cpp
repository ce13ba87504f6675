// Cutting a text to a field's capacity keeps a prefix, never more than fits, never
// splits a surrogate pair, and drops at most the one unit that would split it.
#include "fuzz_text.h"
#include "store/fixed_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const qsizetype capacity = data.ConsumeIntegralInRange<qsizetype>(0, 5000);
  const QString text = RemainingText(data);
  const QString cut = CutToCapacity(text, capacity);
  FUZZ_CHECK(cut.size() <= capacity);
  FUZZ_CHECK(text.startsWith(cut));
  if (text.size() <= capacity) {
    FUZZ_CHECK(cut == text);
  } else {
    FUZZ_CHECK(cut.size() >= capacity - 1);
    const qsizetype n = cut.size();
    FUZZ_CHECK(!(n > 0 && text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate()));
  }
  const QString lower = LowerEachCharacter(text);
  FUZZ_CHECK(lower.size() == text.size());
  return 0;
}
