// System-wide hot keys on X11: passive key grabs on the root window, seen through a native
// event filter. Mac virtual key codes and Carbon modifier masks stop here; the rest of the
// program never sees a keysym.
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The XKB header names a field `explicit`, a C++ keyword.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include "platform/key_table.h"
#include "platform/linux/desktop_services.h"
#include "platform/x11/connection.h"
#include "platform/x11/keyboard_layout.h"

namespace {

Outcome NoX11() {
  return Outcome::Failure(QStringLiteral("Global shortcuts need an X11 display."));
}
Outcome NoSuchKey() {
  return Outcome::Failure(QStringLiteral("The keyboard has no key for this shortcut."));
}
Outcome CombinationTaken() {
  return Outcome::Failure(QStringLiteral("This shortcut is taken already."));
}

// The modifiers a hot key is made of; Lock and NumLock are ignored when matching.
constexpr std::uint16_t kRelevantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

static_assert(XK_Return == 0xff0d && XK_F1 == 0xffbe && XK_KP_0 == 0xffb0 && XK_Super_L == 0xffeb,
              "the key table's keysyms are the X protocol's");

// The keysym of the key a registration names: the named character, else the key of the code.
xcb_keysym_t KeysymFor(std::uint32_t code, const QString& keyName) {
  if (const KeyRow* row = KeyRowNamed(keyName)) return row->keysym;
  const KeyRow* row = KeyRowForCode(int(code));
  return row ? row->keysym : 0;
}

std::uint16_t X11Modifiers(std::uint32_t carbon) {
  std::uint16_t mods = 0;
  for (const ModifierRow& m : ModifierRows())
    if (carbon & m.carbonMask) mods |= m.x11Mask;
  return mods;
}

// Only the xcb platform has system-wide keys.
xcb_connection_t* X11Connection() { return QtX11Connection(X11Use::Events); }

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

  Outcome InstallHandler(std::function<void(const HotKeyIdentifier*)> handler) override {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return NoX11();
    handler_ = std::move(handler);
    if (!installed_) application->installNativeEventFilter(this);
    installed_ = true;
    return Outcome::Success();
  }

  Outcome Register(std::uint32_t keyCode, std::uint32_t modifiers, const QString& keyName,
                   HotKeyIdentifier identifier, std::uintptr_t* reference) override {
    xcb_connection_t* c = X11Connection();
    if (!c) return NoX11();  // offscreen or Wayland: no system-wide keys here
    Grab grab;
    grab.keysym = KeysymFor(keyCode, keyName);
    if (!grab.keysym) return NoSuchKey();
    grab.keycodes = KeycodesTyping(c, grab.keysym);
    if (grab.keycodes.empty()) return NoSuchKey();  // the keyboard has no such key
    grab.modifiers = X11Modifiers(modifiers);
    grab.identifier = identifier;
    for (const Grab& held : grabs_)
      if (held.modifiers == grab.modifiers && held.keycodes == grab.keycodes)
        return CombinationTaken();  // one press must not answer to two registrations
    root_ = RootWindow(c);
    WatchLayout(c);
    grab.locks = LockVariants(NumLockMask(c));
    if (!GrabAll(c, grab)) return CombinationTaken();
    grab.reference = nextReference_++;
    *reference = grab.reference;
    grabs_.push_back(grab);
    return Outcome::Success();
  }

