// PENDING: the global shortcut and menus work replaces this file.
#include "app/app.h"
#include "app/menus.h"
#include "shortcut/capture_sheet.h"
#include "shortcut/hot_key.h"
#include "shortcut/key_names.h"
#include "platform/linux/desktop_services.h"
// Gives the shortcut, menu and status-item functions bodies that do nothing or return an empty or
// false result. InstallHotKeyHandler alone reaches the system's hot keys and changes shared state.
// With the object from MakeX11HotKeys it succeeds, yet the handler is dropped, so no press
// arrives.
KeyNameTable BuildKeyNameTable() { return {}; }
ParsedShortcut ParseShortcutText(const KeyNameTable&, const QString&) { return {}; }
QString ShortcutTextForKeyPress(const KeyPress&) { return {}; }
void PrepareHotKeyRegistry(App&) {}
// Zero from InstallHandler means success; any other value returns false and leaves
// handlerInstalled as it was.
bool InstallHotKeyHandler(App& app) { if (app.os.hotKeys.InstallHandler([](const HotKeyIdentifier*) {}) != 0) return false; app.state.HotKeyRegistry.handlerInstalled = true; return true; }
bool RegisterHotKey(App&, const QString&) { return false; }
void UnregisterHotKeys(App&, const QString&) {}
void RunCaptureSheet(App&) {}
void CreateStatusItem(App&) {}
void RemoveStatusItem(App&) {}
void BuildPopupMenu(App&) {}
void ShowPopupMenu(App&) {}
void UpdateMenuEnabledStates(App&) {}
void ToggleAlwaysPaste(App&) {}
void ChooseTerminal(App&, int) {}
void UpdateShortcutMenuItem(App&) {}
QString ShortcutMenuLabel(const QString&) { return {}; }
namespace {
class NoHotKeys : public HotKeys {
  int InstallHandler(std::function<void(const HotKeyIdentifier*)>) override { return 0; }
  // Returns 1 without writing through the reference pointer, so the caller's value stays
  // unchanged.
  int Register(std::uint32_t, std::uint32_t, HotKeyIdentifier, std::uintptr_t*) override { return 1; }
  int Unregister(std::uintptr_t) override { return 0; }
};
}
std::unique_ptr<HotKeys> MakeX11HotKeys() { return std::make_unique<NoHotKeys>(); }
