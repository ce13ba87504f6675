#pragma once
// The real services of the desktop session, made by the platform's own folder: what the window
// program asks for at start-up.
#include <QString>
#include <memory>

#include "platform/services.h"

std::unique_ptr<Alerts> MakeDesktopAlerts();
std::unique_ptr<System> MakeDesktopSystem();
std::unique_ptr<Workspace> MakeDesktopWorkspace();
std::unique_ptr<Sound> MakeDesktopSound();
// Start at login as this desktop has it, its entry kept where `system` says.
std::unique_ptr<LoginItem> MakeDesktopLoginItem(System& system);

// How this session reaches the keyboard, chosen once at start-up.
struct DesktopInput {
  std::unique_ptr<HotKeys> hotKeys;
  std::unique_ptr<KeyPoster> keyPoster;
  QString shortcutWay, typingWay;  // for the log: "X11 key grab", "virtual keyboard", ...
};
DesktopInput ChooseDesktopInput();
