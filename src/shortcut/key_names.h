#pragma once
#include <QKeyCombination>
#include <QString>
#include <cstdint>

#include "app/app.h"

KeyNameTable BuildKeyNameTable();

struct ParsedShortcut {
  bool ok = false;
  std::uint32_t keyCode = 0;
  std::uint32_t modifiers = 0;  // Carbon mask: Command 256, Shift 512, Option 2048, Control 4096
  QString keyName;              // the table's name of the key, which tells keys of one code apart
};
ParsedShortcut ParseShortcutText(const KeyNameTable& keyNames, const QString& text);

// The shortcut text for one key press, as the capture field shows it.
QString ShortcutTextForKeyPress(const KeyPress& press);

// The Linux name of a shortcut text, as a user reads it: "⌥⌘K" is "Ctrl+Alt+K", "⇧⌘↩" is
// "Ctrl+Shift+Return". The stored text keeps its own form.
QString ShortcutDisplayName(const QString& text);

// The keys of a shortcut text as Qt reports their press ("⇧⌘K" is Ctrl+Shift+K); empty when
// the text names no key of the key table.
QKeyCombination ShortcutKeyCombination(const QString& text);

// Whether a shortcut text may be grabbed for the whole desktop: it holds Command, Option or
// Control (Shift alone does not count), or its key is a function key. A bare key would be
// taken from every other program.
bool IsGlobalShortcutAllowed(const QString& text);
