// The real X11 hot keys: grabs on the root window of a real X server, pressed with XTest
// from outside (xdotool), on US, French and German layouts set with setxkbmap; and the
// capture field reading real key presses on those layouts. Needs an X11 session: CTest runs
// it through tests/e2e/with_desktop.sh on its own Xvfb; without one it fails.
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>
#include <X11/keysym.h>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "platform/linux/desktop_services.h"
#include "platform/toolkit.h"
#include "toolkit_access.h"
#include "shortcut/key_names.h"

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

void SetLayout(const QString& layout) {
  QCOMPARE(QProcess::execute("setxkbmap", {layout}), 0);
}

// Whether another client is kept from grabbing a key: probed with a grab that is given
// back at once when granted.
bool TakenByOther(xcb_keycode_t keycode, std::uint16_t modifiers) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_generic_error_t* error = xcb_request_check(
      c, xcb_grab_key_checked(c, 0, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                              XCB_GRAB_MODE_ASYNC));
  const bool taken = error != nullptr;
  std::free(error);
  if (!taken) xcb_ungrab_key(c, keycode, root, modifiers);
  xcb_flush(c);
  xcb_disconnect(c);
  return taken;
}

}  // namespace

class X11HotKeysTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void pressCallsTheHandlerWithItsIdentifier();
  void heldKeyCallsTheHandlerOnce();
  void grabKeepsOtherClientsOutUntilUnregistered();
  void combinationHeldElsewhereIsRefusedAndRolledBack();
  void sameCombinationTwiceIsRefused();
  void keyMissingFromTheKeyboardIsRefused();
  void grabIsTheKeyTypingItOnTheLayout_data();
  void grabIsTheKeyTypingItOnTheLayout();
  void layoutChangeGrabsAgain();
  void captureNamesThePressedKeyOnTheLayout_data();
  void captureNamesThePressedKeyOnTheLayout();

 private:
  std::unique_ptr<HotKeys> hotKeys;
  std::vector<HotKeyIdentifier> pressed;
};

void X11HotKeysTest::initTestCase() {
  if (QGuiApplication::platformName() != "xcb" ||
      !qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
    QFAIL("needs an X11 session (run through tests/e2e/with_desktop.sh)");
}

void X11HotKeysTest::init() {
  hotKeys = MakeX11HotKeys();
  pressed.clear();
  QVERIFY(hotKeys->InstallHandler([this](const HotKeyIdentifier* id) {
    if (id) pressed.push_back(*id);
  }));
}

void X11HotKeysTest::cleanup() {
  hotKeys.reset();
  SetLayout("us");
}

void X11HotKeysTest::pressCallsTheHandlerWithItsIdentifier() {
  std::uintptr_t k = 0, j = 0;
  QVERIFY(hotKeys->Register(kMacK, kCommand | kShift, "K", {0x68303031, 1}, &k));
  QVERIFY(hotKeys->Register(kMacJ, kCommand, "J", {0x68303032, 2}, &j));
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
  QVERIFY(hotKeys->Unregister(k));
  Xdotool({"key", "ctrl+shift+k"});
  QTest::qWait(300);
  QCOMPARE(pressed.size(), size_t(2));
}

// The presses of one key the server sends this program, before the hot keys see them.
class PressCounter : public QAbstractNativeEventFilter {
 public:
  explicit PressCounter(xcb_keycode_t keycode) : keycode_(keycode) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~PressCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_KEY_PRESS &&
        reinterpret_cast<xcb_key_press_event_t*>(event)->detail == keycode_)
      ++presses;
    return false;
  }
  int presses = 0;

 private:
  xcb_keycode_t keycode_;
};

// The server repeats a held key as a release and a press each time; the window must not
// open and close again and again while the shortcut is held.
void X11HotKeysTest::heldKeyCallsTheHandlerOnce() {
  std::uintptr_t k = 0;
  QVERIFY(hotKeys->Register(kMacK, kCommand | kShift, "K", {0x68303031, 1}, &k));
  PressCounter counter(OtherClient().Keycode(XK_k));
  Xdotool({"keydown", "ctrl+shift+k"});
  // Held until the server has repeated the key a few times.
  QTRY_VERIFY_WITH_TIMEOUT(counter.presses >= 4, 10000);
  Xdotool({"keyup", "ctrl+shift+k"});
  QCOMPARE(pressed.size(), size_t(1));
  // Released, the next press is a press again.
  Xdotool({"key", "ctrl+shift+k"});
  QTRY_COMPARE(pressed.size(), size_t(2));
}

