#include "shortcut/hot_key.h"

#include "app/app.h"
#include "shortcut/key_names.h"

namespace {

// Signatures are "h000" plus the registration's number: h001, h002, ...
constexpr std::uint32_t kSignatureBase = 0x68303030;

// Called for each press of a registered combination; only queues the event, the loop acts.
void HotKeyHandler(App& app, const HotKeyIdentifier* identifier) {
  if (!identifier) return;  // the press could not be read
  for (const HotKeyRegistration& r : app.state.HotKeyRegistry.registrations) {
    if (r.identifier.number == identifier->number &&
        r.identifier.signature == identifier->signature) {
      app.gui.Post({r.eventNumber, 0, 0});
      return;
    }
  }
}

bool SameCombination(App& app, const HotKeyRegistration& r, const ParsedShortcut& parsed) {
  const ParsedShortcut held = ParseShortcutText(app.state.KeyNames, r.shortcutText);
  return held.ok && held.keyCode == parsed.keyCode && held.modifiers == parsed.modifiers &&
         held.keyName == parsed.keyName;
}

}  // namespace

void PrepareHotKeyRegistry(App& app) {
  HotKeyRegistrations& registry = app.state.HotKeyRegistry;
  registry.registrations.clear();
  registry.handlerInstalled = false;
  registry.nextNumber = 1;
}

bool InstallHotKeyHandler(App& app) {
  App* target = &app;
  const int status = app.os.hotKeys.InstallHandler(
      [target](const HotKeyIdentifier* identifier) { HotKeyHandler(*target, identifier); });
  if (status != 0) return false;
  app.state.HotKeyRegistry.handlerInstalled = true;
  return true;
}

bool RegisterHotKey(App& app, const QString& shortcutText) {
  HotKeyRegistrations& registry = app.state.HotKeyRegistry;
  if (!registry.handlerInstalled || shortcutText.size() < 2) return false;
  // A bare key is never taken from the whole desktop, whatever the settings file holds.
  if (!IsGlobalShortcutAllowed(shortcutText)) return false;
  const ParsedShortcut parsed = ParseShortcutText(app.state.KeyNames, shortcutText);
  if (!parsed.ok) return false;
  // A combination that is registered already stays registered once: two registrations
  // would post two events for one press and toggle the window open and shut again.
  for (const HotKeyRegistration& r : registry.registrations)
    if (SameCombination(app, r, parsed)) return true;

  HotKeyRegistration registration;
  registration.shortcutText = shortcutText;
  registration.eventNumber = HotKeyEvent;
  registration.identifier.number = std::uint32_t(registry.nextNumber);
  registration.identifier.signature = kSignatureBase + registration.identifier.number;
  ++registry.nextNumber;
  registry.registrations.push_back(registration);
  HotKeyRegistration& added = registry.registrations.back();
  const int status = app.os.hotKeys.Register(parsed.keyCode, parsed.modifiers, parsed.keyName,
                                             added.identifier, &added.systemReference);
  if (status != 0) {
    registry.registrations.pop_back();
    return false;
  }
  return true;
}

void UnregisterHotKeys(App& app, const QString& shortcutText) {
  HotKeyRegistrations& registry = app.state.HotKeyRegistry;
  if (!registry.handlerInstalled) return;
  auto& list = registry.registrations;
  for (auto it = list.begin(); it != list.end();) {
    // Every registration carries the hot-key event, so this removes them all.
    if (it->shortcutText != shortcutText && it->eventNumber != HotKeyEvent) {
      ++it;
      continue;
    }
    if (app.os.hotKeys.Unregister(it->systemReference) != 0) return;  // it and the rest stay
    it = list.erase(it);
  }
}
