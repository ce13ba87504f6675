// The real X11 hot keys: grabs on the root window of a real X server, pressed with XTest
// from outside (xdotool). Needs an X11 session: tests/e2e/test_hotkey_grab.sh runs it on its
// own Xvfb; offscreen it skips.
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>
#include <X11/keysym.h>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "platform/linux/desktop_services.h"

namespace {

constexpr std::uint32_t kMacK = 40, kMacJ = 38, kMacL = 37;
constexpr std::uint32_t kCommand = 256, kShift = 512;

// A second X client, as another program holding keys would be.
struct OtherClient {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  ~OtherClient() { xcb_disconnect(c); }
  xcb_keycode_t Keycode(xcb_keysym_t keysym) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
  }
  // The X error code of a grab, 0 when it was granted.
  int Grab(xcb_keysym_t keysym, std::uint16_t modifiers) {
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_grab_key_checked(c, 0, root, modifiers, Keycode(keysym), XCB_GRAB_MODE_ASYNC,
                                XCB_GRAB_MODE_ASYNC));
    const int code = error ? error->error_code : 0;
    std::free(error);
    return code;
  }
};

constexpr int kBadAccess = 10;
constexpr std::uint16_t kCtrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

void Xdotool(const QStringList& arguments) {
  QCOMPARE(QProcess::execute("xdotool", arguments), 0);
}

}  // namespace

class X11HotKeysTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void pressCallsTheHandlerWithItsIdentifier();
  void grabKeepsOtherClientsOutUntilUnregistered();
  void combinationHeldElsewhereIsRefusedAndRolledBack();
  void sameCombinationTwiceIsRefused();
  void keyMissingFromTheKeyboardIsRefused();

 private:
  std::unique_ptr<HotKeys> hotKeys;
  std::vector<HotKeyIdentifier> pressed;
};

void X11HotKeysTest::initTestCase() {
  if (QGuiApplication::platformName() != "xcb" ||
      !qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
    QSKIP("needs an X11 session (run by tests/e2e/test_hotkey_grab.sh)");
}

void X11HotKeysTest::init() {
  hotKeys = MakeX11HotKeys();
  pressed.clear();
  QCOMPARE(hotKeys->InstallHandler([this](const HotKeyIdentifier* id) {
    if (id) pressed.push_back(*id);
  }), 0);
}

void X11HotKeysTest::cleanup() { hotKeys.reset(); }

void X11HotKeysTest::pressCallsTheHandlerWithItsIdentifier() {
  std::uintptr_t k = 0, j = 0;
  QCOMPARE(hotKeys->Register(kMacK, kCommand | kShift, {0x68303031, 1}, &k), 0);
  QCOMPARE(hotKeys->Register(kMacJ, kCommand, {0x68303032, 2}, &j), 0);
  Xdotool({"key", "ctrl+shift+k"});
  QTRY_COMPARE(pressed.size(), size_t(1));
  QCOMPARE(pressed[0].number, 1u);
  QCOMPARE(pressed[0].signature, 0x68303031u);
  // With Caps Lock on the combination still works.
  Xdotool({"key", "Caps_Lock", "ctrl+j", "Caps_Lock"});
  QTRY_COMPARE(pressed.size(), size_t(2));
  QCOMPARE(pressed[1].number, 2u);
  // Other modifiers are another combination.
  Xdotool({"key", "ctrl+k", "ctrl+alt+j"});
  QTest::qWait(300);
  QCOMPARE(pressed.size(), size_t(2));
  QCOMPARE(hotKeys->Unregister(k), 0);
  Xdotool({"key", "ctrl+shift+k"});
  QTest::qWait(300);
  QCOMPARE(pressed.size(), size_t(2));
}

void X11HotKeysTest::grabKeepsOtherClientsOutUntilUnregistered() {
  std::uintptr_t reference = 0;
  QCOMPARE(hotKeys->Register(kMacK, kCommand | kShift, {0x68303031, 1}, &reference), 0);
  OtherClient other;
  QCOMPARE(other.Grab(XK_k, kCtrlShift), kBadAccess);
  QCOMPARE(other.Grab(XK_k, kCtrlShift | XCB_MOD_MASK_LOCK), kBadAccess);
  QCOMPARE(hotKeys->Unregister(reference), 0);
  QCOMPARE(other.Grab(XK_k, kCtrlShift), 0);
  QCOMPARE(other.Grab(XK_k, kCtrlShift | XCB_MOD_MASK_LOCK), 0);
  QVERIFY(hotKeys->Unregister(reference) != 0);  // gone already
}

void X11HotKeysTest::combinationHeldElsewhereIsRefusedAndRolledBack() {
  OtherClient holder;
  // Only the Caps Lock variant is taken, so the other variants are granted first.
  QCOMPARE(holder.Grab(XK_l, kCtrlShift | XCB_MOD_MASK_LOCK), 0);
  std::uintptr_t reference = 0;
  QVERIFY(hotKeys->Register(kMacL, kCommand | kShift, {0x68303031, 1}, &reference) != 0);
  OtherClient third;
  QCOMPARE(third.Grab(XK_l, kCtrlShift), 0);  // nothing of the refused grab is left behind
}

void X11HotKeysTest::sameCombinationTwiceIsRefused() {
  std::uintptr_t first = 0, second = 0;
  QCOMPARE(hotKeys->Register(kMacK, kCommand, {0x68303031, 1}, &first), 0);
  QVERIFY(hotKeys->Register(kMacK, kCommand, {0x68303032, 2}, &second) != 0);
  Xdotool({"key", "ctrl+k"});
  QTRY_COMPARE(pressed.size(), size_t(1));
  QTest::qWait(200);
  QCOMPARE(pressed.size(), size_t(1));
}

void X11HotKeysTest::keyMissingFromTheKeyboardIsRefused() {
  OtherClient probe;
  if (probe.Keycode(XK_section) != 0) QSKIP("this keyboard has a section sign key");
  std::uintptr_t reference = 0;
  QVERIFY(hotKeys->Register(10, kCommand, {0x68303031, 1}, &reference) != 0);
}

QTEST_MAIN(X11HotKeysTest)
#include "test_x11_hot_keys.moc"
