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
  ShowMessageBox(app, QStringLiteral("Quorvil is running"),
                 QStringLiteral("This desktop shows no tray icon for Quorvil and no global shortcut "
                                "is set or available, so there is no click or key to open it.\n\n"
                                "Bind the command \"quorvil --toggle\" to a keyboard shortcut of your "
                                "desktop to show and dismiss the snippet window, or set a global "
                                "shortcut from its gear menu.\n"),
                 kMessageNoteIcon);
}
