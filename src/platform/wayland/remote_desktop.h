#pragma once
// Typing on GNOME and KDE through the RemoteDesktop portal. From version 2 the desktop asks
// the user once and the consent is kept as a restore token in the settings, asked again only
// when the desktop refuses the token; version 1 keeps nothing (GNOME asks at every session,
// Plasma asks an unsandboxed program nothing).
#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>

#include "platform/services.h"

struct RemoteDesktopTokenStore {
  std::function<QString()> load;
  std::function<void(const QString&)> save;
};

// Null when the portal has no RemoteDesktop interface. The session starts at the first key
// and closes once no key has been posted for `idleCloseMs` (GNOME shows an indicator while it
// is open); the next key opens a new one (portal version 1 asks the user again then).
std::unique_ptr<KeyPoster> MakeRemoteDesktopPoster(const QDBusConnection& bus,
                                                   RemoteDesktopTokenStore tokens,
                                                   int idleCloseMs = 3 * 60 * 1000);
