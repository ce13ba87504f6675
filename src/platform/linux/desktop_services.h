#pragma once
// The services of a Linux desktop session by name, beside the ones every platform makes.
#include <memory>

#include "platform/desktop_services.h"

std::unique_ptr<HotKeys> MakeX11HotKeys();
std::unique_ptr<KeyPoster> MakeX11KeyPoster();
// Start at login through an autostart entry in `system`'s settings folder.
std::unique_ptr<LoginItem> MakeXdgLoginItem(System& system);
