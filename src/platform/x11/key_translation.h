#pragma once
// How a key press in mac terms (virtual key code and Quartz event flags) is played on an
// X server. Pure, so the choice of keys can be checked without a display.
#include <cstdint>
#include <vector>

struct X11KeyChord {
  std::vector<std::uint32_t> modifiers;  // keysyms held around the key, pressed in order
  std::uint32_t key = 0;                 // keysym; 0 when the key has no X equivalent
};

// Command-V becomes Shift+Insert, which pastes in xterm and the common terminals (they
// read the selection for it) where Ctrl+V would insert a literal ^V. Every other key maps
// key for key: Command is Control, Control is Super, Option is Alt, as Qt maps them.
X11KeyChord TranslateMacKey(std::uint16_t macKeyCode, std::uint64_t quartzFlags);
