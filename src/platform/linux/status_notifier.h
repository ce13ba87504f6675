#pragma once
// A tray icon of our own over D-Bus (StatusNotifierItem), for the panel that comes up after
// the program: Qt's tray icon decides once, at the program's first look, whether a
// status-notifier host exists, and never registers with one that appears later.
#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>

class QDBusServiceWatcher;

// True when a status-notifier watcher runs on the session bus and says a host is registered.
bool StatusNotifierHostPresent();

// Calls `changed` whenever a status-notifier watcher appears, goes, or reports a new host.
class StatusNotifierHostWatch : public QObject {
  Q_OBJECT
 public:
  explicit StatusNotifierHostWatch(std::function<void()> changed);

 private slots:
  void HostRegistered();

 private:
  std::function<void()> changed_;
  QDBusServiceWatcher* watcher_ = nullptr;
};

// The item itself: exported on the session bus and registered with the watcher, again
// whenever the watcher restarts. `activated` runs for a click; `menu` gives the menu the
// item exports over com.canonical.dbusmenu (read at each question, so it may come later);
// `contextMenu` runs when the host asks the item to show its menu itself.
class QMenu;
class StatusNotifierItem;
std::unique_ptr<QObject> MakeStatusNotifierItem(const QIcon& icon, std::function<void()> activated,
                                                std::function<QMenu*()> menu,
                                                std::function<void()> contextMenu);
