#pragma once
#include <QString>

struct App;

// Where the five settings live: <settings folder>/olmek/Quorvil.conf. The file's existence
// (file or folder) marks a run that is not the first.
QString PreferencesFilePath(App& app);

// Reads the five settings, or writes the defaults on a first run.
void LoadPreferences(App& app);
// Each write is synchronised to disk at once.
void StoreIntegerPreference(App& app, const QString& key, long long value);
void StoreShortcutText(App& app, const QString& text);
