#include "app/reachability.h"

#include "app/app.h"
#include "app/message_box.h"

void WarnIfUnreachable(App& app) {
  AppState& state = app.state;
  if (state.UnreachableWarned || app.gui.StatusItemExists() ||
      !state.HotKeyRegistry.registrations.empty()) {
    return;
  }
  state.UnreachableWarned = true;
  QString text = QStringLiteral(
      "This desktop shows no tray icon for Quorvil and no global shortcut is set or available, "
      "so there is no click or key to open it.\n\n"
      "Bind the command \"quorvil --toggle\" to a keyboard shortcut of your desktop to show and "
      "dismiss the snippet window, or set a global shortcut from its gear menu.\n");
  // Sway and i3 take the binding as one line of their configuration file.
  const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower();
  if (qEnvironmentVariableIsSet("SWAYSOCK") || qEnvironmentVariableIsSet("I3SOCK") ||
      desktop.contains(QLatin1String("sway")) || desktop.contains(QLatin1String("i3"))) {
    text += QStringLiteral("\nOn Sway or i3, add this line to your configuration and reload it:\n"
                           "bindsym $mod+grave exec quorvil --toggle\n");
  }
  ShowMessageBox(app, QStringLiteral("Quorvil is running"), text, kMessageNoteIcon);
}
