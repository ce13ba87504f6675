// The toolkit's popup menus, their key equivalents, and the tray item with its menu.
#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/desktop_tray.h"
#include "platform/toolkit.h"

namespace {

constexpr char kItemTextProperty[] = "quorvilItemText";
constexpr char kKeyEquivalentProperty[] = "quorvilKeyEquivalent";

QString EscapeMnemonics(QString text) { return text.replace('&', QStringLiteral("&&")); }

}  // namespace

// ---- popup menus ------------------------------------------------------------------------

bool Toolkit::CreatePopupMenu(int menuId) {
  FreeMenu(menuId);
  MenuRecord record;
  record.root = new QMenu();
  record.current = record.root.data();
  menus_[menuId] = std::move(record);
  return true;
}

bool Toolkit::MenuExists(int menuId) const {
  auto it = menus_.find(menuId);
  return it != menus_.end() && !it->second.root.isNull();
}

QMenu* Toolkit::Menu(int menuId) const {
  auto it = menus_.find(menuId);
  return it == menus_.end() ? nullptr : it->second.root.data();
}

void Toolkit::FreeMenu(int menuId) {
  auto it = menus_.find(menuId);
  if (it == menus_.end()) return;
  delete it->second.root.data();
  menus_.erase(it);
}

void Toolkit::AddMenuItem(int menuId, int itemId, const QString& text, QKeyCombination key) {
  auto it = menus_.find(menuId);
  if (it == menus_.end() || !it->second.current) return;
  QAction* action = it->second.current->addAction(EscapeMnemonics(text));
  action->setProperty(kItemTextProperty, text);
  action->setProperty(kKeyEquivalentProperty, key.toCombined());
  connect(action, &QAction::triggered, this, [this, itemId] { Post({MenuEvent, itemId, 0}); });
  it->second.items[itemId] = action;
}

void Toolkit::AddMenuSeparator(int menuId) {
  auto it = menus_.find(menuId);
  if (it != menus_.end() && it->second.current) it->second.current->addSeparator();
}

void Toolkit::OpenSubmenu(int menuId, const QString& title) {
  auto it = menus_.find(menuId);
  if (it == menus_.end() || !it->second.root) return;
  it->second.current = it->second.root->addMenu(EscapeMnemonics(title));
}

void Toolkit::CloseSubmenu(int menuId) {
  auto it = menus_.find(menuId);
  if (it != menus_.end()) it->second.current = it->second.root.data();
}

QAction* Toolkit::Item(int menuId, int itemId) const {
  auto it = menus_.find(menuId);
  if (it == menus_.end()) return nullptr;
  auto item = it->second.items.find(itemId);
  return item == it->second.items.end() ? nullptr : item->second.data();
}

void Toolkit::SetMenuItemEnabled(int menuId, int itemId, bool enabled) {
  if (QAction* a = Item(menuId, itemId)) a->setEnabled(enabled);
}

void Toolkit::SetMenuItemMark(int menuId, int itemId, bool marked) {
  if (QAction* a = Item(menuId, itemId)) {
    a->setCheckable(true);
    a->setChecked(marked);
  }
}

void Toolkit::SetMenuItemText(int menuId, int itemId, const QString& text, QKeyCombination key) {
  if (QAction* a = Item(menuId, itemId)) {
    a->setText(EscapeMnemonics(text));
    a->setProperty(kItemTextProperty, text);
    a->setProperty(kKeyEquivalentProperty, key.toCombined());
  }
}

// The key equivalents a menu shows choose their item while it is open: the open menu holds
// the keyboard, so neither the window's shortcuts nor a global grab would see the key.
bool Toolkit::ChooseByKeyEquivalent(QMenu& menu, const QKeyEvent& key) {
  const int pressed = (key.modifiers() & ~Qt::KeypadModifier).toInt() | key.key();
  for (QAction* action : menu.actions()) {
    const int equivalent = action->property(kKeyEquivalentProperty).toInt();
    if (equivalent != 0 && equivalent == pressed && action->isEnabled()) {
      menu.close();
      action->trigger();
      return true;
    }
  }
  return false;
}

bool Toolkit::MenuItemEnabled(int menuId, int itemId) const {
  QAction* a = Item(menuId, itemId);
  return a && a->isEnabled();
}

bool Toolkit::MenuItemMarked(int menuId, int itemId) const {
  QAction* a = Item(menuId, itemId);
  return a && a->isChecked();
}

