// Typing through the RemoteDesktop portal, against a fake portal on a private bus: the user
// is asked once, the consent is kept as a restore token and asked again only when the
// desktop refuses the token; Command-V is Shift+Insert, each key sent once the desktop took
// the one before, every key released even after a failure; a session the desktop forgot is
// opened again, an idle one closed.
#include <QtTest>
#include <cstdio>

#include "platform/wayland/portal.h"
#include "platform/wayland/remote_desktop.h"
#include "portal_fixture.h"

namespace {
constexpr std::uint16_t kKeyV = 9;
constexpr std::uint64_t kCommandFlag = 0x100000;
const QStringList kPasteKeys = {"Key 65505 down", "Key 65379 down", "Key 65379 up", "Key 65505 up"};

QStringList KeysAndStarts(const QStringList& calls) {
  QStringList kept;
  for (const QString& c : calls)
    if (c.startsWith("Key ") || c.startsWith("Start ") || c.startsWith("SelectDevices")) kept << c;
  return kept;
}
}  // namespace

class RemoteDesktopTest : public QObject {
  Q_OBJECT
 private slots:
  // Two pastes, each by a fresh start of the program, with what the settings keep between.
  void consentAndToken_data() {
    QTest::addColumn<QStringList>("portalOptions");
    QTest::addColumn<bool>("revokeBetween");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("tokenAfter");
    QTest::newRow("asked once, then the token")
        << QStringList{} << false << true
        << (QStringList{"SelectDevices token=-", "Start asked"} + kPasteKeys +
            QStringList{"SelectDevices token=token-1", "Start restored"} + kPasteKeys)
        << "token-2";
    QTest::newRow("revoked token: asked again")
        << QStringList{} << true << true
        << (QStringList{"SelectDevices token=-", "Start asked"} + kPasteKeys +
            QStringList{"SelectDevices token=token-1", "Start asked"} + kPasteKeys)
        << "token-2";
    QTest::newRow("user declines: nothing typed, nothing kept")
        << QStringList{"--consent", "no"} << false << false
        << QStringList{"SelectDevices token=-", "Start asked", "SelectDevices token=-", "Start asked"}
        << "";
    QTest::newRow("version 1: no token, asked each start")
        << QStringList{"--rd-version", "1"} << false << true
        << (QStringList{"SelectDevices token=-", "Start asked"} + kPasteKeys +
            QStringList{"SelectDevices token=-", "Start asked"} + kPasteKeys)
        << "";
    // GNOME 43 answers as the user clicks Share, and its dialog takes keys while it closes.
    QTest::newRow("version 1: the answered dialog keeps the keyboard a moment")
        << QStringList{"--rd-version", "1", "--dialog-lingers", "200"} << false << true
        << (QStringList{"SelectDevices token=-", "Start asked"} + kPasteKeys +
            QStringList{"SelectDevices token=-", "Start asked"} + kPasteKeys)
        << "";
  }
  void consentAndToken() {
    QFETCH(QStringList, portalOptions);
    QFETCH(bool, revokeBetween);
    QFETCH(bool, typed);
    QFETCH(QStringList, calls);
    QFETCH(QString, tokenAfter);
    PrivateBus bus;
    QVERIFY(bus.Start());
    FakePortal portal;
    QVERIFY(portal.Start(bus.address, portalOptions));
    QString kept;  // the settings
    const RemoteDesktopTokenStore store{[&] { return kept; }, [&](const QString& t) { kept = t; }};
    static int connections = 0;
    for (int run = 0; run < 2; ++run) {
      if (run == 1 && revokeBetween) portal.Call("ForgetTokens");
      QDBusConnection connection =
          OpenPortalBus(bus.address, QStringLiteral("quorvil-rd-%1").arg(++connections));
      {
        auto poster = MakeRemoteDesktopPoster(connection, store);
        QVERIFY(poster);
        QCOMPARE(poster->Post(kKeyV, kCommandFlag, true), typed);
        QVERIFY(poster->Post(kKeyV, kCommandFlag, false));
      }
      QTRY_COMPARE(KeysAndStarts(portal.Calls()).size(), run == 0 ? calls.size() / 2 : calls.size());
      QDBusConnection::disconnectFromBus(connection.name());
    }
    QCOMPARE(KeysAndStarts(portal.Calls()), calls);
    QCOMPARE(kept, tokenAfter);
  }

  void keptTokenRefusedAndUserDeclines() {
    PrivateBus bus;
    QVERIFY(bus.Start());
    FakePortal portal;
    QVERIFY(portal.Start(bus.address, {"--consent", "no"}));
    QString kept = "token-from-an-old-portal";
    const RemoteDesktopTokenStore store{[&] { return kept; }, [&](const QString& t) { kept = t; }};
    QDBusConnection connection = OpenPortalBus(bus.address, "quorvil-rd-declined");
    auto poster = MakeRemoteDesktopPoster(connection, store);
    QVERIFY(!poster->Post(kKeyV, kCommandFlag, true));
    QCOMPARE(kept, QString());  // refused: dropped, so the next paste asks afresh
    QCOMPARE(KeysAndStarts(portal.Calls()),
             (QStringList{"SelectDevices token=token-from-an-old-portal", "Start asked",
                          "SelectDevices token=-", "Start asked"}));
  }

