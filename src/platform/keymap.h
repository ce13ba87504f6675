#pragma once
// Translation of the toolkit's key events into the mac virtual key codes and modifiers that
// the shortcut rules are written in. On Linux, as Qt maps them: Ctrl is Command, Super
// (Meta) is Control, Alt is Option.
#include "platform/toolkit.h"

class QKeyEvent;

KeyPress KeyPressFromQt(const QKeyEvent& event);
// The mac virtual key code of a Qt key; -1 when the key has none. `keypad` selects the
// numeric keypad's codes for digits and operators.
int MacKeyCodeFromQtKey(int qtKey, bool keypad);
