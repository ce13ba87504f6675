/*
 * Builds the welcome and About messages as AlertRequest values, runs them through the alert
 * service and acts on the answer. The welcome reads and updates the suppression flag in the shared
 * preferences, so LoadPreferences has to run before it, as RunStartup does. About keeps no state;
 * its second button leads to OpenWebPage.
 */
#include "app/welcome_about.h"

#include <sys/utsname.h>

#include "app/app.h"
#include "app/preferences.h"
#include "ui/identifiers.h"

namespace {

const QString kWelcomeTitle = QStringLiteral("Welcome to Quorvil v1.01!");
// The range Ctrl+1 to Ctrl+5 matches the RowsPerPage of 5 that RunStartup sets, so a change to one
// needs the other.
const QString kWelcomeText = QStringLiteral(
    "By default, all Snippets are copied to the Clipboard\n\r"
    "To have your Snippets automatically appear in the Terminal, you must do the following:\n\r"
    "\u2022 Check the 'Always paste Snippet into Terminal' menu item\n"
    "\u2022 Click a Snippet's 'copy' button (Return copies the first one, Ctrl+1 to Ctrl+5 the "
    "one of that number): it appears in the Terminal. On some Wayland desktops the desktop "
    "asks once for permission to type\n\r"
    "You can use the \u2193 \u2191 keys or Page Down and Page Up to page forward and back\n"
    "You can use the \u2190 \u2192 keys or Home and End to go to the start and end\n");
const QString kSuppressionTitle = QStringLiteral("Don't show this annoying message ever again");

// The machine's architecture as Linux names it (uname -m: x86_64, aarch64, ...).
QString MachineArchitecture() {
  utsname names{};
  if (uname(&names) != 0) return QStringLiteral("unknown");
  return QString::fromLocal8Bit(names.machine);
}

// The application's windows come forward with the alert; only the main window can be open.
void BringApplicationToFront(App& app) { app.gui.BringToFront(window::Main); }

}  // namespace

void ShowWelcomeAlert(App& app) {
  PreferenceValues& prefs = app.state.Preferences;
  // Any nonzero value suppresses the alert, though only 1 is ever stored below.
  if (prefs.WelcomeSuppressed != 0) return;
  BringApplicationToFront(app);
  AlertRequest request;
  request.title = kWelcomeTitle;
  request.text = kWelcomeText;
  request.suppressionText = kSuppressionTitle;
  const AlertAnswer answer = app.os.alerts.Run(request);
  prefs.WelcomeSuppressed = answer.suppressed ? 1 : 0;
  // Stored only when the box was ticked; otherwise the preference file is not touched from here.
  if (prefs.WelcomeSuppressed == 1) StoreIntegerPreference(app, QStringLiteral("NoWelcome"), 1);
}

void ShowAboutAlert(App& app) {
  BringApplicationToFront(app);
  AlertRequest request;
  // The architecture takes the title's second line: x86_64 gives "(x86_64)", and a failed uname
  // gives "(unknown)".
  request.title = QStringLiteral("Quorvil v1.01\n(%1)").arg(MachineArchitecture());
  request.text = QStringLiteral("\nA Terminal Command Snippet tool\nmade with great angst\n\n") +
                 QStringLiteral(QUORVIL_CREDIT_LINE) + QStringLiteral("\n") +
                 QStringLiteral(QUORVIL_CONTACT_LINE) +
                 QStringLiteral("\n\r\"Illegitimi non carborundum\"\n");
  request.buttons = {QStringLiteral("Ok"), QStringLiteral("See My Other Apps")};
  request.defaultButton = 0;
  request.escapeButton = 0;  // Escape or the close button means "Ok", never a web page
  const AlertAnswer answer = app.os.alerts.Run(request);
  // Answers are indexes into request.buttons, so reordering that list means changing this 1 and
  // the two zeros above.
  if (answer.button == 1) OpenWebPage(app, QStringLiteral(QUORVIL_OTHER_APPS_PAGE));
  // About can be opened with no main window showing; focus returns to the search field only when
  // there is one.
  if (app.gui.WindowVisible(window::Main)) {
    app.gui.BringToFront(window::Main);
    app.gui.Focus(control::SearchField);
  }
}

void OpenWebPage(App& app, const QString& address) { app.os.workspace.OpenAddress(address); }
