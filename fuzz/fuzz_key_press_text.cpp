// Every key press the capture field can see gives a text; one with a key part is a
// shortcut that registering it later reads back with the same modifiers. Home, End, the
// page and arrow keys are shown but have no entry in the key-name table, and a control
// character leaves the modifiers alone: those texts do not parse.
#include "fuzz_text.h"
#include "shortcut/key_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const KeyNameTable table = BuildKeyNameTable();
  FuzzedDataProvider data(bytes, size);
  KeyPress press;
  press.keyCode = data.ConsumeIntegralInRange<int>(-2, 300);
  if (data.ConsumeBool()) press.keyCode = data.ConsumeIntegral<int>();
  press.control = data.ConsumeBool();
  press.option = data.ConsumeBool();
  press.shift = data.ConsumeBool();
  press.command = data.ConsumeBool();
  press.characters = RemainingText(data);
  const QString text = ShortcutTextForKeyPress(press);
  if (text.size() < 2) return 0;  // one character never parses: a bare letter key
  QString keyPart = text;
  while (!keyPart.isEmpty() && QStringLiteral("\u2303\u2325\u21E7\u2318").contains(keyPart[0]))
    keyPart.remove(0, 1);
  if (keyPart.isEmpty() || QStringLiteral("\u2196\u2198\u21DE\u21DF\u2190\u2192\u2191\u2193").contains(keyPart))
    return 0;
  const ParsedShortcut parsed = ParseShortcutText(table, text);
  FUZZ_CHECK(parsed.ok);
  const std::uint32_t expected = (press.command ? 256u : 0u) | (press.shift ? 512u : 0u) |
                                 (press.option ? 2048u : 0u) | (press.control ? 4096u : 0u);
  FUZZ_CHECK(parsed.modifiers == expected);
  return 0;
}