void X11HotKeysTest::grabKeepsOtherClientsOutUntilUnregistered() {
  std::uintptr_t reference = 0;
  QVERIFY(hotKeys->Register(kMacK, kCommand | kShift, "K", {0x68303031, 1}, &reference));
  OtherClient other;
  QCOMPARE(other.Grab(XK_k, kCtrlShift), kBadAccess);
  QCOMPARE(other.Grab(XK_k, kCtrlShift | XCB_MOD_MASK_LOCK), kBadAccess);
  QVERIFY(hotKeys->Unregister(reference));
  QCOMPARE(other.Grab(XK_k, kCtrlShift), 0);
  QCOMPARE(other.Grab(XK_k, kCtrlShift | XCB_MOD_MASK_LOCK), 0);
  QVERIFY(!hotKeys->Unregister(reference));  // gone already
}

void X11HotKeysTest::combinationHeldElsewhereIsRefusedAndRolledBack() {
  OtherClient holder;
  // Only the Caps Lock variant is taken, so the other variants are granted first.
  QCOMPARE(holder.Grab(XK_l, kCtrlShift | XCB_MOD_MASK_LOCK), 0);
  std::uintptr_t reference = 0;
  QVERIFY(!hotKeys->Register(kMacL, kCommand | kShift, "L", {0x68303031, 1}, &reference));
  OtherClient third;
  QCOMPARE(third.Grab(XK_l, kCtrlShift), 0);  // nothing of the refused grab is left behind
}

void X11HotKeysTest::sameCombinationTwiceIsRefused() {
  std::uintptr_t first = 0, second = 0;
  QVERIFY(hotKeys->Register(kMacK, kCommand, "K", {0x68303031, 1}, &first));
  QVERIFY(!hotKeys->Register(kMacK, kCommand, "K", {0x68303032, 2}, &second));
  Xdotool({"key", "ctrl+k"});
  QTRY_COMPARE(pressed.size(), size_t(1));
  QTest::qWait(200);
  QCOMPARE(pressed.size(), size_t(1));
}

void X11HotKeysTest::keyMissingFromTheKeyboardIsRefused() {
  OtherClient probe;
  if (probe.Keycode(XK_section) != 0) QSKIP("this keyboard has a section sign key");
  std::uintptr_t reference = 0;
  QVERIFY(!hotKeys->Register(10, kCommand, u"\u00A7"_qs, {0x68303031, 1}, &reference));
}

// The key grabbed is the one that types the shortcut's character on the active layout, not
// the key that types it on a US keyboard.
void X11HotKeysTest::grabIsTheKeyTypingItOnTheLayout_data() {
  QTest::addColumn<QString>("layout");
  QTest::addColumn<uint>("code");
  QTest::addColumn<uint>("modifiers");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("press");     // xdotool's keys for the shortcut
  QTest::addColumn<QString>("otherKey");  // the key a US keyboard would have grabbed
  QTest::newRow("French ) is the )/° key, not the 0 key")
      << "fr" << 29u << kCommand << ")" << "ctrl+parenright" << "ctrl+agrave";
  QTest::newRow("French 1 is the 1/& key")
      << "fr" << 18u << kCommand << "1" << "ctrl+ampersand" << "ctrl+minus";
  QTest::newRow("German Z is the Z key, where a US Y is")
      << "de" << 6u << kCommand << "Z" << "ctrl+z" << "ctrl+y";
  QTest::newRow("German Shift+2 is the 2/\" key")
      << "de" << 19u << (kCommand | kShift) << "2" << "ctrl+shift+2" << "ctrl+shift+numbersign";
}

