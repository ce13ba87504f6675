#include "shortcut/hot_key.h"

#include "shortcut/key_names.h"

namespace {

// Signatures are "h000" plus the registration's number: h001, h002, ...
constexpr std::uint32_t kSignatureBase = 0x68303030;

// Called for each press of a registered combination; only queues the event, the loop acts.
void HotKeyHandler(const HotKeyRegistrations& registry, Toolkit& events,
                   const HotKeyIdentifier* identifier) {
  if (!identifier) return;  // the press could not be read
  for (const HotKeyRegistration& r : registry.registrations) {
    if (r.identifier.number == identifier->number &&
        r.identifier.signature == identifier->signature) {
      events.Post({r.eventNumber, 0, 0});
      return;
    }
  }
}

bool SameCombination(const KeyNameTable& keyNames, const HotKeyRegistration& r,
                     const ParsedShortcut& parsed) {
  const ParsedShortcut held = ParseShortcutText(keyNames, r.shortcutText);
  return held.ok && held.keyCode == parsed.keyCode && held.modifiers == parsed.modifiers &&
         held.keyName == parsed.keyName;
}

}  // namespace

void PrepareHotKeyRegistry(HotKeyRegistrations& registry) {
  registry.registrations.clear();
  registry.handlerInstalled = false;
  registry.nextNumber = 1;
}

bool InstallHotKeyHandler(HotKeyRegistrations& registry, HotKeys& system, Toolkit& events) {
  const Outcome installed = system.InstallHandler(
      [&registry, &events](const HotKeyIdentifier* identifier) {
        HotKeyHandler(registry, events, identifier);
      });
  if (!installed) return false;
  registry.handlerInstalled = true;
  return true;
}

Outcome RegisterHotKey(HotKeyRegistrations& registry, HotKeys& system, const KeyNameTable& keyNames,
                       const QString& shortcutText) {
  const Outcome notTaken = Outcome::Failure(QStringLiteral("This shortcut cannot be used."));
  if (!registry.handlerInstalled || shortcutText.size() < 2) return notTaken;
  // A bare key is never taken from the whole desktop, whatever the settings file holds.
  if (!IsGlobalShortcutAllowed(shortcutText)) return notTaken;
  const ParsedShortcut parsed = ParseShortcutText(keyNames, shortcutText);
  if (!parsed.ok) return notTaken;
  // A combination that is registered already stays registered once: two registrations
  // would post two events for one press and toggle the window open and shut again.
  for (const HotKeyRegistration& r : registry.registrations)
    if (SameCombination(keyNames, r, parsed)) return Outcome::Success();

  HotKeyRegistration registration;
  registration.shortcutText = shortcutText;
  registration.eventNumber = HotKeyEvent;
  registration.identifier.number = std::uint32_t(registry.nextNumber);
  registration.identifier.signature = kSignatureBase + registration.identifier.number;
  ++registry.nextNumber;
  registry.registrations.push_back(registration);
  HotKeyRegistration& added = registry.registrations.back();
  const Outcome registered = system.Register(parsed.keyCode, parsed.modifiers, parsed.keyName,
                                             added.identifier, &added.systemReference);
  if (!registered) registry.registrations.pop_back();
  return registered;
}

void UnregisterHotKeys(HotKeyRegistrations& registry, HotKeys& system, const QString& shortcutText) {
  if (!registry.handlerInstalled) return;
  auto& list = registry.registrations;
  for (auto it = list.begin(); it != list.end();) {
    // Every registration carries the hot-key event, so this removes them all.
    if (it->shortcutText != shortcutText && it->eventNumber != HotKeyEvent) {
      ++it;
      continue;
    }
    if (!system.Unregister(it->systemReference)) return;  // it and the rest stay
    it = list.erase(it);
  }
}