  // A key the desktop does not take: the keys already down go up, and the paste reports
  // why it failed.
  void keyFails_data() {
    QTest::addColumn<uint>("failingCall");
    QTest::addColumn<bool>("downTaken");
    QTest::addColumn<bool>("upTaken");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("Insert down fails: Shift goes up")
        << 2u << false << true << QStringList{"Key 65505 down", "Key 65379 failed", "Key 65505 up"};
    QTest::newRow("Insert up fails: Shift still goes up")
        << 3u << true << false
        << QStringList{"Key 65505 down", "Key 65379 down", "Key 65379 failed", "Key 65505 up"};
  }
  void keyFails() {
    QFETCH(uint, failingCall);
    QFETCH(bool, downTaken);
    QFETCH(bool, upTaken);
    QFETCH(QStringList, keys);
    PrivateBus bus;
    QVERIFY(bus.Start());
    FakePortal portal;
    QVERIFY(portal.Start(bus.address, {"--rd-version", "1"}));
    static int connections = 0;
    QDBusConnection connection =
        OpenPortalBus(bus.address, QStringLiteral("quorvil-rd-fails-%1").arg(++connections));
    auto poster = MakeRemoteDesktopPoster(connection, {});
    QVERIFY(poster);
    portal.Call("FailKey", {failingCall});
    QCOMPARE(poster->Post(kKeyV, kCommandFlag, true), downTaken);
    QCOMPARE(poster->Post(kKeyV, kCommandFlag, false), upTaken);
    QVERIFY2(poster->LastFailure().contains("did not take the keys"), qPrintable(poster->LastFailure()));
    QCOMPARE(KeysAndStarts(portal.Calls()), (QStringList{"SelectDevices token=-", "Start asked"} + keys));
  }

  // The portal's backend restarted and forgot the session without a word. The program hears
  // the backend's name leave and closes the session; where it has not heard it yet, the
  // backend's refusal of the first key tells. Either way the paste goes through a new
  // session: Plasma 5.27's backend answers a forgotten session's keys with success.
  void forgottenSessionOpenedAgain_data() {
    QTest::addColumn<QStringList>("portalOptions");
    QTest::addColumn<bool>("heardFirst");
    QTest::addColumn<QStringList>("between");
    QTest::newRow("keys refused, before the name's news")
        << QStringList{} << false << QStringList{"Key 65505 refused"};
    QTest::newRow("keys refused, after the name's news") << QStringList{} << true << QStringList{};
    QTest::newRow("Plasma 5.27: keys taken and dropped, after the name's news")
        << QStringList{"--desktop", "plasma5"} << true << QStringList{};
  }
  void forgottenSessionOpenedAgain() {
    QFETCH(QStringList, portalOptions);
    QFETCH(bool, heardFirst);
    QFETCH(QStringList, between);
    PrivateBus bus;
    QVERIFY(bus.Start());
    FakePortal portal;
    QVERIFY(portal.Start(bus.address, QStringList{"--rd-version", "1"} + portalOptions));
    QDBusConnection connection =
        OpenPortalBus(bus.address, QStringLiteral("quorvil-rd-forgotten-") + QTest::currentDataTag());
    auto poster = MakeRemoteDesktopPoster(connection, {});
    QVERIFY(poster);
    QVERIFY(poster->Post(kKeyV, kCommandFlag, true));
    QVERIFY(poster->Post(kKeyV, kCommandFlag, false));
    portal.Call("RestartBackend");
    if (heardFirst) QTRY_VERIFY(portal.Calls().contains("Close"));
    QVERIFY(poster->Post(kKeyV, kCommandFlag, true));
    QVERIFY(poster->Post(kKeyV, kCommandFlag, false));
    QCOMPARE(KeysAndStarts(portal.Calls()),
             (QStringList{"SelectDevices token=-", "Start asked"} + kPasteKeys + between +
              QStringList{"SelectDevices token=-", "Start asked"} + kPasteKeys));
  }

  // A session no paste needed for a while is closed (GNOME shows an indicator while one is
  // open); the next paste opens another.
  void idleSessionClosed() {
    PrivateBus bus;
    QVERIFY(bus.Start());
    FakePortal portal;
    QVERIFY(portal.Start(bus.address, {"--rd-version", "1"}));
    QDBusConnection connection = OpenPortalBus(bus.address, "quorvil-rd-idle");
    auto poster = MakeRemoteDesktopPoster(connection, {}, 300);
    QVERIFY(poster->Post(kKeyV, kCommandFlag, true));
    QVERIFY(poster->Post(kKeyV, kCommandFlag, false));
    QCOMPARE(portal.OpenSessions(), 1u);
    QTRY_COMPARE(portal.OpenSessions(), 0u);
    QVERIFY(portal.Calls().contains("Close"));
    QVERIFY(poster->Post(kKeyV, kCommandFlag, true));
    QVERIFY(poster->Post(kKeyV, kCommandFlag, false));
    QCOMPARE(KeysAndStarts(portal.Calls()),
             (QStringList{"SelectDevices token=-", "Start asked"} + kPasteKeys +
              QStringList{"SelectDevices token=-", "Start asked"} + kPasteKeys));
  }

  void noInterface() {
    PrivateBus bus;
    QVERIFY(bus.Start());
    FakePortal portal;
    QVERIFY(portal.Start(bus.address, {"--rd-version", "0"}));
    QDBusConnection connection = OpenPortalBus(bus.address, "quorvil-rd-none");
    QVERIFY(!MakeRemoteDesktopPoster(connection, {}));
  }
};

QUORVIL_PRIVATE_BUS_TEST_MAIN(RemoteDesktopTest)
#include "test_portal_remote_desktop.moc"
