// The gear menu shows whatever shortcut text is stored; no text may break it.
#include "app/menus.h"
#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const QString label = ShortcutMenuLabel(RemainingText(data));
  FUZZ_CHECK(label.size() < (1 << 20));
  return 0;
}
