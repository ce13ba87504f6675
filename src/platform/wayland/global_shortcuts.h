#pragma once
// The global shortcut on Wayland: the GlobalShortcuts portal binds the stored combination
// in a session of its own and reports each press, in place of an X11 key grab.
#include <QString>
#include <cstdint>
#include <memory>

#include "platform/services.h"

class QDBusConnection;

// The portal's form of a combination, e.g. "CTRL+ALT+k", from a mac virtual key code and a
// Carbon modifier mask (Command is Ctrl, Control is Super, Option is Alt, as Qt maps them).
// Empty when the key has no name.
QString PortalTrigger(std::uint32_t macKeyCode, std::uint32_t carbonModifiers);

// Hot keys through the portal on `bus`. Registering answers at once; the binding follows
// when the portal answers, and again after the session closes or the portal restarts.
struct PortalHotKeyOptions {
  // A command can also be put on a key of GNOME's own settings.
  bool gnomeCustomShortcuts = false;
  // A portal that went away (a crash, an update) and is not back after this long, nor
  // started again when asked, is gone: the shortcut no longer reaches the program.
  int portalReturnMs = 3000;
};
std::unique_ptr<HotKeys> MakePortalHotKeys(const QDBusConnection& bus,
                                           PortalHotKeyOptions options = {});
