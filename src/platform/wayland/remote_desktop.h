#pragma once
// Typing on GNOME and KDE through the RemoteDesktop portal: the desktop asks the user once;
// the consent is kept as a restore token in the settings and asked again only when the
// desktop refuses the token.
#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>

#include "platform/services.h"

struct RemoteDesktopTokenStore {
  std::function<QString()> load;
  std::function<void(const QString&)> save;
};

// Null when the portal has no RemoteDesktop interface. The session starts at the first key.
std::unique_ptr<KeyPoster> MakeRemoteDesktopPoster(const QDBusConnection& bus,
                                                   RemoteDesktopTokenStore tokens);
