#pragma once
#include <QString>
#include <cstdint>

#include "app/app.h"

KeyNameTable BuildKeyNameTable();

struct ParsedShortcut {
  bool ok = false;
  std::uint32_t keyCode = 0;
  std::uint32_t modifiers = 0;  // Carbon mask: Command 256, Shift 512, Option 2048, Control 4096
};
ParsedShortcut ParseShortcutText(const KeyNameTable& keyNames, const QString& text);

// The shortcut text for one key press, as the capture field shows it.
QString ShortcutTextForKeyPress(const KeyPress& press);
