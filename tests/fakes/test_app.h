#pragma once
// A whole application on real widgets (offscreen) and a real SQLite file in a temporary
// home folder, with the services that leave the process replaced by recording fakes.
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "app/app.h"
#include "app/application.h"
#include "fakes/fake_services.h"
#include "toolkit_access.h"
#include "platform/linux/desktop_services.h"

struct TestApp {
  QTemporaryDir home;
  FakeAlerts alerts;
  FakeSystem system;
  FakeHotKeys hotKeys;
  FakeKeyPoster keyPoster;
  FakeWorkspace workspace;
  FakeSound sound;
  // Start at login writes a real autostart entry, inside the temporary home.
  std::unique_ptr<LoginItem> loginItem = MakeXdgLoginItem(system);
  Services services{alerts, system, hotKeys, keyPoster, workspace, sound, *loginItem};
  Toolkit gui;
  App app{{}, gui, services};

  TestApp() {
    system.home = home.path();
    system.applicationSupport = home.path() + "/.local/share";
    system.settings = home.path() + "/.config";
    // Offscreen there is never a tray: the window is left to the test, not shown after the
    // wait for one (tests of that set the wait back).
    app.state.TrayWaitMs = -1;
  }
  ~TestApp() { Close(app.state.Database); }

  QString DatabasePath() const { return system.applicationSupport + "/.quorvil.db"; }
  QString SettingsPath() const { return system.settings + "/olmek/Quorvil.conf"; }

  // Writes a settings file as an earlier run would have left it.
  void WriteSettings(std::initializer_list<std::pair<const char*, QVariant>> values) {
    QSettings store(SettingsPath(), QSettings::IniFormat);
    for (const auto& [key, value] : values) store.setValue(key, value);
    store.sync();
  }
  // Start-up with the welcome alert suppressed, as every run after the first.
  bool Start() {
    if (!QFile::exists(SettingsPath())) WriteSettings({{"NoWelcome", 1}});
    return RunStartup(app);
  }
  // Dispatches every event that is waiting, as the loop would.
  void Pump() {
    Event event;
    while (!app.state.QuitRequested && gui.TakeEvent(event)) Dispatch(app, event);
  }
  // Runs a statement on the snippet database through the program's own connection.
  bool Sql(const QString& sql) { return Execute(app.state.Database, sql) == 1; }
};
