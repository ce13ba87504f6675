/*
 * Types keys through a virtual keyboard that it creates on its own Wayland connection. Opening
 * binds the compositor's seat and keyboard manager, builds a keymap and uploads it, all before any
 * key is sent. A key-down is then translated to keysyms, looked up in that keymap, pressed
 * modifiers first and remembered under its mac key code, so that the matching key-up releases
 * exactly those keys. Each post ends in a roundtrip, which blocks until the compositor has handled
 * the requests and reveals a broken connection.
 */
#include "platform/wayland/virtual_keyboard.h"

#include <QElapsedTimer>
#include <X11/keysym.h>
#include <cstring>
#include <map>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/x11/key_translation.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

constexpr std::uint32_t kKeymapFormatXkbV1 = 1;  // wl_keyboard.keymap_format.xkb_v1
constexpr std::uint32_t kReleased = 0, kPressed = 1;
// xkb numbers keys 8 above the kernel's codes, which the protocol takes.
constexpr std::uint32_t kXkbOffset = 8;

struct Globals {
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

// Runs during the first roundtrip, once per global the compositor announces. The first seat is
// kept when there are several. Both are bound at version 1, so only requests of that version may
// be used on them.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  if (!std::strcmp(interface, wl_seat_interface.name) && !globals->seat)
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (!std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name))
    globals->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
// Does nothing, but must exist: libwayland aborts when an event arrives for a null listener entry.
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

