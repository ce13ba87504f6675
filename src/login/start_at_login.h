#pragma once
#include <QString>

struct App;

// Flips the login item: installs or removes the autostart entry, then stores `Login` and
// sets the menu item's check mark. When the entry cannot be changed both keep their value
// and the user is told.
void ToggleStartAtLogin(App& app);

constexpr char kBundleIdentifier[] = "com.olmek.Quorvil";

// Where desktop sessions look for programs to start at login.
QString AutostartEntryPath(App& app);
// The XDG autostart entry that starts the program at `appPath`.
QString RenderAutostartEntry(const QString& appPath);
// The macOS form of the same login item: a LaunchAgent property list.
QString RenderLaunchAgent(const QString& appId, const QString& appPath);
