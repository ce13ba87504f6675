// The hot-key registry against a recording system: numbers, signatures, refusals, removal
// and the handler's lookup, plus start-up registering the stored shortcut.
#include <QtTest>

#include "fakes/test_app.h"
#include "shortcut/hot_key.h"
#include "shortcut/key_names.h"

namespace {
// Drives the hot-key registry against a fake system that records attempts, live registrations and
// removals and returns outcomes set by the case. RegisterHotKey turns a text into a key code, a
// mask and an identifier, and the registry keeps what the system accepted. Presses are followed
// the other way, from an identifier to the events Drain takes from the queue. Each case has its
// own TestApp, so no numbers or events carry over. Registration works only once the handler is
// installed, which Start does for most cases and one case does by hand.
constexpr std::uint32_t Signature(std::uint32_t number) { return 0x68303030u + number; }

// Events waiting in the queue, taken out.
std::vector<Event> Drain(Toolkit& gui) {
  // TakeEvent returns false once nothing waits, so the queue is empty afterwards and a later call
  // sees only newer events.
  std::vector<Event> events;
  Event event;
  while (gui.TakeEvent(event)) events.push_back(event);
  return events;
}
}  // namespace

// A slot ending in _data is not a test: Qt Test calls it first, then runs the slot of the same
// name once for each row it added.
class HotKeyTest : public QObject {
  Q_OBJECT
 private slots:
  void numbersAndSignaturesCountUp();
  void refusalUsesUpANumber();
  void textsThatCannotRegisterChangeNothing_data();
  void textsThatCannotRegisterChangeNothing();
  void functionKeysNeedNoModifier_data();
  void functionKeysNeedNoModifier();
  void nothingRegistersBeforeTheHandlerIsInstalled();
  void oneCombinationIsRegisteredOnce();
  void unregisterRemovesEveryRegistration();
  void unregisterStopsAtAFailure();
  void handlerPostsForAMatchingIdentifierOnly();
  void startupRegistersTheStoredShortcut_data();
  void startupRegistersTheStoredShortcut();
  void handlerRefusedAtStartupIsFatal();
};

void HotKeyTest::numbersAndSignaturesCountUp() {
  TestApp t;
  // Start prepares the key names and the registry and installs the handler. No settings were
  // written, and the counts below show that start-up registered nothing itself.
  QVERIFY(t.Start());
  QVERIFY(RegisterHotKey(t.app.state.HotKeyRegistry, t.hotKeys, t.app.state.KeyNames, u"⌘K"_qs));
  QVERIFY(RegisterHotKey(t.app.state.HotKeyRegistry, t.hotKeys, t.app.state.KeyNames, u"⌃⌥⇧⌘F5"_qs));
  const auto& list = t.app.state.HotKeyRegistry.registrations;
  QCOMPARE(list.size(), size_t(2));
  QCOMPARE(list[0].identifier.number, 1u);
  QCOMPARE(list[0].identifier.signature, 0x68303031u);  // 'h001'
  QCOMPARE(list[1].identifier.number, 2u);
  QCOMPARE(list[1].identifier.signature, 0x68303032u);  // 'h002'
  QCOMPARE(list[0].eventNumber, int(HotKeyEvent));
  QCOMPARE(list[1].shortcutText, u"⌃⌥⇧⌘F5"_qs);
  // This is the number the next attempt will take, one past the last one used.
  QCOMPARE(t.app.state.HotKeyRegistry.nextNumber, std::uint64_t(3));
  // What the system was asked for: mac key code and Carbon mask.
  QCOMPARE(t.hotKeys.attempts.size(), size_t(2));
  QCOMPARE(t.hotKeys.attempts[0].keyCode, 40u);
  QCOMPARE(t.hotKeys.attempts[0].modifiers, 256u);
  QCOMPARE(t.hotKeys.attempts[1].keyCode, 96u);
  // The mask is the sum of four modifiers: 4096 for ⌃, 2048 for ⌥, 512 for ⇧ and 256 for ⌘ make
  // 6912.
  QCOMPARE(t.hotKeys.attempts[1].modifiers, 6912u);
  // The entry must hold the reference given for its own key, not the one from the first
  // registration.
  QCOMPARE(list[1].systemReference, t.hotKeys.registered[1].reference);
}

