#include "platform/x11/key_translation.h"

#include <X11/keysym.h>

#include "platform/key_table.h"

X11KeyChord TranslateMacKey(std::uint16_t macKeyCode, std::uint64_t quartzFlags) {
  X11KeyChord chord;
  const std::uint64_t modifiers = quartzFlags & quartz_flag::All;
  if (macKeyCode == mac_key::V && modifiers == quartz_flag::Command) {
    chord.modifiers = {XK_Shift_L};
    chord.key = XK_Insert;
    return chord;
  }
  // The key itself: its own keysym, what it types without Shift on a US keyboard.
  const KeyRow* row = KeyRowForCode(macKeyCode);
  if (!row || row->keysym == 0) return chord;
  chord.key = row->keysym;
  // Held in the order a user reads them: Ctrl, Alt, Shift, Super.
  for (int order = 0; order < int(ModifierRows().size()); ++order) {
    for (const ModifierRow& m : ModifierRows())
      if (m.linuxOrder == order && (modifiers & m.quartzFlag)) chord.modifiers.push_back(m.keysym);
  }
  return chord;
}
