#pragma once
// The X server's active keyboard layout, read afresh through XKB on each call, so a layout
// switched or loaded while the program runs (setxkbmap) is the one used.
#include <cstdint>
#include <vector>
#include <xcb/xcb.h>

#include "platform/keymap.h"

// The keys that type `keysym` without or with Shift on the active layout; when it has none,
// the keys that type it on another layout of the keyboard.
std::vector<xcb_keycode_t> KeycodesTyping(xcb_connection_t* c, std::uint32_t keysym);
KeyLevels LevelsOfKey(xcb_connection_t* c, xcb_keycode_t keycode);