void HotKeyTest::refusalUsesUpANumber() {
  TestApp t;
  QVERIFY(t.Start());
  // One outcome is queued, so the first attempt is refused and the second succeeds.
  t.hotKeys.registerOutcomes = {FakeHotKeys::Refusal()};
  QVERIFY(!RegisterHotKey(t.app.state.HotKeyRegistry, t.hotKeys, t.app.state.KeyNames, u"⌘K"_qs));
  QVERIFY(t.app.state.HotKeyRegistry.registrations.empty());
  QVERIFY(RegisterHotKey(t.app.state.HotKeyRegistry, t.hotKeys, t.app.state.KeyNames, u"⌘J"_qs));
  const auto& list = t.app.state.HotKeyRegistry.registrations;
  QCOMPARE(list.size(), size_t(1));
  // Number 1 went to the refused attempt, so the only entry has number 2: a number is not a
  // position in the list.
  QCOMPARE(list[0].identifier.number, 2u);
  QCOMPARE(list[0].identifier.signature, Signature(2));
  QCOMPARE(t.hotKeys.attempts[0].identifier.number, 1u);
}

void HotKeyTest::textsThatCannotRegisterChangeNothing_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("empty") << QString();
  QTest::newRow("one character") << u"K"_qs;
  QTest::newRow("modifier alone") << u"⌘"_qs;
  // Letters are matched as capitals: ⌘K registers and ⌘k does not.
  QTest::newRow("lower-case letter") << u"⌘k"_qs;
  // The modifier is enough here; it is the key that cannot be registered.
  QTest::newRow("arrow key") << u"⌘←"_qs;
  QTest::newRow("modifiers only") << u"⇧⌘"_qs;
  // A bare key, as a settings file of an earlier version may hold it, is never taken from
  // the whole desktop; Shift alone does not count as a modifier.
  QTest::newRow("bare Return") << u"↩"_qs;
  QTest::newRow("Shift and Return") << u"⇧↩"_qs;
  QTest::newRow("Shift and a letter") << u"⇧A"_qs;
  QTest::newRow("bare Tab") << u"Tab"_qs;
}

void HotKeyTest::textsThatCannotRegisterChangeNothing() {
  QFETCH(QString, text);
  TestApp t;
  QVERIFY(t.Start());
  // One good registration comes first, so "changes nothing" is measured against a registry that
  // holds something.
  QVERIFY(RegisterHotKey(t.app.state.HotKeyRegistry, t.hotKeys, t.app.state.KeyNames, u"⌘K"_qs));
  QVERIFY(!RegisterHotKey(t.app.state.HotKeyRegistry, t.hotKeys, t.app.state.KeyNames, text));
  QCOMPARE(t.app.state.HotKeyRegistry.registrations.size(), size_t(1));
  // These texts are turned down before the system is asked, so no number is spent and no attempt
  // recorded. A refusal by the system does use up a number.
  QCOMPARE(t.app.state.HotKeyRegistry.nextNumber, std::uint64_t(2));
  QCOMPARE(t.hotKeys.attempts.size(), size_t(1));
}

// Function keys are the exception: alone or with Shift they may be the shortcut.
void HotKeyTest::functionKeysNeedNoModifier_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<uint>("code");
  QTest::addColumn<uint>("mask");
  QTest::addColumn<QString>("name");
  QTest::newRow("F1 alone") << u"F1"_qs << 122u << 0u << "F1";
  QTest::newRow("Shift F12") << u"⇧F12"_qs << 111u << 512u << "F12";
  QTest::newRow("F13 alone") << u"F13"_qs << 105u << 0u << "F13";
  // ⌥ is enough for Return, where ⇧ in the earlier table was not.
  QTest::newRow("Alt Return") << u"⌥↩"_qs << 36u << 2048u << "Return";
  // The mask is 256 for ⌘ alone, with no 512 for Shift, so code and mask together would be the
  // same as for ⌘ with 0.
  QTest::newRow("Ctrl )") << u"⌘)"_qs << 29u << 256u << ")";
}

