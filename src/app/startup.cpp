#include <QApplication>
#include <sqlite3.h>

#include "app/application.h"
#include "app/menus.h"
#include "app/message_box.h"
#include "app/preferences.h"
#include "app/program_events.h"
#include "app/reachability.h"
#include "app/sync_flow.h"
#include "app/welcome_about.h"
#include "platform/memory.h"
#include "shortcut/hot_key.h"
#include "shortcut/key_names.h"
#include "app/library.h"
#include "store/database.h"
#include "ui/identifiers.h"

namespace {
constexpr int kMinimumSystemMajorVersion = 11;
}

bool RunStartup(App& app, bool showWindow) {
  AppState& state = app.state;
  sqlite3_initialize();
  KeepFreedMemoryForReuse();
  state.DatabasePath = LibraryPath(app.os.system.ApplicationSupportFolder());
  state.CurrentPage = 0;
  state.RowsPerPage = 5;
  state.CategoryFilter.clear();
  state.SearchText.clear();
  state.KeyNames = BuildKeyNameTable();
  PrepareHotKeyRegistry(state.HotKeyRegistry);
  if (!InstallHotKeyHandler(state.HotKeyRegistry, app.os.hotKeys, app.gui)) {
    ShowMessageBox(app, QStringLiteral("Fatal Error!"),
                   QStringLiteral("Failed to install event handler."), 0);
    return false;
  }
  // An accessory application: no main window keeps it alive, only the quit sequence ends it.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    gui->setQuitOnLastWindowClosed(false);
  if (app.os.system.OsMajorVersion() < kMinimumSystemMajorVersion) {
    ShowMessageBox(app, QStringLiteral("Error!"),
                   QStringLiteral("Sorry, this program is intended for use on a Mac running macOS "
                                  "Big Sur or later.\n\nThis app will now quit."),
                   kMessageStopIcon);
    return false;
  }
  App* target = &app;
  app.os.hotKeys.WatchKeyDescription([target](const QString& description) {
    target->state.ShortcutDescription = description;
    UpdateShortcutMenuItem(*target);
  });
  WatchReachability(app);
  LoadPreferences(app);
  app.gui.OpenWindow(window::Carrier, QString(), {0, 0, 0, 0}, WindowStyle::Invisible);
  // Queued ahead of what start-up may queue while the welcome is up (the window shown for
  // want of a tray), so the window --toggle asked for is shown, not shown and then toggled
  // away.
  if (showWindow) app.gui.Post({HotKeyEvent, 0, 0});
  CreateStatusItem(app);
  RegisterHotKey(state.HotKeyRegistry, app.os.hotKeys, state.KeyNames,
                 state.Preferences.ShortcutText);
  ShowWelcomeAlert(app);
  OpenOrCreateDatabase(app);
  ScheduleSync(app, kSyncAtStartMs);
  return true;
}

void RunEventLoop(App& app) {
  // QUORVIL_EXIT_WHEN_IDLE=1 quits, as a termination request would, as soon as the loop has
  // handled what start-up queued: bench/run.sh times start-up with it.
  if (qEnvironmentVariableIntValue("QUORVIL_EXIT_WHEN_IDLE") == 1)
    app.gui.PostWhenIdle({ProgramEvent, program_event::Terminate, 0});
  while (!app.state.QuitRequested) Dispatch(app, app.gui.WaitEvent());
}

int Main(App& app) {
  app.gui.WatchTerminationRequests();
  if (RunStartup(app)) RunEventLoop(app);
  return 0;
}
