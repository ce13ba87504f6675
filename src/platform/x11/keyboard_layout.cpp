/*
 * Asks the X server for its current keymap and keyboard state through xkbcommon, to find which
 * keycodes give a keysym and which keysyms a keycode gives on its first two levels. Each lookup
 * builds an ActiveLayout, queries it and frees it on return. A null state there means the read
 * failed, and the lookup then gives an empty result.
 */
#include "platform/x11/keyboard_layout.h"

#include <QKeyEvent>
#include <xkbcommon/xkbcommon-x11.h>

#include "platform/x11/connection.h"

namespace {

// The keymap and state of the core keyboard as the server holds them now.
struct ActiveLayout {
  xkb_context* context = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;

  // Each step needs the one before it, so a failure returns early and leaves state null, which
  // callers must test before using keymap or state.
  explicit ActiveLayout(xcb_connection_t* c) {
    // The keymap comes from the server, so the context needs no include paths and takes no layout
    // names from the environment.
    context = xkb_context_new(
        xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context) return;
    // Qt has set the extension up on this connection already; asking again is harmless.
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                     XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                     nullptr, nullptr))
      return;
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    if (device < 0) return;
    keymap = xkb_x11_keymap_new_from_device(context, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap) state = xkb_x11_state_new_from_device(keymap, c, device);
  }
  // The unref functions accept null, so a half-built object is released correctly too.
  ~ActiveLayout() {
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
  }
  // A copy would drop the same references twice.
  ActiveLayout(const ActiveLayout&) = delete;
  ActiveLayout& operator=(const ActiveLayout&) = delete;

  // The first keysym of a level of a key in a layout, 0 when there is none.
  std::uint32_t Symbol(xkb_keycode_t key, xkb_layout_index_t layout, xkb_level_index_t level) const {
    const xkb_keysym_t* symbols = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &symbols);
    return n > 0 ? symbols[0] : 0;
  }
  bool Types(xkb_keycode_t key, xkb_layout_index_t layout, std::uint32_t keysym) const {
    return Symbol(key, layout, 0) == keysym || Symbol(key, layout, 1) == keysym;
  }
};

}  // namespace

std::vector<xcb_keycode_t> KeycodesTyping(xcb_connection_t* c, std::uint32_t keysym) {
  std::vector<xcb_keycode_t> keys;
  const ActiveLayout active(c);
  // Symbol gives 0 for an empty level, so a keysym of 0 would match keys that type nothing.
  if (!active.state || keysym == 0) return keys;
  const xkb_keycode_t first = xkb_keymap_min_keycode(active.keymap);
  // X keycodes fit in 8 bits; without the cap, a key numbered 256 would become 0 in the cast
  // below.
  const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(active.keymap), 255);
  for (xkb_keycode_t key = first; key <= last; ++key) {
    if (xkb_keymap_num_layouts_for_key(active.keymap, key) == 0) continue;
    if (active.Types(key, xkb_state_key_get_layout(active.state, key), keysym))
      keys.push_back(xcb_keycode_t(key));
  }
  if (!keys.empty()) return keys;
  // With US and Russian loaded and Russian active, no key types a Latin v, so this pass finds it
  // through the US layout.
  for (xkb_keycode_t key = first; key <= last; ++key) {
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(active.keymap, key);
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
      if (active.Types(key, layout, keysym)) {
        keys.push_back(xcb_keycode_t(key));
        // One match is enough: a key typing the keysym on several layouts is listed once.
        break;
      }
    }
  }
  return keys;
}

KeyLevels LevelsOfKey(xcb_connection_t* c, xcb_keycode_t keycode) {
  const ActiveLayout active(c);
  if (!active.state) return {};
  const xkb_layout_index_t layout = xkb_state_key_get_layout(active.state, keycode);
  if (layout == XKB_LAYOUT_INVALID) return {};
  return {active.Symbol(keycode, layout, 0), active.Symbol(keycode, layout, 1)};
}

KeyLevels KeyLevelsOf(const QKeyEvent& event) {
  xcb_connection_t* c = QtX11Connection(X11Use::Events);
  const quint32 keycode = event.nativeScanCode();
  // The limit keeps the cast to an 8-bit keycode from wrapping.
  if (!c || keycode == 0 || keycode > 255) return {};
  return LevelsOfKey(c, xcb_keycode_t(keycode));
}
