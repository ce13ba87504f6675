#include "app/menus.h"

#include <QFileInfo>
#include <QKeySequence>

#include <algorithm>

#include "app/app.h"
#include "app/application.h"
#include "app/menu_items.h"
#include "app/program_events.h"
#include "app/preferences.h"
#include "app/reachability.h"
#include "shortcut/key_names.h"
#include "ui/identifiers.h"
#include "ui/result_page.h"

namespace {

constexpr int kMenu = menu_item::GearMenu;
const QString kTrayImagePath = QStringLiteral(":/icons/tray.full.fill.svg");
// While start-up waits for a tray (kTrayWaitMs) it looks often, so a desktop without a tray
// gets the window at once and a panel a little late still gets its icon, not a window.
// After that a tray is watched for, not looked for: see WatchTrayHosts.
constexpr int kTrayWaitIntervalMs = 200;

QString ShortcutItemText(const QString& shortcutText, const QString& desktopDescription) {
  return QStringLiteral("Set Global Shortcut...\t") +
         (desktopDescription.isEmpty() ? ShortcutMenuLabel(shortcutText) : desktopDescription);
}

// The key the shortcut item shows chooses it while the menu is open. Where the desktop owns
// the key, it names it in its own words ("Ctrl+Alt+K", "Super+J"), which Qt reads.
QKeyCombination ShortcutItemKey(const QString& shortcutText, const QString& desktopDescription) {
  if (desktopDescription.isEmpty()) return ShortcutKeyCombination(shortcutText);
  QString keys = desktopDescription;
  keys.replace(QStringLiteral("Super+"), QStringLiteral("Meta+"), Qt::CaseInsensitive);
  const QKeySequence sequence = QKeySequence::fromString(keys, QKeySequence::PortableText);
  return sequence.count() == 1 ? sequence[0] : QKeyCombination();
}

void AddQuitItem(Toolkit& gui, int menu) {
  const QString quit = QStringLiteral("\u2318Q");
  gui.AddMenuItem(menu, menu_item::Quit, QStringLiteral("Quit\t") + ShortcutMenuLabel(quit),
                  ShortcutKeyCombination(quit));
}

void MakeTrayIcon(App& app) {
  app.state.AwaitingTrayAtStart = false;
  app.gui.CreateStatusItem(app.state.StatusItemImage);
  AttachTrayMenu(app.gui);
}

}  // namespace

void CreateStatusItem(App& app) {
  if (!QFileInfo::exists(kTrayImagePath)) return;  // no picture: no item
  const QIcon image(kTrayImagePath);
  if (image.isNull()) return;
  app.state.StatusItemImage = image;
  App* target = &app;
  // A panel that starts later, on X11 as on Wayland, gets the icon when its host registers,
  // however late that is.
  app.gui.WatchTrayHosts([target] {
    if (target->gui.StatusItemExists() || target->state.StatusItemImage.isNull()) return;
    if (target->gui.TrayAvailable()) {
      target->gui.StopWaitingForTray();
      MakeTrayIcon(*target);
    }
  });
  if (app.gui.TrayAvailable()) {
    MakeTrayIcon(app);
    return;
  }
  const int wait = app.state.TrayWaitMs;
  if (wait < 0) return;
  app.state.AwaitingTrayAtStart = true;
  app.gui.WaitForTray(
      kTrayWaitIntervalMs, std::max(1, wait / kTrayWaitIntervalMs),
      [target] { MakeTrayIcon(*target); },
      [target] {
        target->state.AwaitingTrayAtStart = false;
        target->gui.Post({ProgramEvent, program_event::ShowWithoutTray, 0});
      });
}

bool AwaitingTray(App& app) { return app.state.AwaitingTrayAtStart; }

void ShowWindowWithoutTray(App& app) {
  // The tray came after all, or the user opened the window meanwhile (`quorvil --toggle`,
  // the global shortcut): nothing to do.
  if (app.gui.StatusItemExists() || app.state.WindowShownSinceStart) return;
  ShowMainWindow(app, WindowOrigin::FromHotKey);
  WarnIfUnreachable(app);
}

// A right click on the tray item opens a small menu, as tray items on Linux desktops do;
// Quit there is the gear menu's Quit.
void AttachTrayMenu(Toolkit& gui) {
  if (!gui.StatusItemExists()) return;
  if (!gui.MenuExists(menu_item::TrayMenu)) {
    gui.CreatePopupMenu(menu_item::TrayMenu);
    gui.AddMenuItem(menu_item::TrayMenu, menu_item::ShowSnippets, QStringLiteral("Show Snippets"));
    const QString add = QStringLiteral("\u2318A");
    gui.AddMenuItem(menu_item::TrayMenu, menu_item::AddNewSnippet,
                    QStringLiteral("Add New Snippet\t") + ShortcutMenuLabel(add),
                    ShortcutKeyCombination(add));
    gui.AddMenuSeparator(menu_item::TrayMenu);
    AddQuitItem(gui, menu_item::TrayMenu);
  }
  gui.SetStatusItemMenu(menu_item::TrayMenu);
}

void RemoveStatusItem(App& app) {
  app.gui.StopWaitingForTray();
  app.state.AwaitingTrayAtStart = false;
  app.state.StatusItemImage = QIcon();  // a host that registers now gets no icon
  app.gui.RemoveStatusItem();
  app.gui.FreeMenu(menu_item::TrayMenu);
}

