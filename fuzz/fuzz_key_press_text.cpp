// Every key press the capture field can see gives a text; a non-empty one is a shortcut
// that registering it later can read back, with the same modifiers.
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
  if (text.isEmpty()) return 0;
  const ParsedShortcut parsed = ParseShortcutText(table, text);
  FUZZ_CHECK(parsed.ok);
  const std::uint32_t expected = (press.command ? 256u : 0u) | (press.shift ? 512u : 0u) |
                                 (press.option ? 2048u : 0u) | (press.control ? 4096u : 0u);
  FUZZ_CHECK(parsed.modifiers == expected);
  return 0;
}
