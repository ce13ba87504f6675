#include "app/reachability.h"

#include <QRegularExpression>

#include "app/app.h"
#include "app/menus.h"
#include "app/message_box.h"
#include "shortcut/key_names.h"

namespace {

// Offered where no shortcut is stored: Ctrl+Alt+K.
const QString kOfferedShortcut = QStringLiteral("\u2325\u2318K");

}  // namespace

// The command a desktop's key runs: the running `quorvil` by its absolute path, since the
// desktop's settings daemon may not have it on its PATH (a build run from its folder), in
// the quoting GNOME reads (a shell's).
QString ToggleCommand(App& app) {
  const QString path = app.os.system.ApplicationPath();
  if (path.isEmpty()) return QStringLiteral("quorvil --toggle");
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
  const QString quoted = plain.match(path).hasMatch()
                             ? path
                             : u'\'' + QString(path).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
  return quoted + QStringLiteral(" --toggle");
}

namespace {

// Asks whether the desktop should run --toggle on the stored shortcut's key (No is the
// default), then does it and says how that went.
void OfferDesktopShortcut(App& app, QString text, const QString& desktop) {
  QString shortcut = app.state.Preferences.ShortcutText;
  ParsedShortcut parsed = ParseShortcutText(app.state.KeyNames, shortcut);
  if (!parsed.ok || !IsGlobalShortcutAllowed(shortcut)) {
    shortcut = kOfferedShortcut;
    parsed = ParseShortcutText(app.state.KeyNames, shortcut);
  }
  const QString key = ShortcutMenuLabel(shortcut);
  text += QStringLiteral("\nQuorvil can add this to %1's keyboard shortcuts for you: %2 runs "
                         "\"%3\". Add it now?\n")
              .arg(desktop, key, ToggleCommand(app));
  if (ShowMessageBox(app, QStringLiteral("Quorvil is running"), text,
                     kMessageYesNo | kMessageDefaultNo | kMessageNoteIcon) != kMessageYes) {
    return;
  }
  const Outcome outcome =
      app.os.hotKeys.BindCommandKey(parsed.keyCode, parsed.modifiers, ToggleCommand(app));
  if (!outcome) {
    ShowMessageBox(app, QStringLiteral("Error!"),
                   QStringLiteral("The %1 keyboard shortcut could not be added.\n%2")
                       .arg(desktop, outcome.error),
                   kMessageStopIcon);
    return;
  }
  ShowMessageBox(app, QStringLiteral("Shortcut Added"),
                 QStringLiteral("%1 now shows and dismisses the snippet window. %2's keyboard "
                                "settings list it under Custom Shortcuts as \"Quorvil\", where "
                                "you can change or remove it.")
                     .arg(key, desktop),
                 kMessageNoteIcon);
}

}  // namespace

void WarnIfUnreachable(App& app) {
  AppState& state = app.state;
  const bool shortcutReaches = !state.HotKeyRegistry.registrations.empty() && !state.ShortcutRefused;
  if (state.UnreachableWarned || app.gui.StatusItemExists() || shortcutReaches) return;
  state.UnreachableWarned = true;
  // The gear menu's global shortcut is named only where the desktop can bind one.
  QString text = QStringLiteral(
      "This desktop shows no tray icon for Quorvil and no global shortcut is set or available, "
      "so there is no click or key to open it.\n\n"
      "Bind the command \"quorvil --toggle\" to a keyboard shortcut of your desktop to show and "
      "dismiss the snippet window%1.\n")
      .arg(app.os.hotKeys.GlobalShortcutsAvailable()
               ? QStringLiteral(", or set a global shortcut from its gear menu")
               : QString());
  // Sway and i3 take the binding as one line of their configuration file.
  const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower();
  if (qEnvironmentVariableIsSet("SWAYSOCK") || qEnvironmentVariableIsSet("I3SOCK") ||
      desktop.contains(QLatin1String("sway")) || desktop.contains(QLatin1String("i3"))) {
    text += QStringLiteral("\nOn Sway or i3, add this line to your configuration and reload it:\n"
                           "bindsym $mod+grave exec quorvil --toggle\n");
  }
  const QString commandKeys = app.os.hotKeys.CommandKeyDesktop();
  // The key the user accepted at an earlier start (or set by hand) reaches the program.
  if (!commandKeys.isEmpty() && app.os.hotKeys.CommandKeyBound(ToggleCommand(app))) return;
  if (!commandKeys.isEmpty()) {
    OfferDesktopShortcut(app, text, commandKeys);
    return;
  }
  ShowMessageBox(app, QStringLiteral("Quorvil is running"), text, kMessageNoteIcon);
}

void WatchReachability(App& app) {
  App* target = &app;
  app.os.hotKeys.WatchReach([target](bool reaches) {
    target->state.ShortcutRefused = !reaches;
    // While the tray is still awaited, its wait ends with this same check.
    if (!reaches && !AwaitingTray(*target)) WarnIfUnreachable(*target);
  });
}
