#pragma once
// Translation of the toolkit's key events into the mac virtual key codes and modifiers that
// the shortcut rules are written in. On Linux, as Qt maps them: Ctrl is Command, Super
// (Meta) is Control, Alt is Option.
#include <cstdint>

#include "platform/toolkit.h"

class QKeyEvent;

// What the pressed key types on the active keyboard layout, as keysyms: without Shift and
// with it. Both 0 when the platform cannot tell; a US keyboard is assumed then.
struct KeyLevels {
  std::uint32_t plain = 0;
  std::uint32_t shifted = 0;
};

// The key press a key event makes. The layout decides which key it was: a key that carries a
// digit is that digit's key on any layout (the 1/& key of a French keyboard is the 1 key),
// and a character a US keyboard has on a digit key is not a digit anywhere else.
KeyPress KeyPressFromQt(const QKeyEvent& event, KeyLevels levels = {});
// The levels of the key of a key event, read from the windowing system's active layout.
KeyLevels KeyLevelsOf(const QKeyEvent& event);
// The mac virtual key code of a Qt key; -1 when the key has none. `keypad` selects the
// numeric keypad's codes for digits and operators.
int MacKeyCodeFromQtKey(int qtKey, bool keypad);
