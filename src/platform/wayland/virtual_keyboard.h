#pragma once
// Typing on wlroots compositors (Sway and others) through the virtual-keyboard protocol:
// no dialog, keys go to the focused window as from a keyboard.
#include <memory>

#include "platform/services.h"

// Null when the compositor does not offer the protocol (or this is no Wayland session).
std::unique_ptr<KeyPoster> MakeVirtualKeyboardPoster();
