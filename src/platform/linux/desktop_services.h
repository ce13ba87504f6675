#pragma once
// The real services of a Linux desktop session.
#include <QString>
#include <memory>

#include "platform/services.h"

std::unique_ptr<Alerts> MakeDesktopAlerts();
std::unique_ptr<System> MakeDesktopSystem();
std::unique_ptr<HotKeys> MakeX11HotKeys();
std::unique_ptr<KeyPoster> MakeX11KeyPoster();
std::unique_ptr<Workspace> MakeDesktopWorkspace();
std::unique_ptr<Sound> MakeDesktopSound();
// Start at login through an autostart entry in `system`'s settings folder.
std::unique_ptr<LoginItem> MakeXdgLoginItem(System& system);

// How this session reaches the keyboard, chosen once at start-up.
struct DesktopInput {
  std::unique_ptr<HotKeys> hotKeys;
  std::unique_ptr<KeyPoster> keyPoster;
  QString shortcutWay, typingWay;  // for the log: "X11 key grab", "virtual keyboard", ...
};
DesktopInput ChooseDesktopInput();
