/*
 * Borrows the X connection of the running Qt application, refusing it for events unless Qt's
 * platform is xcb; Qt owns it, so callers must not disconnect it.
 */
#include "platform/x11/connection.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>

xcb_connection_t* QtX11Connection(X11Use use) {
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!gui) return nullptr;
  if (use == X11Use::Events && QGuiApplication::platformName() != QLatin1String("xcb"))
    return nullptr;
  auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}
