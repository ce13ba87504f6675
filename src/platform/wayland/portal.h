#pragma once
// The desktop portal (xdg-desktop-portal) over D-Bus. Every portal call goes through one
// connection of the program's own, on which the application id is registered first: portals
// from 1.21 refuse an unsandboxed caller they cannot name.
#include <QDBusConnection>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

#include "store/identity.h"

inline constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
inline constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";

// The session bus connection for portal calls; the application id is registered on it when
// it is first made. Disconnected when there is no session bus.
QDBusConnection PortalBus();
// The same on the bus at `address`, under the connection name `name` (tests use a private bus).
QDBusConnection OpenPortalBus(const QString& address, const QString& name);

// Registers `appId` with the host portal registry on `bus` and returns at once; it travels
// ahead of every later call on the same connection. An older portal answers UnknownMethod
// and a missing one ServiceUnknown: both leave the program as before.
void RegisterApplicationId(QDBusConnection bus, const QString& appId);

// The object path of a request made with `token` by this connection, as the portal makes
// it: .../request/<unique name without ':' and with '.' as '_'>/<token>.
QString RequestPath(const QDBusConnection& bus, const QString& token);

// Results of a portal request: 0 success, 1 cancelled by the user, 2 ended otherwise. A
// method that failed at once is 2 with the D-Bus error name in `error`.
struct PortalResponse {
  uint code = 2;
  QVariantMap results;
  QString error;
};

// Calls `method` of `interface` with `arguments`, whose last item must be the options
// (a{sv}); a fresh handle token is put there. Subscribes to the request's Response before
// the call goes out, since a portal may answer before its method returns. `done` runs
// once, on the main thread, unless `context` is gone.
void CallPortal(QDBusConnection bus, const QString& interface, const QString& method,
                QVariantList arguments, QObject* context,
                std::function<void(const PortalResponse&)> done);

// A handle token unique within this process: letters, digits and '_' only.
QString NewHandleToken();

// The portal interface's "version" property; 0 when the interface is missing.
uint PortalInterfaceVersion(QDBusConnection bus, const QString& interface);
