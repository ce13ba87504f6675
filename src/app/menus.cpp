#include "app/menus.h"

#include <QFileInfo>
#include <QTimer>

#include "app/app.h"
#include "app/menu_items.h"
#include "app/preferences.h"
#include "app/reachability.h"
#include "ui/identifiers.h"

namespace {

constexpr int kMenu = menu_item::GearMenu;
const QString kTrayImagePath = QStringLiteral(":/icons/tray.full.fill.svg");
const QString kITermPath = QStringLiteral("/Applications/iTerm.app");
const char kTrayRetryTimerName[] = "quorvilTrayRetry";
// A panel started at login may come up after the program: look for it for about 30 s.
constexpr int kTrayRetryIntervalMs = 1000;
constexpr int kTrayRetryCount = 30;

QString ShortcutItemText(const QString& shortcutText) {
  return QStringLiteral("Set Global Shortcut...\t") + ShortcutMenuLabel(shortcutText);
}

void StopTrayRetry(App& app) {
  delete app.gui.findChild<QTimer*>(QLatin1String(kTrayRetryTimerName));
}

}  // namespace

void CreateStatusItem(App& app) {
  if (!QFileInfo::exists(kTrayImagePath)) return;  // no picture: no item
  const QIcon image(kTrayImagePath);
  if (image.isNull()) return;
  app.state.StatusItemImage = image;
  if (app.gui.TrayAvailable()) {
    app.gui.CreateStatusItem(image);
    return;
  }
  StopTrayRetry(app);
  auto* timer = new QTimer(&app.gui);
  timer->setObjectName(QLatin1String(kTrayRetryTimerName));
  timer->setInterval(kTrayRetryIntervalMs);
  App* target = &app;
  QObject::connect(timer, &QTimer::timeout, timer, [target, timer, left = kTrayRetryCount]() mutable {
    if (target->gui.TrayAvailable()) {
      target->gui.CreateStatusItem(target->state.StatusItemImage);
      timer->deleteLater();
    } else if (--left <= 0) {
      timer->deleteLater();
      WarnIfUnreachable(*target);
    }
  });
  timer->start();
}

void RemoveStatusItem(App& app) {
  StopTrayRetry(app);
  app.gui.RemoveStatusItem();
}

void BuildPopupMenu(App& app) { BuildPopupMenu(app, QFileInfo::exists(kITermPath)); }

