// The global shortcut through the GlobalShortcuts portal, against a fake portal on a private
// bus that is stricter than the desktops' own: it answers before its method returns, binds a
// session once, and refuses a connection that has not registered the application id.
#include <QDBusConnection>
#include <QtTest>
#include <cstdio>

#include "platform/wayland/global_shortcuts.h"
#include "platform/wayland/portal.h"
#include "portal_fixture.h"

namespace {

const QString kToggle = QStringLiteral("toggle-window");
constexpr std::uint32_t kKeyK = 40, kKeyF9 = 101;
constexpr std::uint32_t kCommand = 256, kShift = 512, kOption = 2048, kControl = 4096;

// The program's side: its own connection to the private bus and the hot keys on it.
struct Client {
  QDBusConnection bus{QString()};
  std::unique_ptr<HotKeys> hotKeys;
  int presses = 0;
  QStringList descriptions;
  explicit Client(const QString& address) {
    static int connections = 0;
    bus = OpenPortalBus(address, QStringLiteral("quorvil-portal-test-%1").arg(++connections));
    hotKeys = MakePortalHotKeys(bus);
    hotKeys->InstallHandler([this](const HotKeyIdentifier* id) {
      if (id && id->number == 7) ++presses;
    });
    hotKeys->WatchKeyDescription([this](const QString& d) { descriptions << d; });
  }
  ~Client() {
    hotKeys.reset();
    QDBusConnection::disconnectFromBus(bus.name());
  }
  bool Register(std::uint32_t key, std::uint32_t modifiers, std::uintptr_t* reference = nullptr) {
    std::uintptr_t ignored = 0;
    return bool(hotKeys->Register(key, modifiers, QString(), {0x68303037, 7},
                                  reference ? reference : &ignored));
  }
};

}  // namespace

class PortalShortcutsTest : public QObject {
  Q_OBJECT
 private slots:
  void trigger_data() {
    QTest::addColumn<uint>("key");
    QTest::addColumn<uint>("modifiers");
    QTest::addColumn<QString>("trigger");
    QTest::newRow("Command-Option-K") << kKeyK << (kCommand | kOption) << "CTRL+ALT+k";
    QTest::newRow("Command-F9") << kKeyF9 << kCommand << "CTRL+F9";
    QTest::newRow("all four") << kKeyK << (kCommand | kShift | kOption | kControl)
                              << "CTRL+ALT+SHIFT+LOGO+k";
    QTest::newRow("digit") << 18u << kControl << "LOGO+1";
    QTest::newRow("grave") << 50u << kCommand << "CTRL+grave";
    QTest::newRow("function key alone") << 122u << 0u << "F1";
    QTest::newRow("no such key") << 200u << kCommand << "";
  }
  void trigger() {
    QFETCH(uint, key);
    QFETCH(uint, modifiers);
    QFETCH(QString, trigger);
    QCOMPARE(PortalTrigger(key, modifiers), trigger);
  }

  // What the portal is asked, from registering the id to binding, for each kind of portal.
  void binding_data() {
    QTest::addColumn<QStringList>("portalOptions");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("pressWorks");
    QTest::newRow("current portal: id first")
        << QStringList{} << true
        << QStringList{"Register com.olmek.Quorvil", "CreateSession quorvil_shortcuts",
                       "BindShortcuts toggle-window CTRL+ALT+k"}
        << true;
    QTest::newRow("portal before the registry (UnknownMethod ignored)")
        << QStringList{"--old"} << true
        << QStringList{"CreateSession quorvil_shortcuts", "BindShortcuts toggle-window CTRL+ALT+k"}
        << true;
    QTest::newRow("user refuses the session")
        << QStringList{"--refuse"} << true
        << QStringList{"Register com.olmek.Quorvil", "CreateSession quorvil_shortcuts"} << false;
    QTest::newRow("no GlobalShortcuts interface")
        << QStringList{"--version", "0"} << false << QStringList{"Register com.olmek.Quorvil"} << false;
  }
  void binding() {
    QFETCH(QStringList, portalOptions);
    QFETCH(bool, registered);
    QFETCH(QStringList, calls);
    QFETCH(bool, pressWorks);
    PrivateBus bus;
    QVERIFY(bus.Start());
    FakePortal portal;
    QVERIFY(portal.Start(bus.address, portalOptions));
    Client client(bus.address);
    QCOMPARE(client.Register(kKeyK, kCommand | kOption), registered);
    QTRY_COMPARE(portal.Calls(), calls);
    portal.Press(kToggle);
    if (pressWorks) {
      QTRY_COMPARE(client.presses, 1);
      QCOMPARE(client.descriptions.last(), QString("Ctrl+Alt+k"));
    } else {
      QTest::qWait(100);  // a press that would arrive has had time to
      QCOMPARE(client.presses, 0);
    }
  }