  Outcome Unregister(std::uintptr_t reference) override {
    auto it = std::find_if(grabs_.begin(), grabs_.end(),
                           [&](const Grab& g) { return g.reference == reference; });
    if (it == grabs_.end())
      return Outcome::Failure(QStringLiteral("This shortcut is not registered."));
    if (xcb_connection_t* c = X11Connection()) {
      Ungrab(c, *it);
      xcb_flush(c);
    }
    for (xcb_keycode_t k : it->keycodes) held_.erase(k);
    lastRelease_ = {};
    grabs_.erase(it);
    return Outcome::Success();
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t" || grabs_.empty()) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (IsLayoutChange(event)) {
      ScheduleRegrab();
      return false;  // Qt reads its own keymap again from the same events
    }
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
      lastRelease_ = {key->detail, key->time};
      return true;
    }
    // A held key repeats its press: with detectable autorepeat as presses alone, else as a
    // release and a press with the same time, which no hand can make. The combination was
    // pressed once.
    const bool repeat = !held_.insert(key->detail).second ||
                        (lastRelease_.first == key->detail && lastRelease_.second == key->time);
    if (repeat) return true;
    const HotKeyIdentifier identifier = grab->identifier;
    if (handler_) handler_(&identifier);
    return true;
  }

 private:
  struct Grab {
    std::uintptr_t reference = 0;
    HotKeyIdentifier identifier;
    xcb_keysym_t keysym = 0;
    std::vector<xcb_keycode_t> keycodes;  // the keys typing it on the active layout
    std::uint16_t modifiers = 0;
    std::vector<std::uint16_t> locks;  // the lock variants grabbed with it
  };

  // Every lock variant of every key, so the key works with CapsLock or NumLock on; all or
  // nothing: on a refusal this client's own grabs of it are released again.
  bool GrabAll(xcb_connection_t* c, const Grab& grab) const {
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
      Ungrab(c, grab);
      xcb_flush(c);
    }
    return !refused;
  }

  // The keyboard layout decides which key types a registration's character, so a new
  // keymap (setxkbmap, a layout loaded by the desktop) or a switch to another layout of the
  // keyboard moves the grabs to the keys that type it now.
  void WatchLayout(xcb_connection_t* c) {
    if (xkbFirstEvent_ >= 0) return;
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
    xkbFirstEvent_ = xkb && xkb->present ? xkb->first_event : 0;
  }

  bool IsLayoutChange(const xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) return true;
    if (xkbFirstEvent_ <= 0 || type != xkbFirstEvent_) return false;
    // Every XKB event carries its kind in the second byte.
    switch (reinterpret_cast<const std::uint8_t*>(event)[1]) {
      case XCB_XKB_NEW_KEYBOARD_NOTIFY:
      case XCB_XKB_MAP_NOTIFY:
        return true;
      case XCB_XKB_STATE_NOTIFY: {
        const auto* state = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
        const bool switched = lastGroup_ >= 0 && state->group != lastGroup_;
        lastGroup_ = state->group;
        return switched;
      }
      default:
        return false;
    }
  }

  // Several events announce one change; the grabs move once, after Qt has seen them all.
  void ScheduleRegrab() {
    if (regrabScheduled_ || grabs_.empty()) return;
    regrabScheduled_ = true;
    QTimer::singleShot(0, &guard_, [this] {
      regrabScheduled_ = false;
      Regrab();
    });
  }

  void Regrab() {
    xcb_connection_t* c = X11Connection();
    if (!c) return;
    const std::uint16_t numLock = NumLockMask(c);
    for (Grab& grab : grabs_) {
      Ungrab(c, grab);
      for (xcb_keycode_t k : grab.keycodes) held_.erase(k);
      grab.keycodes = KeycodesTyping(c, grab.keysym);
      grab.locks = LockVariants(numLock);
      // Refused on its new key: it stays registered and inactive until the next change.
      if (!GrabAll(c, grab)) grab.keycodes.clear();
    }
    xcb_flush(c);
  }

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
  std::pair<xcb_keycode_t, xcb_timestamp_t> lastRelease_{0, 0};  // the key and its time
  std::uintptr_t nextReference_ = 1;
  xcb_window_t root_ = 0;
  bool installed_ = false;
  int xkbFirstEvent_ = -1;  // -1: not looked up yet; 0: no XKB on this server
  int lastGroup_ = -1;
  bool regrabScheduled_ = false;
  QObject guard_;  // a pending regrab ends with this object
};

}  // namespace

std::unique_ptr<HotKeys> MakeX11HotKeys() { return std::make_unique<X11HotKeys>(); }
