// The global shortcut through the GlobalShortcuts portal, against a fake portal on a private
// bus that is stricter than the desktops' own: it answers before its method returns, binds a
// session once, and refuses a connection that has not registered the application id.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QScopeGuard>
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
  QString reach;  // what the hot keys said of the binding in turn: - lost, + bound again
  explicit Client(const QString& address, int portalReturnMs = 60000) {
    static int connections = 0;
    bus = OpenPortalBus(address, QStringLiteral("quorvil-portal-test-%1").arg(++connections));
    hotKeys = MakePortalHotKeys(bus, {false, portalReturnMs});
    hotKeys->InstallHandler([this](const HotKeyIdentifier* id) {
      if (id && id->number == 7) ++presses;
    });
    hotKeys->WatchKeyDescription([this](const QString& d) { descriptions << d; });
    hotKeys->WatchReach([this](bool reaches) { reach += reaches ? u'+' : u'-'; });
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

// The portal's object, held by the test: it takes every call and answers none, and notes
// the request path a method call names in its handle_token.
struct HeldPortal : QDBusVirtualObject {
  QString requestPath;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    if (message.member() == "CreateSession" && !message.arguments().isEmpty()) {
      const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().last());
      QString sender = message.service().mid(1).replace('.', '_');
      requestPath = QString(kPortalPath) + "/request/" + sender + '/' +
                    options.value("handle_token").toString();
    }
    return true;
  }
  QString introspect(const QString&) const override { return {}; }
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

  // The private bus starts nothing on demand: a desktop portal installed on this machine
  // would otherwise take the fake's name at the first call and outlive the test.
  void privateBusStartsNothing() {
    PrivateBus bus;
    QVERIFY(bus.Start());
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address, "activatable-names");
    const QDBusMessage reply = connection.call(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames"));
    QCOMPARE(reply.arguments().value(0).toStringList(), QStringList{"org.freedesktop.DBus"});
    QDBusConnection::disconnectFromBus("activatable-names");
  }

  // What the portal is asked, from registering the id to binding, for each kind of portal.
  void binding_data() {
    QTest::addColumn<QStringList>("portalOptions");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("pressWorks");
    QTest::newRow("current portal: id first")
        << QStringList{} << true
        << QStringList{"Register com.olmek.Quorvil", "CreateSession Quorvil",
                       "BindShortcuts toggle-window CTRL+ALT+k"}
        << true;
    QTest::newRow("portal before the registry (UnknownMethod ignored)")
        << QStringList{"--old"} << true
        << QStringList{"CreateSession Quorvil", "BindShortcuts toggle-window CTRL+ALT+k"}
        << true;
    QTest::newRow("Plasma 5.27: bound by CreateSession's list, BindShortcuts not asked")
        << QStringList{"--old", "--desktop", "plasma5"} << true
        << QStringList{"CreateSession Quorvil toggle-window CTRL+ALT+k"} << true;
    QTest::newRow("bind answered without a key: not bound")
        << QStringList{"--bind-answer", "no-trigger"} << true
        << QStringList{"Register com.olmek.Quorvil", "CreateSession Quorvil",
                       "BindShortcuts toggle-window CTRL+ALT+k"}
        << false;
    QTest::newRow("user refuses the session")
        << QStringList{"--refuse"} << true
        << QStringList{"Register com.olmek.Quorvil", "CreateSession Quorvil"} << false;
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
                   (QStringList{"Register com.olmek.Quorvil", "CreateSession Quorvil",
                                "BindShortcuts toggle-window CTRL+ALT+k"}));
    } else {
      portal->CloseSessions();
      QTRY_COMPARE(portal->Calls().count("BindShortcuts toggle-window CTRL+ALT+k"), 2);
    }
    QTRY_COMPARE(portal->OpenSessions(), 1u);
    portal->Press(kToggle);
    QTRY_COMPARE(client.presses, 1);
  }

  // When the desktop stops honouring the shortcut after start-up, the program hears it
  // once (it tells the user), and again only after the shortcut came back.
  void reach_data() {
    QTest::addColumn<QStringList>("portalOptions");
    QTest::addColumn<QString>("happening");
    QTest::addColumn<QString>("reach");
    // How long a portal that went away may take to come back: long where it restarts (a
    // fake portal takes a second to start on a loaded machine), short where it stays away.
    QTest::addColumn<int>("returnMs");
    QTest::newRow("bound: nothing to say") << QStringList{} << "" << "" << 60000;
    QTest::newRow("user refuses the session at start") << QStringList{"--refuse"} << "" << "-" << 60000;
    QTest::newRow("Plasma 5.27: bound at CreateSession") << QStringList{"--old", "--desktop", "plasma5"}
                                                         << "" << "" << 60000;
    QTest::newRow("bind answered without a key") << QStringList{"--bind-answer", "no-trigger"}
                                                 << "" << "-" << 60000;
    QTest::newRow("Plasma 5.27: session closed, bound again")
        << QStringList{"--old", "--desktop", "plasma5"} << "close" << "" << 60000;
    QTest::newRow("session closed, bound again") << QStringList{} << "close" << "" << 60000;
    QTest::newRow("session closed, the rebind refused")
        << QStringList{} << "refuse close" << "-" << 60000;
    QTest::newRow("session closed at every rebind") << QStringList{}
        << "close close close close close close" << "-" << 60000;
    QTest::newRow("backend restarted, bound again") << QStringList{} << "backend" << "" << 60000;
    QTest::newRow("backend restarted, the rebind refused")
        << QStringList{} << "refuse backend" << "-" << 60000;
    QTest::newRow("portal restarted") << QStringList{} << "restart" << "" << 60000;
    QTest::newRow("portal gone for good") << QStringList{} << "stop" << "-" << 300;
    QTest::newRow("portal gone, then back") << QStringList{} << "stop start" << "-+" << 300;
    QTest::newRow("portal back without the shortcuts")
        << QStringList{} << "restart-without" << "-" << 60000;
  }
  void reach() {
    QFETCH(QStringList, portalOptions);
    QFETCH(QString, happening);
    QFETCH(QString, reach);
    PrivateBus bus;
    QVERIFY(bus.Start());
    auto portal = std::make_unique<FakePortal>();
    QVERIFY(portal->Start(bus.address, portalOptions));
    QFETCH(int, returnMs);
    Client client(bus.address, returnMs);
    QVERIFY(client.Register(kKeyK, kCommand | kOption));
    QTRY_VERIFY(portal->Calls().join('\n').contains("CreateSession Quorvil"));
    // Binds so far: by BindShortcuts, or by CreateSession's own list as on Plasma 5.27.
    const auto binds = [&portal] {
      const QStringList calls = portal->Calls();
      return calls.count("BindShortcuts toggle-window CTRL+ALT+k") +
             calls.count("CreateSession Quorvil toggle-window CTRL+ALT+k");
    };
    QTRY_COMPARE(binds(), portalOptions.isEmpty() || portalOptions.contains("plasma5") ? 1 : 0);
    for (const QString& step : happening.split(' ', Qt::SkipEmptyParts)) {
      if (step == "refuse") {
        portal->SetRefuse(true);
      } else if (step == "close") {
        const int before = binds();
        portal->CloseSessions();
        // Bound again, or refused (the user, or the program past its limit of rebinds).
        QTRY_VERIFY(binds() > before || client.reach.endsWith('-'));
      } else if (step == "backend") {
        // The portal sends no Closed: the program hears of it only by the backend's name.
        const int before = binds();
        portal->Call("RestartBackend");
        QTRY_VERIFY(binds() > before || client.reach.endsWith('-'));
        if (!client.reach.endsWith('-')) {
          QTRY_COMPARE(portal->OpenSessions(), 1u);
          portal->Press(kToggle);
          QTRY_COMPARE(client.presses, 1);
        }
      } else if (step == "restart") {
        portal.reset();
        portal = std::make_unique<FakePortal>();
        QVERIFY(portal->Start(bus.address, {}));
        QTRY_VERIFY(portal->Calls().contains("BindShortcuts toggle-window CTRL+ALT+k"));
      } else if (step == "stop") {
        portal->Stop();
        QTRY_VERIFY_WITH_TIMEOUT(client.reach.endsWith('-'), 10000);
      } else if (step == "start" || step == "restart-without") {
        portal.reset();
        portal = std::make_unique<FakePortal>();
        const bool without = step == "restart-without";
        QVERIFY(portal->Start(bus.address, without ? QStringList{"--version", "0"} : QStringList{}));
        if (!without) QTRY_VERIFY(portal->Calls().contains("BindShortcuts toggle-window CTRL+ALT+k"));
        else QTRY_VERIFY(portal->Calls().contains("Register com.olmek.Quorvil"));
      }
    }
    QTRY_COMPARE(client.reach, reach);
    QTest::qWait(100);  // a later word has had time to arrive
    QCOMPARE(client.reach, reach);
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

  // Any client of the session bus can emit a Response signal on a request's path; only the
  // portal's own answers the request. Here the test owns the portal's name itself and holds
  // its answer back, while another connection sends a forged one first.
  void responseOnlyFromThePortal() {
    PrivateBus bus;
    QVERIFY(bus.Start());
    QDBusConnection portalSide = QDBusConnection::connectToBus(bus.address, "forged-portal");
    QDBusConnection stranger = QDBusConnection::connectToBus(bus.address, "forged-stranger");
    const auto disconnect = qScopeGuard([] {
      QDBusConnection::disconnectFromBus("forged-portal");
      QDBusConnection::disconnectFromBus("forged-stranger");
    });
    QVERIFY(portalSide.registerService(kPortalService));
    HeldPortal held;
    QVERIFY(portalSide.registerVirtualObject(kPortalPath, &held));
    QDBusConnection client = OpenPortalBus(bus.address, "forged-client");
    const auto disconnectClient = qScopeGuard([] { QDBusConnection::disconnectFromBus("forged-client"); });
    QObject context;
    std::vector<PortalResponse> answers;
    CallPortal(client, "org.freedesktop.portal.GlobalShortcuts", "CreateSession", {QVariantMap()},
               &context, [&](const PortalResponse& r) { answers.push_back(r); });
    QTRY_VERIFY(!held.requestPath.isEmpty());
    const auto respond = [&](QDBusConnection& from, uint code, const QString& handle) {
      QDBusMessage response = QDBusMessage::createSignal(
          held.requestPath, "org.freedesktop.portal.Request", "Response");
      response << code << QVariantMap{{"session_handle", handle}};
      QVERIFY(from.send(response));
    };
    respond(stranger, 0, "/forged/session");
    QTest::qWait(500);
    QVERIFY2(answers.empty(), "a Response from another client was taken for the portal's");
    respond(portalSide, 0, "/org/freedesktop/portal/desktop/session/real");
    QTRY_COMPARE(answers.size(), std::size_t(1));
    QCOMPARE(answers[0].results.value("session_handle").toString(),
             QString("/org/freedesktop/portal/desktop/session/real"));
  }
};

QUORVIL_PRIVATE_BUS_TEST_MAIN(PortalShortcutsTest)
#include "test_portal_shortcuts.moc"