  // A held key repeats Activated on some desktops: it toggles the window once per press.
  void heldKeyTogglesOnce() {
    PrivateBus bus;
    QVERIFY(bus.Start());
    FakePortal portal;
    QVERIFY(portal.Start(bus.address, {}));
    Client client(bus.address);
    QVERIFY(client.Register(kKeyK, kCommand | kOption));
    QTRY_COMPARE(portal.OpenSessions(), 1u);
    QTRY_VERIFY(portal.Calls().contains("BindShortcuts toggle-window CTRL+ALT+k"));
    portal.Press(kToggle, 5);
    QTRY_COMPARE(client.presses, 1);
    portal.Release(kToggle);
    portal.Press(kToggle, 2);
    QTRY_COMPARE(client.presses, 2);
    portal.Release(kToggle);
    QTest::qWait(100);
    QCOMPARE(client.presses, 2);
  }

  // The desktop closes the session, or the portal restarts: the shortcut is bound again.
  void boundAgain_data() {
    QTest::addColumn<bool>("restart");
    QTest::newRow("session closed") << false;
    QTest::newRow("portal restarted") << true;
  }
  void boundAgain() {
    QFETCH(bool, restart);
    PrivateBus bus;
    QVERIFY(bus.Start());
    auto portal = std::make_unique<FakePortal>();
    QVERIFY(portal->Start(bus.address, {}));
    Client client(bus.address);
    QVERIFY(client.Register(kKeyK, kCommand | kOption));
    QTRY_VERIFY(portal->Calls().contains("BindShortcuts toggle-window CTRL+ALT+k"));
    if (restart) {
      portal.reset();
      portal = std::make_unique<FakePortal>();
      QVERIFY(portal->Start(bus.address, {}));
      QTRY_COMPARE(portal->Calls(),
                   (QStringList{"Register com.olmek.Quorvil", "CreateSession quorvil_shortcuts",
                                "BindShortcuts toggle-window CTRL+ALT+k"}));
    } else {
      portal->CloseSessions();
      QTRY_COMPARE(portal->Calls().count("BindShortcuts toggle-window CTRL+ALT+k"), 2);
    }
    QTRY_COMPARE(portal->OpenSessions(), 1u);
    portal->Press(kToggle);
    QTRY_COMPARE(client.presses, 1);
  }

  // A new shortcut is bound in a new session: the portal binds a session only once.
  void changedShortcutOpensNewSession() {
    PrivateBus bus;
    QVERIFY(bus.Start());
    FakePortal portal;
    QVERIFY(portal.Start(bus.address, {}));
    Client client(bus.address);
    std::uintptr_t reference = 0;
    QVERIFY(client.Register(kKeyK, kCommand | kOption, &reference));
    QTRY_COMPARE(portal.OpenSessions(), 1u);
    QTRY_VERIFY(portal.Calls().contains("BindShortcuts toggle-window CTRL+ALT+k"));
    QVERIFY(client.hotKeys->Unregister(reference));
    QVERIFY(client.Register(kKeyF9, kCommand));
    QTRY_VERIFY(portal.Calls().contains("BindShortcuts toggle-window CTRL+F9"));
    const QStringList calls = portal.Calls();
    QVERIFY2(calls.indexOf("Close") > calls.indexOf("BindShortcuts toggle-window CTRL+ALT+k"),
             qPrintable(calls.join(" | ")));
    QTRY_COMPARE(portal.OpenSessions(), 1u);
    portal.Press(kToggle);
    QTRY_COMPARE(client.presses, 1);
    QCOMPARE(client.descriptions.last(), QString("Ctrl+F9"));
    QVERIFY(!client.hotKeys->Unregister(reference));  // gone already
  }

  // Version 2 lets the desktop's own dialog choose the key; its answer names the key.
  void desktopChoosesKeys_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("chooses");
    QTest::newRow("version 1: the program's capture sheet") << "1" << false;
    QTest::newRow("version 2: the desktop's dialog") << "2" << true;
  }
  void desktopChoosesKeys() {
    QFETCH(QString, version);
    QFETCH(bool, chooses);
    PrivateBus bus;
    QVERIFY(bus.Start());
    FakePortal portal;
    QVERIFY(portal.Start(bus.address, {"--version", version}));
    Client client(bus.address);
    QVERIFY(client.Register(kKeyK, kCommand | kOption));
    QTRY_COMPARE(client.descriptions.size() > 0 ? client.descriptions.last() : QString(),
                 QString("Ctrl+Alt+k"));
    QCOMPARE(client.hotKeys->DesktopChoosesKeys(), chooses);
    if (!chooses) return;
    client.hotKeys->ChooseKeys();
    QTRY_COMPARE(client.descriptions.last(), QString("Super+J"));
    QVERIFY(portal.Calls().contains("ConfigureShortcuts"));
  }
};

QUORVIL_PRIVATE_BUS_TEST_MAIN(PortalShortcutsTest)
#include "test_portal_shortcuts.moc"