void BuildPopupMenu(App& app) {
  BuildPopupMenu(app, app.os.workspace.HasApplication(QStringLiteral("iTerm")));
}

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
    gui.AddMenuItem(kMenu, menu_item::OfferValuesFromOtherSnippets,
                    QStringLiteral("Offer Placeholder Values From Other Snippets"));
    gui.AddMenuSeparator(kMenu);
    gui.AddMenuItem(kMenu, menu_item::BestMatchesFirst, QStringLiteral("Best Matches First"));
    gui.AddMenuItem(kMenu, menu_item::MostUsedFirst, QStringLiteral("Most Used First"));
    gui.AddMenuSeparator(kMenu);
    gui.AddMenuItem(kMenu, menu_item::ExportCsv, QStringLiteral("Export to CSV..."));
    gui.AddMenuItem(kMenu, menu_item::ExportDatabase, QStringLiteral("Export Database..."));
    gui.AddMenuItem(kMenu, menu_item::Import, QStringLiteral("Import..."));
    gui.AddMenuItem(kMenu, menu_item::RestoreDatabase, QStringLiteral("Restore Database..."));
    gui.AddMenuItem(kMenu, menu_item::SyncFolder, QStringLiteral("Sync Folder..."));
    gui.AddMenuItem(kMenu, menu_item::SyncHistory, QStringLiteral("Sync History..."));
    gui.AddMenuSeparator(kMenu);
    gui.AddMenuItem(kMenu, menu_item::DeleteAll, QStringLiteral("Delete all Snippets"));
    gui.AddMenuSeparator(kMenu);
    gui.AddMenuItem(kMenu, menu_item::SetGlobalShortcut,
                    ShortcutItemText(prefs.ShortcutText, app.state.ShortcutDescription),
                    ShortcutItemKey(prefs.ShortcutText, app.state.ShortcutDescription));
    gui.AddMenuSeparator(kMenu);
    gui.AddMenuItem(kMenu, menu_item::Donation, QStringLiteral("Buy me a Coffee!"));
    gui.AddMenuSeparator(kMenu);
    gui.AddMenuItem(kMenu, menu_item::Feedback, QStringLiteral("Give me feedback"));
    gui.AddMenuSeparator(kMenu);
    gui.AddMenuItem(kMenu, menu_item::StartAtLogin, QStringLiteral("Start at Login"));
    gui.AddMenuSeparator(kMenu);
    gui.AddMenuItem(kMenu, menu_item::About, QStringLiteral("About"));
    gui.AddMenuSeparator(kMenu);
    AddQuitItem(gui, kMenu);
  }
  gui.SetMenuItemMark(kMenu, menu_item::StartAtLogin, prefs.StartAtLogin != 0);
  gui.SetMenuItemMark(kMenu, menu_item::AlwaysPaste, prefs.AlwaysPaste != 0);
  gui.SetMenuItemMark(kMenu, menu_item::BestMatchesFirst, prefs.BestMatchesFirst != 0);
  gui.SetMenuItemMark(kMenu, menu_item::MostUsedFirst, prefs.MostUsedFirst != 0);
  gui.SetMenuItemMark(kMenu, menu_item::OfferValuesFromOtherSnippets,
                      prefs.OfferValuesFromOtherSnippets);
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

void ToggleMatchOrder(App& app, int item) {
  const bool best = item == menu_item::BestMatchesFirst;
  std::uint8_t& value =
      best ? app.state.Preferences.BestMatchesFirst : app.state.Preferences.MostUsedFirst;
  value = value != 0 ? 0 : 1;
  app.gui.SetMenuItemMark(kMenu, item, value != 0);
  StoreIntegerPreference(app, best ? QStringLiteral("BestMatchesFirst") : QStringLiteral("MostUsedFirst"),
                         value);
  // The list shown again in the new order, from its first page.
  if (!app.gui.WindowExists(window::Main)) return;
  app.state.CurrentPage = 0;
  RenderPage(app);
  UpdatePageScrollBar(app);
  if (app.gui.ControlExists(control::PageScrollBar)) app.gui.SetState(control::PageScrollBar, 0);
}

void ToggleOfferValuesFromOtherSnippets(App& app) {
  bool& value = app.state.Preferences.OfferValuesFromOtherSnippets;
  value = !value;
  app.gui.SetMenuItemMark(kMenu, menu_item::OfferValuesFromOtherSnippets, value);
  StoreIntegerPreference(app, QStringLiteral("OfferValuesFromOtherSnippets"), value ? 1 : 0);
}

void ChooseTerminal(App& app, int choice) {
  app.state.Preferences.TerminalChoice = std::uint8_t(choice);
  app.gui.SetMenuItemMark(kMenu, menu_item::AppleTerminal, choice == 0);
  app.gui.SetMenuItemMark(kMenu, menu_item::ITerm, choice == 1);
  StoreIntegerPreference(app, QStringLiteral("Terminal"), choice);
}

void UpdateShortcutMenuItem(App& app) {
  if (!app.gui.MenuExists(kMenu)) return;
  const QString& text = app.state.Preferences.ShortcutText;
  app.gui.SetMenuItemText(kMenu, menu_item::SetGlobalShortcut,
                          ShortcutItemText(text, app.state.ShortcutDescription),
                          ShortcutItemKey(text, app.state.ShortcutDescription));
}

// The Linux name of the shortcut ("⇧⌘K" is "Ctrl+Shift+K"), which the menu shows as the
// item's key equivalent.
QString ShortcutMenuLabel(const QString& shortcutText) { return ShortcutDisplayName(shortcutText); }
