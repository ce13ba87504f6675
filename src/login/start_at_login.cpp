/*
 * Switches the login item on or off, taking the preference in app state as its present state.
 */
#include "login/start_at_login.h"

#include "app/app.h"
#include "app/menu_items.h"
#include "app/message_box.h"
#include "app/preferences.h"

void ToggleStartAtLogin(App& app) {
  // A reference, so the assignment below changes the app's state directly.
  std::uint8_t& login = app.state.Preferences.StartAtLogin;
  const std::uint8_t previous = login;
  const Outcome outcome = previous == 1
                              ? app.os.loginItem.Remove()
                              : app.os.loginItem.Install(app.os.system.ApplicationPath());
  // A check mark that says on while nothing was installed would be a failure shown as success.
  if (outcome.ok) login = std::uint8_t(1 - previous);
  // Runs after a failure too, when it stores the unchanged value and the mark is set to match it.
  StoreIntegerPreference(app, QStringLiteral("Login"), login);
  app.gui.SetMenuItemMark(menu_item::GearMenu, menu_item::StartAtLogin, login != 0);
  if (!outcome.ok) {
    ShowMessageBox(app, QStringLiteral("Error!"),
                   QStringLiteral("The login item could not be changed.\n") + outcome.error,
                   kMessageStopIcon);
  }
}
