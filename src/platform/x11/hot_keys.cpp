// System-wide hot keys on X11: passive key grabs on the root window, seen through a native
// event filter. Mac virtual key codes and Carbon modifier masks stop here; the rest of the
// program never sees a keysym.
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "platform/linux/desktop_services.h"

namespace {

// The statuses the calling code sees, in the Carbon manner: 0 is success.
constexpr int kNoX11 = -1;
constexpr int kNoSuchKey = -50;                // paramErr
constexpr int kCombinationTaken = -9878;       // eventHotKeyExistsErr
constexpr int kNotRegistered = -9879;          // eventHotKeyInvalidErr

constexpr std::uint32_t kCarbonCommand = 256;
constexpr std::uint32_t kCarbonShift = 512;
constexpr std::uint32_t kCarbonOption = 2048;
constexpr std::uint32_t kCarbonControl = 4096;

// The modifiers a hot key is made of; Lock and NumLock are ignored when matching.
constexpr std::uint16_t kRelevantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

struct MacKey {
  std::uint32_t code;
  xcb_keysym_t keysym;
};

// Mac virtual key codes as keys of a US keyboard.
constexpr MacKey kMacKeys[] = {
    {0, XK_a}, {1, XK_s}, {2, XK_d}, {3, XK_f}, {4, XK_h}, {5, XK_g}, {6, XK_z}, {7, XK_x},
    {8, XK_c}, {9, XK_v}, {10, XK_section}, {11, XK_b}, {12, XK_q}, {13, XK_w}, {14, XK_e},
    {15, XK_r}, {16, XK_y}, {17, XK_t}, {18, XK_1}, {19, XK_2}, {20, XK_3}, {21, XK_4},
    {22, XK_6}, {23, XK_5}, {24, XK_equal}, {25, XK_9}, {26, XK_7}, {27, XK_minus}, {28, XK_8},
    {29, XK_0}, {30, XK_bracketright}, {31, XK_o}, {32, XK_u}, {33, XK_bracketleft}, {34, XK_i},
    {35, XK_p}, {36, XK_Return}, {37, XK_l}, {38, XK_j}, {39, XK_apostrophe}, {40, XK_k},
    {41, XK_semicolon}, {42, XK_backslash}, {43, XK_comma}, {44, XK_slash}, {45, XK_n},
    {46, XK_m}, {47, XK_period}, {48, XK_Tab}, {49, XK_space}, {50, XK_grave},
    {51, XK_BackSpace}, {53, XK_Escape}, {57, XK_Caps_Lock}, {64, XK_F17}, {65, XK_KP_Decimal},
    {67, XK_KP_Multiply}, {69, XK_KP_Add}, {71, XK_Clear}, {75, XK_KP_Divide}, {76, XK_KP_Enter},
    {78, XK_KP_Subtract}, {79, XK_F18}, {80, XK_F19}, {81, XK_KP_Equal}, {82, XK_KP_0},
    {83, XK_KP_1}, {84, XK_KP_2}, {85, XK_KP_3}, {86, XK_KP_4}, {87, XK_KP_5}, {88, XK_KP_6},
    {89, XK_KP_7}, {90, XK_F20}, {91, XK_KP_8}, {92, XK_KP_9}, {96, XK_F5}, {97, XK_F6},
    {98, XK_F7}, {99, XK_F3}, {100, XK_F8}, {101, XK_F9}, {103, XK_F11}, {105, XK_F13},
    {106, XK_F16}, {107, XK_F14}, {109, XK_F10}, {111, XK_F12}, {113, XK_F15}, {114, XK_Insert},
    {115, XK_Home}, {116, XK_Prior}, {117, XK_Delete}, {118, XK_F4}, {119, XK_End}, {120, XK_F2},
    {121, XK_Next}, {122, XK_F1}, {123, XK_Left}, {124, XK_Right}, {125, XK_Down}, {126, XK_Up},
};

xcb_keysym_t KeysymForMacCode(std::uint32_t code) {
  for (const MacKey& k : kMacKeys)
    if (k.code == code) return k.keysym;
  return 0;
}

// Command is the Ctrl key, Control the Super key, Option Alt: as Qt maps them on Linux.
std::uint16_t X11Modifiers(std::uint32_t carbon) {
  std::uint16_t mods = 0;
  if (carbon & kCarbonCommand) mods |= XCB_MOD_MASK_CONTROL;
  if (carbon & kCarbonShift) mods |= XCB_MOD_MASK_SHIFT;
  if (carbon & kCarbonOption) mods |= XCB_MOD_MASK_1;
  if (carbon & kCarbonControl) mods |= XCB_MOD_MASK_4;
  return mods;
}

xcb_connection_t* X11Connection() {
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // The offscreen platform may hold an X connection of its own, but no key events come
  // through it: only the xcb platform has system-wide keys.
  if (!gui || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// The root window of the screen Qt itself opened (the one DISPLAY names).
xcb_window_t RootWindow(xcb_connection_t* c) {
  char* host = nullptr;
  int displayNumber = 0, screenNumber = 0;
  if (xcb_parse_display(nullptr, &host, &displayNumber, &screenNumber)) std::free(host);
  else screenNumber = 0;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  xcb_window_t root = it.data ? it.data->root : 0;
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
    if (i == screenNumber) return it.data->root;
  }
  return root;
}

std::vector<xcb_keycode_t> KeycodesFor(xcb_connection_t* c, xcb_keysym_t keysym) {
  std::vector<xcb_keycode_t> result;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
  if (!symbols) return result;
  if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym)) {
    for (xcb_keycode_t* k = codes; *k != XCB_NO_SYMBOL; ++k) result.push_back(*k);
    std::free(codes);
  }
  xcb_key_symbols_free(symbols);
  return result;
}