void BuildPopupMenu(App& app, bool iTermInstalled) {
  Toolkit& gui = app.gui;
  PreferenceValues& prefs = app.state.Preferences;
  bool submenuCreated = false;
  if (!gui.MenuExists(kMenu)) {
    gui.CreatePopupMenu(kMenu);
    gui.AddMenuItem(kMenu, menu_item::AlwaysPaste, QStringLiteral("Always paste Snippet into Terminal"));
    if (iTermInstalled) {
      gui.OpenSubmenu(kMenu, QStringLiteral("Select Terminal..."));
      gui.AddMenuItem(kMenu, menu_item::AppleTerminal, QStringLiteral("Apple Terminal"));
      gui.AddMenuItem(kMenu, menu_item::ITerm, QStringLiteral("iTerm"));
      gui.CloseSubmenu(kMenu);
      submenuCreated = true;
    }
    gui.AddMenuSeparator(kMenu);
    gui.AddMenuItem(kMenu, menu_item::ExportCsv, QStringLiteral("Export to CSV..."));
    gui.AddMenuItem(kMenu, menu_item::ExportDatabase, QStringLiteral("Export Database..."));
    gui.AddMenuItem(kMenu, menu_item::Import, QStringLiteral("Import..."));
    gui.AddMenuSeparator(kMenu);
    gui.AddMenuItem(kMenu, menu_item::DeleteAll, QStringLiteral("Delete all Snippets"));
    gui.AddMenuSeparator(kMenu);
    gui.AddMenuItem(kMenu, menu_item::SetGlobalShortcut, ShortcutItemText(prefs.ShortcutText));
    gui.AddMenuSeparator(kMenu);
    gui.AddMenuItem(kMenu, menu_item::Donation, QStringLiteral("Buy me a Coffee!"));
    gui.AddMenuSeparator(kMenu);
    gui.AddMenuItem(kMenu, menu_item::Feedback, QStringLiteral("Give me feedback"));
    gui.AddMenuSeparator(kMenu);
    gui.AddMenuItem(kMenu, menu_item::StartAtLogin, QStringLiteral("Start at Login"));
    gui.AddMenuSeparator(kMenu);
    gui.AddMenuItem(kMenu, menu_item::About, QStringLiteral("About"));
    gui.AddMenuSeparator(kMenu);
    gui.AddMenuItem(kMenu, menu_item::Quit,
                    QStringLiteral("Quit\t") + ShortcutMenuLabel(QStringLiteral("\u2318Q")));
  }
  gui.SetMenuItemMark(kMenu, menu_item::StartAtLogin, prefs.StartAtLogin != 0);
  gui.SetMenuItemMark(kMenu, menu_item::AlwaysPaste, prefs.AlwaysPaste != 0);
  if (prefs.TerminalChoice == 0) {
    gui.SetMenuItemMark(kMenu, menu_item::AppleTerminal, true);
    gui.SetMenuItemMark(kMenu, menu_item::ITerm, false);
  } else if (prefs.TerminalChoice == 1) {
    gui.SetMenuItemMark(kMenu, menu_item::AppleTerminal, false);
    gui.SetMenuItemMark(kMenu, menu_item::ITerm, true);
  }
  // Without iTerm there is nothing to paste into but Terminal; the stored choice is kept.
  if (!submenuCreated && prefs.TerminalChoice == 1) prefs.TerminalChoice = 0;
}

void ShowPopupMenu(App& app) { app.gui.ShowPopupMenu(kMenu, window::Main); }

void UpdateMenuEnabledStates(App& app) {
  const bool enabled = !app.state.ResultList.empty();
  for (int item : {menu_item::AlwaysPaste, menu_item::ExportCsv, menu_item::ExportDatabase,
                   menu_item::DeleteAll}) {
    app.gui.SetMenuItemEnabled(kMenu, item, enabled);
  }
}

void ToggleAlwaysPaste(App& app) {
  std::uint8_t& value = app.state.Preferences.AlwaysPaste;
  // Any value that shows the check mark switches off; a stray stored 2 must not stick.
  value = value != 0 ? 0 : 1;
  app.gui.SetMenuItemMark(kMenu, menu_item::AlwaysPaste, value != 0);
  StoreIntegerPreference(app, QStringLiteral("PasteSnippit"), value);
}

void ChooseTerminal(App& app, int choice) {
  app.state.Preferences.TerminalChoice = std::uint8_t(choice);
  app.gui.SetMenuItemMark(kMenu, menu_item::AppleTerminal, choice == 0);
  app.gui.SetMenuItemMark(kMenu, menu_item::ITerm, choice == 1);
  StoreIntegerPreference(app, QStringLiteral("Terminal"), choice);
}

void UpdateShortcutMenuItem(App& app) {
  if (!app.gui.MenuExists(kMenu)) return;
  app.gui.SetMenuItemText(kMenu, menu_item::SetGlobalShortcut,
                          ShortcutItemText(app.state.Preferences.ShortcutText));
}

QString ShortcutMenuLabel(const QString& shortcutText) {
  QString label = shortcutText;
  const qsizetype n = label.size();
  // "+" signs go by length alone: ⌘F1 becomes Cmd+F+1.
  if (n >= 2 && n <= 4) {
    for (qsizetype position = 1; position < 2 * n - 1; position += 2)
      label.insert(position, QLatin1Char('+'));
  }
  label.replace(QChar(0x21E7), QStringLiteral("Shift"));
  label.replace(QChar(0x2318), QStringLiteral("Cmd"));
  label.replace(QChar(0x2325), QStringLiteral("Alt"));
  label.replace(QChar(0x2303), QStringLiteral("Ctrl"));
  return label;
}