class VirtualKeyboardPoster : public KeyPoster {
 public:
  bool Open() {
    display_ = wl_display_connect(nullptr);
    if (!display_) return false;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, &globals_);
    // The globals are announced as events, so both pointers stay null until this roundtrip has
    // dispatched them.
    if (wl_display_roundtrip(display_) < 0 || !globals_.seat || !globals_.manager) return false;
    // A US keymap of our own: the keys we press are found in it whatever the user's layout.
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context_) return false;
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap_) return false;
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals_.manager,
                                                                         globals_.seat);
    if (!keyboard_ || !UploadKeymap()) return false;
    clock_.start();
    // Sends the keymap out and waits, so a compositor that refuses the keyboard with a protocol
    // error fails here and not at the first key.
    return wl_display_roundtrip(display_) >= 0;
  }

  // Also cleans up after an Open that stopped halfway, hence the null checks. Keys are released
  // while the keyboard still exists, and the roundtrip delivers those requests before the
  // disconnect, which does not flush them itself.
  ~VirtualKeyboardPoster() override {
    if (keyboard_) {
      // A key pressed whose release never came must not stay held down.
      for (auto& [code, chord] : held_) ReleaseChord(chord);
      zwp_virtual_keyboard_v1_destroy(keyboard_);
    }
    if (globals_.manager) zwp_virtual_keyboard_manager_v1_destroy(globals_.manager);
    if (globals_.seat) wl_seat_destroy(globals_.seat);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) {
      wl_display_roundtrip(display_);
      wl_display_disconnect(display_);
    }
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
  }

  bool Post(std::uint16_t keyCode, std::uint64_t flags, bool keyDown) override {
    if (!keyboard_ || wl_display_get_error(display_)) return false;
    if (!keyDown) {
      // The recorded keys are released whatever `flags` says now, since the modifiers may have
      // changed since the press. A key-up without a recorded press sends no key.
      auto it = held_.find(keyCode);
      if (it != held_.end()) {
        ReleaseChord(it->second);
        held_.erase(it);
      }
      return wl_display_roundtrip(display_) >= 0;
    }
    const X11KeyChord chord = TranslateMacKey(keyCode, flags);
    if (chord.key == 0) return false;
    std::vector<Key> keys;
    for (std::uint32_t sym : chord.modifiers) keys.push_back(KeyFor(sym));
    keys.push_back(KeyFor(chord.key));
    for (const Key& k : keys)
      if (k.code == 0) return false;  // not in the keymap: press nothing rather than half
    // A repeated key-down lets the earlier chord go first; overwriting its entry would lose the
    // record of which keys to release.
    if (auto it = held_.find(keyCode); it != held_.end()) {
      ReleaseChord(it->second);
      held_.erase(it);
    }
    for (const Key& k : keys) {
      zwp_virtual_keyboard_v1_key(keyboard_, Now(), k.code, kPressed);
      modifiers_ |= k.modifier;
      // The protocol leaves modifier state to the client: without this request the following key
      // would arrive unmodified. For Ctrl+V the order is Control down, mask 4, V down.
      if (k.modifier) zwp_virtual_keyboard_v1_modifiers(keyboard_, modifiers_, 0, 0, 0);
    }
    held_[keyCode] = keys;
    return wl_display_roundtrip(display_) >= 0;
  }

 private:
  struct Key {
    std::uint32_t code = 0;      // kernel key code
    std::uint32_t modifier = 0;  // the modifier mask the key sets, 0 for an ordinary key
  };

  // The key and modifier mask of a keysym in our keymap, at its first level.
  Key KeyFor(std::uint32_t keysym) {
    // Scans upwards and stops at the first key code that carries the keysym in layout 0,
    // unshifted. V is xkb code 55, giving kernel code 47. A keysym not found keeps code 0, which
    // Post refuses.
    Key key;
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap_);
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_); code <= last && !key.code; ++code) {
      const xkb_keysym_t* syms = nullptr;
      const int n = xkb_keymap_key_get_syms_by_level(keymap_, code, 0, 0, &syms);
      for (int i = 0; i < n; ++i)
        if (syms[i] == keysym) key.code = code - kXkbOffset;
    }
    const char* modifier = nullptr;
    switch (keysym) {
      case XK_Shift_L: case XK_Shift_R: modifier = XKB_MOD_NAME_SHIFT; break;
      case XK_Control_L: case XK_Control_R: modifier = XKB_MOD_NAME_CTRL; break;
      case XK_Alt_L: case XK_Alt_R: modifier = XKB_MOD_NAME_ALT; break;
      case XK_Super_L: case XK_Super_R: modifier = XKB_MOD_NAME_LOGO; break;
      default: break;
    }
    if (modifier) {
      const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap_, modifier);
      if (index != XKB_MOD_INVALID) key.modifier = 1u << index;
    }
    return key;
  }

  // The key, then its modifiers, in the reverse order of pressing.
  void ReleaseChord(const std::vector<Key>& keys) {
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
      zwp_virtual_keyboard_v1_key(keyboard_, Now(), k->code, kReleased);
      if (k->modifier) {
        modifiers_ &= ~k->modifier;
        zwp_virtual_keyboard_v1_modifiers(keyboard_, modifiers_, 0, 0, 0);
      }
    }
  }

  bool UploadKeymap() {
    char* text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text) return false;
    // The size counts the terminating zero, which the xkb_v1 format expects in the mapped text.
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("quorvil-keymap", MFD_CLOEXEC);
    bool ok = fd >= 0 && write(fd, text, size) == ssize_t(size);
    std::free(text);
    if (ok) zwp_virtual_keyboard_v1_keymap(keyboard_, kKeymapFormatXkbV1, fd, std::uint32_t(size));
    // libwayland duplicates the descriptor when it queues the request, so ours can be closed
    // before anything is flushed.
    if (fd >= 0) close(fd);
    return ok;
  }

  // Milliseconds since Open, cut to the protocol's 32 bits; it wraps after about 49 days.
  std::uint32_t Now() const { return std::uint32_t(clock_.elapsed()); }

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  Globals globals_;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  std::uint32_t modifiers_ = 0;
  std::map<std::uint16_t, std::vector<Key>> held_;  // mac key -> keys held down for it
  QElapsedTimer clock_;
};

}  // namespace

std::unique_ptr<KeyPoster> MakeVirtualKeyboardPoster() {
  auto poster = std::make_unique<VirtualKeyboardPoster>();
  if (!poster->Open()) return nullptr;
  return poster;
}