// The modifier bit that NumLock sets on this server, 0 when it has none.
std::uint16_t NumLockMask(xcb_connection_t* c) {
  const std::vector<xcb_keycode_t> numLock = KeycodesFor(c, XK_Num_Lock);
  if (numLock.empty()) return 0;
  std::uint16_t mask = 0;
  xcb_get_modifier_mapping_reply_t* reply =
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
  if (!reply) return 0;
  const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
  const int perModifier = reply->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
    for (int i = 0; i < perModifier; ++i) {
      const xcb_keycode_t k = map[modifier * perModifier + i];
      if (k != XCB_NO_SYMBOL &&
          std::find(numLock.begin(), numLock.end(), k) != numLock.end()) {
        mask = std::uint16_t(1u << modifier);
        break;
      }
    }
  }
  std::free(reply);
  return mask;
}

class X11HotKeys : public HotKeys, public QAbstractNativeEventFilter {
 public:
  ~X11HotKeys() override {
    if (installed_ && QCoreApplication::instance())
      QCoreApplication::instance()->removeNativeEventFilter(this);
    // The grabs end with the connection; nothing to release when it is gone already.
    if (xcb_connection_t* c = X11Connection()) {
      for (const Grab& grab : grabs_) Ungrab(c, grab);
      xcb_flush(c);
    }
  }

  int InstallHandler(std::function<void(const HotKeyIdentifier*)> handler) override {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return kNoX11;
    handler_ = std::move(handler);
    if (!installed_) application->installNativeEventFilter(this);
    installed_ = true;
    return 0;
  }

