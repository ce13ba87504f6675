#pragma once
#include <QString>

struct App;

void PrepareHotKeyRegistry(App& app);
// Installs the handler that posts HotKeyEvent; false when the system refuses.
bool InstallHotKeyHandler(App& app);
bool RegisterHotKey(App& app, const QString& shortcutText);
void UnregisterHotKeys(App& app, const QString& shortcutText);