void HotKeyTest::functionKeysNeedNoModifier() {
  QFETCH(QString, text);
  TestApp t;
  QVERIFY(t.Start());
  QVERIFY(RegisterHotKey(t.app.state.HotKeyRegistry, t.hotKeys, t.app.state.KeyNames, text));
  QCOMPARE(t.hotKeys.registered.size(), size_t(1));
  // QTEST compares with the named column of the current row, so these three columns need no
  // QFETCH.
  QTEST(t.hotKeys.registered[0].keyCode, "code");
  QTEST(t.hotKeys.registered[0].modifiers, "mask");
  QTEST(t.hotKeys.registered[0].keyName, "name");  // tells ")" from "0" on the keyboard
}

void HotKeyTest::nothingRegistersBeforeTheHandlerIsInstalled() {
  TestApp t;
  // Start would install the handler too, so the two steps before it are done by hand.
  t.app.state.KeyNames = BuildKeyNameTable();
  PrepareHotKeyRegistry(t.app.state.HotKeyRegistry);
  QVERIFY(!RegisterHotKey(t.app.state.HotKeyRegistry, t.hotKeys, t.app.state.KeyNames, u"⌘K"_qs));
  // Removal without a handler must not reach the system either.
  UnregisterHotKeys(t.app.state.HotKeyRegistry, t.hotKeys, u"⌘K"_qs);
  QVERIFY(t.hotKeys.attempts.empty());
  QVERIFY(t.hotKeys.unregisterCalls.empty());
  QVERIFY(InstallHotKeyHandler(t.app.state.HotKeyRegistry, t.hotKeys, t.gui));
  // The same text now registers, which shows the missing handler was what held it back.
  QVERIFY(RegisterHotKey(t.app.state.HotKeyRegistry, t.hotKeys, t.app.state.KeyNames, u"⌘K"_qs));
}

// Registering what is registered already (the capture sheet's Save after its last change)
// must not make one press post two events.
void HotKeyTest::oneCombinationIsRegisteredOnce() {
  TestApp t;
  QVERIFY(t.Start());
  QVERIFY(RegisterHotKey(t.app.state.HotKeyRegistry, t.hotKeys, t.app.state.KeyNames, u"⇧⌘K"_qs));
  // A combination already held reports success without adding anything, so callers need not tell
  // the two apart.
  QVERIFY(RegisterHotKey(t.app.state.HotKeyRegistry, t.hotKeys, t.app.state.KeyNames, u"⇧⌘K"_qs));
  QCOMPARE(t.app.state.HotKeyRegistry.registrations.size(), size_t(1));
  QCOMPARE(t.hotKeys.registered.size(), size_t(1));
  // Two registrations under the hood would show here as a second event.
  t.hotKeys.Press(t.hotKeys.registered[0].identifier);
  QCOMPARE(Drain(t.gui).size(), size_t(1));
}

void HotKeyTest::unregisterRemovesEveryRegistration() {
  TestApp t;
  QVERIFY(t.Start());
  QVERIFY(RegisterHotKey(t.app.state.HotKeyRegistry, t.hotKeys, t.app.state.KeyNames, u"⌘K"_qs));
  QVERIFY(RegisterHotKey(t.app.state.HotKeyRegistry, t.hotKeys, t.app.state.KeyNames, u"⌘J"_qs));
  UnregisterHotKeys(t.app.state.HotKeyRegistry, t.hotKeys, u"⌥F9"_qs);  // matches no text: all go all the same
  QVERIFY(t.app.state.HotKeyRegistry.registrations.empty());
  QVERIFY(t.hotKeys.registered.empty());
  // The system gets one removal for each registration.
  QCOMPARE(t.hotKeys.unregisterCalls.size(), size_t(2));
}

void HotKeyTest::unregisterStopsAtAFailure() {
  TestApp t;
  QVERIFY(t.Start());
  for (const QString& text : {u"⌘K"_qs, u"⌘J"_qs, u"⌘L"_qs}) QVERIFY(RegisterHotKey(t.app.state.HotKeyRegistry, t.hotKeys, t.app.state.KeyNames, text));
  // The first removal succeeds and the second is refused, which ends the loop.
  t.hotKeys.unregisterOutcomes = {Outcome::Success(), FakeHotKeys::Refusal()};
  UnregisterHotKeys(t.app.state.HotKeyRegistry, t.hotKeys, u"⌘K"_qs);
  const auto& list = t.app.state.HotKeyRegistry.registrations;
  // An entry leaves the registry only after the system has let it go. ⌘K is gone, while the
  // refused ⌘J and the untried ⌘L stay, so both sides still hold the same two.
  QCOMPARE(list.size(), size_t(2));
  QCOMPARE(list[0].shortcutText, u"⌘J"_qs);
  QCOMPARE(list[1].shortcutText, u"⌘L"_qs);
  QCOMPARE(t.hotKeys.unregisterCalls.size(), size_t(2));  // the third was never tried
  QCOMPARE(t.hotKeys.registered.size(), size_t(2));
}

