// Any stored ShortKey1 value, however damaged, is parsed without harm; a parse that
// succeeds names a key from the table.
#include "fuzz_text.h"
#include "shortcut/key_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const KeyNameTable table = BuildKeyNameTable();
  FuzzedDataProvider data(bytes, size);
  const QString text = RemainingText(data);
  const ParsedShortcut parsed = ParseShortcutText(table, text);
  if (parsed.ok) {
    bool known = false;
    for (int code : table) known = known || std::uint32_t(code) == parsed.keyCode;
    FUZZ_CHECK(known);
    FUZZ_CHECK((parsed.modifiers & ~std::uint32_t(256 | 512 | 2048 | 4096)) == 0);
  }
  return 0;
}
