// Synthetic key presses through the XTEST extension: the only synthetic input terminals
// accept (xterm ignores events sent with XSendEvent).
#include <QGuiApplication>
#include <map>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include "platform/linux/desktop_services.h"
#include "platform/x11/connection.h"
#include "platform/x11/key_translation.h"

namespace {

xcb_connection_t* QtConnection() { return QtX11Connection(X11Use::Requests); }

class X11KeyPoster : public KeyPoster {
 public:
  ~X11KeyPoster() override {
    // A key-down whose key-up never came must not stay held on the user's keyboard.
    if (xcb_connection_t* c = QtConnection()) {
      for (const auto& [code, chord] : held_) {
        for (auto it = chord.rbegin(); it != chord.rend(); ++it) Fake(c, XCB_KEY_RELEASE, *it);
      }
      xcb_flush(c);
    }
  }

  bool Post(std::uint16_t keyCode, std::uint64_t flags, bool keyDown) override {
    xcb_connection_t* c = QtConnection();
    if (!c || xcb_connection_has_error(c)) return false;
    if (!keyDown) return Release(c, keyCode);

    const X11KeyChord chord = TranslateMacKey(keyCode, flags);
    if (chord.key == 0) return false;
    std::vector<xcb_keycode_t> codes;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (!symbols) return false;
    for (std::uint32_t sym : chord.modifiers) codes.push_back(KeycodeOf(symbols, sym));
    codes.push_back(KeycodeOf(symbols, chord.key));
    xcb_key_symbols_free(symbols);
    for (xcb_keycode_t code : codes) {
      if (code == 0) return false;  // not on this keyboard: press nothing rather than half
    }
    Release(c, keyCode);  // a second down for the same key first lets go of the first
    for (xcb_keycode_t code : codes) Fake(c, XCB_KEY_PRESS, code);
    held_[keyCode] = codes;
    xcb_flush(c);
    return true;
  }

 private:
  // Releases in the reverse order of pressing: the key, then its modifiers.
  bool Release(xcb_connection_t* c, std::uint16_t keyCode) {
    auto it = held_.find(keyCode);
    if (it == held_.end()) return true;
    for (auto code = it->second.rbegin(); code != it->second.rend(); ++code)
      Fake(c, XCB_KEY_RELEASE, *code);
    held_.erase(it);
    xcb_flush(c);
    return true;
  }

  static xcb_keycode_t KeycodeOf(xcb_key_symbols_t* symbols, std::uint32_t keysym) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    if (!codes) return 0;
    const xcb_keycode_t first = codes[0];
    free(codes);
    return first == XCB_NO_SYMBOL ? 0 : first;
  }

  static void Fake(xcb_connection_t* c, std::uint8_t type, xcb_keycode_t code) {
    xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }

  std::map<std::uint16_t, std::vector<xcb_keycode_t>> held_;  // mac key -> X keys held down
};

}  // namespace

std::unique_ptr<KeyPoster> MakeX11KeyPoster() { return std::make_unique<X11KeyPoster>(); }
