#pragma once
// The global hot-key registrations: each takes the registry, the system's hot keys and the
// key-name table it works with, not the whole application.
#include <QString>

#include "app/app.h"

void PrepareHotKeyRegistry(HotKeyRegistrations& registry);
// Installs the handler that posts HotKeyEvent to `events`; false when the system refuses.
bool InstallHotKeyHandler(HotKeyRegistrations& registry, HotKeys& system, Toolkit& events);
bool RegisterHotKey(HotKeyRegistrations& registry, HotKeys& system, const KeyNameTable& keyNames,
                    const QString& shortcutText);
void UnregisterHotKeys(HotKeyRegistrations& registry, HotKeys& system, const QString& shortcutText);