void HotKeyTest::handlerPostsForAMatchingIdentifierOnly() {
  TestApp t;
  QVERIFY(t.Start());
  QVERIFY(RegisterHotKey(t.app.state.HotKeyRegistry, t.hotKeys, t.app.state.KeyNames, u"⌘K"_qs));
  QVERIFY(RegisterHotKey(t.app.state.HotKeyRegistry, t.hotKeys, t.app.state.KeyNames, u"⌘J"_qs));
  // Whatever start-up may have queued is taken out, so the next count is of the press alone.
  Drain(t.gui);
  t.hotKeys.Press({Signature(2), 2});
  const std::vector<Event> events = Drain(t.gui);
  QCOMPARE(events.size(), size_t(1));
  QCOMPARE(events[0].kind, int(HotKeyEvent));
  QCOMPARE(events[0].id, 0);
  // Both halves of the identifier have to match; the number alone would have found ⌘J.
  t.hotKeys.Press({Signature(1), 2});  // number of one, signature of another
  t.hotKeys.Press({Signature(3), 3});  // never registered
  t.hotKeys.handler(nullptr);          // the press could not be read
  // One look at the queue covers all three calls: none of them may post.
  QVERIFY(Drain(t.gui).empty());
}

void HotKeyTest::startupRegistersTheStoredShortcut_data() {
  QTest::addColumn<QVariant>("stored");
  QTest::addColumn<int>("registrations");
  QTest::newRow("shift command K") << QVariant(u"⇧⌘K"_qs) << 1;
  QTest::newRow("empty") << QVariant(QString()) << 0;
  QTest::newRow("arrow key: stored but not registered") << QVariant(u"⌘←"_qs) << 0;
  // An invalid QVariant stands for a key left out of the settings, which differs from the stored
  // empty text above.
  QTest::newRow("key missing") << QVariant() << 0;
}

void HotKeyTest::startupRegistersTheStoredShortcut() {
  QFETCH(QVariant, stored);
  QFETCH(int, registrations);
  TestApp t;
  // Settings have to be written before Start, which reads them.
  if (stored.isValid()) t.WriteSettings({{"NoWelcome", 1}, {"ShortKey1", stored}});
  else t.WriteSettings({{"NoWelcome", 1}});
  QVERIFY(t.Start());
  // The fake system and the registry are counted separately, so a registration known to just one
  // of them is caught.
  QCOMPARE(int(t.hotKeys.registered.size()), registrations);
  QCOMPARE(int(t.app.state.HotKeyRegistry.registrations.size()), registrations);
  if (registrations) {
    QCOMPARE(t.hotKeys.registered[0].keyCode, 40u);
    // ⇧ and ⌘ give 512 + 256 = 768.
    QCOMPARE(t.hotKeys.registered[0].modifiers, 768u);
    QCOMPARE(t.hotKeys.registered[0].identifier.number, 1u);
  }
  QVERIFY(t.alerts.shown.empty());  // a failure is never reported
}

void HotKeyTest::handlerRefusedAtStartupIsFatal() {
  TestApp t;
  // The outcome is set before Start because the handler is installed during start-up.
  t.hotKeys.install = FakeHotKeys::Refusal();
  QVERIFY(!t.Start());
  QCOMPARE(t.alerts.shown.size(), size_t(1));
  QCOMPARE(t.alerts.shown[0].title, u"Fatal Error!"_qs);
  QCOMPARE(t.alerts.shown[0].text, u"Failed to install event handler."_qs);
  QVERIFY(!t.app.state.HotKeyRegistry.handlerInstalled);
  // Start-up ends at the failure, so no status item is left behind for a program that did not
  // start.
  QVERIFY(!t.gui.StatusItemExists());
}

QTEST_MAIN(HotKeyTest)
#include "test_hot_key.moc"