  int Register(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyIdentifier identifier,
               std::uintptr_t* reference) override {
    xcb_connection_t* c = X11Connection();
    if (!c) return kNoX11;  // offscreen or Wayland: no system-wide keys here
    const xcb_keysym_t keysym = KeysymForMacCode(keyCode);
    if (!keysym) return kNoSuchKey;
    Grab grab;
    grab.keycodes = KeycodesFor(c, keysym);
    if (grab.keycodes.empty()) return kNoSuchKey;  // the keyboard has no such key
    grab.modifiers = X11Modifiers(modifiers);
    grab.identifier = identifier;
    for (const Grab& held : grabs_)
      if (held.modifiers == grab.modifiers && held.keycodes == grab.keycodes)
        return kCombinationTaken;  // one press must not answer to two registrations
    root_ = RootWindow(c);
    grab.locks = LockVariants(NumLockMask(c));

    // Every lock variant, so the key works with CapsLock or NumLock on.
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t keycode : grab.keycodes)
      for (std::uint16_t lock : grab.locks)
        cookies.push_back(xcb_grab_key_checked(c, 0, root_, grab.modifiers | lock, keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    for (xcb_void_cookie_t cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
        refused = true;  // BadAccess: another client holds the combination
        std::free(error);
      }
    }
    if (refused) {
      Ungrab(c, grab);  // only this client's own grabs are released
      xcb_flush(c);
      return kCombinationTaken;
    }
    grab.reference = nextReference_++;
    *reference = grab.reference;
    grabs_.push_back(grab);
    return 0;
  }

  int Unregister(std::uintptr_t reference) override {
    auto it = std::find_if(grabs_.begin(), grabs_.end(),
                           [&](const Grab& g) { return g.reference == reference; });
    if (it == grabs_.end()) return kNotRegistered;
    if (xcb_connection_t* c = X11Connection()) {
      Ungrab(c, *it);
      xcb_flush(c);
    }
    for (xcb_keycode_t k : it->keycodes) held_.erase(k);
    grabs_.erase(it);
    return 0;
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t" || grabs_.empty()) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->event != root_) return false;  // a key of one of our windows
    const Grab* grab = Find(key->detail, key->state & kRelevantModifiers);
    if (!grab) {
      if (type == XCB_KEY_RELEASE) held_.erase(key->detail);
      return false;
    }
    if (type == XCB_KEY_RELEASE) {
      held_.erase(key->detail);
      return true;
    }
    // A held key repeats its press; the combination was pressed once.
    if (!held_.insert(key->detail).second) return true;
    const HotKeyIdentifier identifier = grab->identifier;
    if (handler_) handler_(&identifier);
    return true;
  }

 private:
  struct Grab {
    std::uintptr_t reference = 0;
    HotKeyIdentifier identifier;
    std::vector<xcb_keycode_t> keycodes;
    std::uint16_t modifiers = 0;
    std::vector<std::uint16_t> locks;  // the lock variants grabbed with it
  };

  static std::vector<std::uint16_t> LockVariants(std::uint16_t numLockMask) {
    std::vector<std::uint16_t> variants = {0, XCB_MOD_MASK_LOCK};
    if (numLockMask) {
      variants.push_back(numLockMask);
      variants.push_back(std::uint16_t(numLockMask | XCB_MOD_MASK_LOCK));
    }
    return variants;
  }

  void Ungrab(xcb_connection_t* c, const Grab& grab) const {
    for (xcb_keycode_t keycode : grab.keycodes)
      for (std::uint16_t lock : grab.locks)
        xcb_ungrab_key(c, keycode, root_, grab.modifiers | lock);
  }

  const Grab* Find(xcb_keycode_t keycode, std::uint16_t modifiers) const {
    for (const Grab& g : grabs_)
      if (g.modifiers == modifiers &&
          std::find(g.keycodes.begin(), g.keycodes.end(), keycode) != g.keycodes.end())
        return &g;
    return nullptr;
  }

  std::function<void(const HotKeyIdentifier*)> handler_;
  std::vector<Grab> grabs_;
  std::set<xcb_keycode_t> held_;
  std::uintptr_t nextReference_ = 1;
  xcb_window_t root_ = 0;
  bool installed_ = false;
};

}  // namespace

std::unique_ptr<HotKeys> MakeX11HotKeys() { return std::make_unique<X11HotKeys>(); }
