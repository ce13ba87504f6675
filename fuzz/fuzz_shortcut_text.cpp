// Any stored ShortKey1 value, however damaged, is parsed without harm; a parse that
// succeeds names a key from the table, and its mask adds each modifier symbol's value once
// per occurrence (a doubled symbol counts twice, as stored texts written by hand rely on).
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
    std::uint32_t mask = 0;
    for (QChar c : text) {
      if (c == QChar(0x2303)) mask += 4096;
      if (c == QChar(0x2325)) mask += 2048;
      if (c == QChar(0x21E7)) mask += 512;
      if (c == QChar(0x2318)) mask += 256;
    }
    FUZZ_CHECK(parsed.modifiers == mask);
  }
  return 0;
}