QString Toolkit::MenuItemText(int menuId, int itemId) const {
  QAction* a = Item(menuId, itemId);
  return a ? a->property(kItemTextProperty).toString() : QString();
}

void Toolkit::ShowPopupMenu(int menuId, int windowId) {
  QMenu* menu = Menu(menuId);
  if (!menu || !WindowExists(windowId)) return;
  menu->popup(QCursor::pos());
}

// ---- tray item --------------------------------------------------------------------------

// Qt answers from what it saw at its first look for a status-notifier host; a host that
// registered since is asked directly.
bool Toolkit::TrayAvailable() const {
  return QSystemTrayIcon::isSystemTrayAvailable() || DesktopTrayHostPresent();
}

bool Toolkit::CreateStatusItem(const QIcon& icon) {
  if (icon.isNull()) return false;
  if (!QSystemTrayIcon::isSystemTrayAvailable() && DesktopTrayHostPresent()) {
    // The panel came after Qt looked: an item of our own, which the host shows.
    ownTray_ = MakeDesktopTrayItem(
        icon, [this] { Post({StatusItemEvent, 0, 0}); },
        [this] { return Menu(statusMenuId_); }, [this] { PopUpStatusItemMenu(); });
    return true;
  }
  tray_ = std::make_unique<QSystemTrayIcon>(icon);
  tray_->setToolTip(QStringLiteral("Quorvil"));
  connect(tray_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // A quick second click arrives as a double click; it still toggles the window.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
              Post({StatusItemEvent, 0, 0});
            // A host that draws no menu (swaybar) asks the item for it; an X11 tray's icon
            // has popped it up already.
            if (reason == QSystemTrayIcon::Context) PopUpStatusItemMenu();
          });
  tray_->show();
  return true;
}

bool Toolkit::StatusItemExists() const { return tray_ != nullptr || ownTray_ != nullptr; }

void Toolkit::SetStatusItemMenu(int menuId) {
  statusMenuId_ = menuId;
  if (tray_) tray_->setContextMenu(Menu(menuId));
}

void Toolkit::PopUpStatusItemMenu() {
  QMenu* menu = Menu(statusMenuId_);
  if (!menu || menu->isVisible()) return;
  // On Wayland a popup belongs to a surface of the program that the user just clicked, and
  // the click was on the bar's: Qt shows the menu as a window of its own, which a tiling
  // compositor (Sway) lays over the whole screen. A window of fixed size is floated there,
  // at the size of the menu.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    menu->setFixedSize(menu->sizeHint());
  menu->popup(QCursor::pos());
}

Rect Toolkit::StatusItemRect() const {
  const QRect g = tray_ ? tray_->geometry() : QRect();
  if (!g.isValid()) return {};
  return {g.x(), g.y(), g.width(), g.height()};
}

void Toolkit::RemoveStatusItem() {
  tray_.reset();
  ownTray_.reset();
}

void Toolkit::WatchTrayHosts(std::function<void()> changed) {
  trayChanged_ = changed;
  trayHostWatch_ = WatchDesktopTrayHosts(std::move(changed));
  // An X11 tray announces itself to the root window when it takes its selection; Qt's X11
  // plugin passes that on through this signal of its native interface (Qt's own tray icon
  // listens to it the same way). Other platforms have no such signal.
  // (The interface is a QObject whose class is not among Qt's public headers.)
  auto* native = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
  if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0)
    connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(X11TrayChanged()),
            Qt::UniqueConnection);
}

void Toolkit::X11TrayChanged() {
  if (trayChanged_) trayChanged_();
}

void Toolkit::WaitForTray(int intervalMs, int tries, std::function<void()> appeared,
                          std::function<void()> gaveUp) {
  StopWaitingForTray();
  auto* timer = new QTimer(this);
  trayWait_ = timer;
  timer->setInterval(intervalMs);
  connect(timer, &QTimer::timeout, timer,
          [this, timer, left = tries, appeared = std::move(appeared),
           gaveUp = std::move(gaveUp)]() mutable {
            const bool found = TrayAvailable();
            if (!found && --left > 0) return;
            // The wait is over before the caller acts, which may start another.
            timer->stop();
            timer->deleteLater();
            trayWait_ = nullptr;
            if (found) appeared();
            else gaveUp();
          });
  timer->start();
}

void Toolkit::StopWaitingForTray() { delete trayWait_.data(); }
