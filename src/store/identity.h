#pragma once
// Who the program is and where it keeps its files. The window, its platform services and the
// command line all take these from here, so every front end finds the same library and the
// same settings file.
#include <QString>

// The id the desktop knows the program by: its Wayland app id, its portal registrations,
// its tray item, its sound events and its autostart entry.
constexpr char kApplicationId[] = "com.olmek.Quorvil";
// The settings file is <settings folder>/olmek/Quorvil.conf.
constexpr char kOrganizationName[] = "olmek";
constexpr char kApplicationName[] = "Quorvil";
// The library is a hidden file directly in the data folder.
constexpr char kDatabaseFileName[] = ".quorvil.db";
constexpr qsizetype kDatabasePathCapacity = 255;

// The version this build was made as, e.g. "1.01".
QString ApplicationVersion();

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, otherwise
// ~/.local/share. The XDG rules ignore a relative path. No trailing slash.
QString DataFolder();
// The user's settings folder: $XDG_CONFIG_HOME when it is an absolute path, otherwise
// ~/.config.
QString SettingsFolder();

// The library's path in a data folder (no trailing slash), cut to 255 characters.
QString LibraryPath(const QString& dataFolder);
// The settings file in a settings folder.
QString SettingsPath(const QString& settingsFolder);

// The folder of the running window's lock and socket: $XDG_RUNTIME_DIR, else a folder of
// this user's own in the temporary folder. The command line reaches the window there too.
QString InstanceFolder();
// The socket's path for this user.
QString InstanceSocketPath();
