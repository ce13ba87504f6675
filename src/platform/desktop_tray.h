#pragma once
// What the toolkit asks of the desktop's own tray protocol, beside Qt's tray icon, which
// decides once at start-up whether a tray exists. Each platform folder implements these:
// on Linux the StatusNotifierItem protocol over D-Bus (linux/status_notifier.cpp).
#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>

// True when a tray host of the desktop's own protocol is there to show an item.
bool DesktopTrayHostPresent();
// Calls `changed` whenever a host appears or goes; the watch lasts as long as the object.
std::unique_ptr<QObject> WatchDesktopTrayHosts(std::function<void()> changed);
// An item of our own in that host; `activated` runs for a click, `menu` gives the menu the
// host shows, `contextMenu` runs when the host asks the item to show that menu itself.
class QMenu;
std::unique_ptr<QObject> MakeDesktopTrayItem(const QIcon& icon, std::function<void()> activated,
                                             std::function<QMenu*()> menu,
                                             std::function<void()> contextMenu);