void X11HotKeysTest::grabIsTheKeyTypingItOnTheLayout() {
  QFETCH(QString, layout);
  QFETCH(uint, code);
  QFETCH(uint, modifiers);
  QFETCH(QString, name);
  QFETCH(QString, press);
  QFETCH(QString, otherKey);
  SetLayout(layout);
  std::uintptr_t reference = 0;
  QVERIFY(hotKeys->Register(code, modifiers, name, {0x68303031, 1}, &reference));
  Xdotool({"key", otherKey});
  Xdotool({"key", press});
  QTRY_COMPARE(pressed.size(), size_t(1));
  QTest::qWait(200);
  QCOMPARE(pressed.size(), size_t(1));  // the other key did nothing
}

// A layout loaded while the program runs moves the grab to the key that types the
// character now: Z sits where a US Y is on a German keyboard.
void X11HotKeysTest::layoutChangeGrabsAgain() {
  OtherClient probe;
  const xcb_keycode_t usZ = probe.Keycode(XK_z);
  std::uintptr_t reference = 0;
  QVERIFY(hotKeys->Register(6, kCommand, "Z", {0x68303031, 1}, &reference));
  QVERIFY(TakenByOther(usZ, XCB_MOD_MASK_CONTROL));
  SetLayout("de");
  OtherClient after;
  const xcb_keycode_t deZ = after.Keycode(XK_z);
  QVERIFY(deZ != usZ);
  QTRY_VERIFY(TakenByOther(deZ, XCB_MOD_MASK_CONTROL));
  QVERIFY(!TakenByOther(usZ, XCB_MOD_MASK_CONTROL));  // the German Y key is free again
  Xdotool({"key", "ctrl+z"});
  QTRY_COMPARE(pressed.size(), size_t(1));
  QVERIFY(hotKeys->Unregister(reference));
  QVERIFY(!TakenByOther(deZ, XCB_MOD_MASK_CONTROL));
}

// Real key presses into the capture field: the text names the key that was pressed, so it
// grabs that key again (see above) and reads the same on every layout.
void X11HotKeysTest::captureNamesThePressedKeyOnTheLayout_data() {
  QTest::addColumn<QString>("layout");
  QTest::addColumn<QString>("press");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("shown");
  QTest::newRow("US Shift+7 is the 7 key") << "us" << "ctrl+shift+7" << u"⇧⌘7"_qs << "Ctrl+Shift+7";
  QTest::newRow("French 1/& key is 1, not 7") << "fr" << "ctrl+ampersand" << u"⌘1"_qs << "Ctrl+1";
  QTest::newRow("French )/° key is ), not 0") << "fr" << "ctrl+parenright" << u"⌘)"_qs << "Ctrl+)";
  QTest::newRow("French A key is A") << "fr" << "ctrl+a" << u"⌘A"_qs << "Ctrl+A";
  QTest::newRow("German Shift+2 is 2") << "de" << "ctrl+shift+2" << u"⇧⌘2"_qs << "Ctrl+Shift+2";
  QTest::newRow("German # key is #, not 3") << "de" << "ctrl+numbersign" << u"⌘#"_qs << "Ctrl+#";
  QTest::newRow("German Z key is Z") << "de" << "ctrl+alt+z" << u"⌥⌘Z"_qs << "Ctrl+Alt+Z";
}

void X11HotKeysTest::captureNamesThePressedKeyOnTheLayout() {
  QFETCH(QString, layout);
  QFETCH(QString, press);
  QFETCH(QString, text);
  QFETCH(QString, shown);
  SetLayout(layout);
  Toolkit gui;
  constexpr int kWindow = 3, kField = 20;
  gui.OpenWindow(kWindow, "capture", {0, 0, 200, 60}, WindowStyle::Closable);
  gui.CreateCaptureField(kWindow, kField, {10, 10, 180, 25}, QString(), "add shortcut",
                         ShortcutTextForKeyPress, ShortcutDisplayName);
  gui.ShowWindow(kWindow);
  gui.BringToFront(kWindow);
  QWidget* field = ControlWidget(gui, kField);
  field->setFocus();
  QVERIFY(QTest::qWaitForWindowActive(WindowWidget(gui, kWindow)));
  QTRY_VERIFY(field->hasFocus());
  Xdotool({"key", "--clearmodifiers", press});
  QTRY_COMPARE(gui.Text(kField), text);
  QCOMPARE(qobject_cast<QLineEdit*>(field)->text(), shown);
}

QTEST_MAIN(X11HotKeysTest)
#include "test_x11_hot_keys.moc"
