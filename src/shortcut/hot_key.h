#pragma once
// The global hot-key registrations: each takes the registry, the system's hot keys and the
// key-name table it works with, not the whole application.
#include <QString>

#include "app/app.h"

void PrepareHotKeyRegistry(HotKeyRegistrations& registry);
// Installs the handler that posts HotKeyEvent to `events`; false when the system refuses.
bool InstallHotKeyHandler(HotKeyRegistrations& registry, HotKeys& system, Toolkit& events);
// Fails with a text for the user when the system will not take the combination (another
// program holds it, the desktop offers no global shortcuts).
Outcome RegisterHotKey(HotKeyRegistrations& registry, HotKeys& system, const KeyNameTable& keyNames,
                       const QString& shortcutText);
void UnregisterHotKeys(HotKeyRegistrations& registry, HotKeys& system, const QString& shortcutText);
