// The tray icon appears when the panel does: a status-notifier host present at start, one
// that registers later, a watcher that starts later or restarts. A fake watcher on a private
// session bus stands in for the panel; the program's side is the real toolkit.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <cstdio>

#include "fakes/test_app.h"
#include "portal_fixture.h"
#include "ui/identifiers.h"

namespace {

struct FakeWatcher {
  QProcess process;
  bool Start(const QStringList& options) {
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(SystemPython(),
                  QStringList{QStringLiteral(QUORVIL_TEST_SOURCE_DIR "/fakes/fake_status_watcher.py")} +
                      options);
    if (!process.waitForStarted(5000)) return false;
    while (!process.canReadLine())
      if (!process.waitForReadyRead(10000)) return false;
    return true;
  }
  ~FakeWatcher() {
    process.terminate();
    if (!process.waitForFinished(3000)) process.kill();
    process.waitForFinished(3000);
  }
  static QDBusMessage Control(const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "test.tray.Control", method);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
  }
  static QStringList Items() {
    const QDBusMessage reply = Control("Items");
    return reply.arguments().isEmpty() ? QStringList() : reply.arguments().first().toStringList();
  }
};

// Clicks the registered item as the panel would.
void ActivateItem(const QString& item) {
  QString service = item, path = QStringLiteral("/StatusNotifierItem");
  if (const qsizetype slash = item.indexOf(u'/'); slash > 0) {
    service = item.left(slash);
    path = item.mid(slash);
  }
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, "org.kde.StatusNotifierItem",
                                                     "Activate");
  call << 10 << 10;
  QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

}  // namespace

class TrayHostTest : public QObject {
  Q_OBJECT
 private slots:
  void iconAppearsWithThePanel_data() {
    QTest::addColumn<QString>("atStart");  // "host", "watcher without host", "nothing"
    QTest::addColumn<QString>("later");    // what happens after start-up
    QTest::newRow("host at start") << "host" << "";
    QTest::newRow("host registers later") << "watcher" << "add host";
    QTest::newRow("watcher with host starts later") << "nothing" << "start watcher";
    QTest::newRow("watcher restarts") << "host" << "restart watcher";
  }
  void iconAppearsWithThePanel() {
    QFETCH(QString, atStart);
    QFETCH(QString, later);
    auto watcher = std::make_unique<FakeWatcher>();
    if (atStart == "host") QVERIFY(watcher->Start({}));
    if (atStart == "watcher") QVERIFY(watcher->Start({"--no-host"}));
    TestApp t;
    t.app.state.TrayWaitMs = kTrayWaitMs;
    QVERIFY(t.Start());
    if (atStart == "host") {
      QVERIFY(t.gui.StatusItemExists());
    } else {
      QVERIFY(!t.gui.StatusItemExists());
      QTest::qWait(100);
      QVERIFY(!t.gui.StatusItemExists());
    }
    if (later == "add host") FakeWatcher::Control("AddHost");
    if (later == "start watcher") QVERIFY(watcher->Start({}));
    if (later == "restart watcher") {
      QTRY_COMPARE(FakeWatcher::Items().size(), 1);
      watcher = std::make_unique<FakeWatcher>();
      QVERIFY(watcher->Start({}));
    }
    QTRY_VERIFY(t.gui.StatusItemExists());
    QTRY_COMPARE(FakeWatcher::Items().size(), 1);
    if (later == "add host") {
      // The panel came while start-up waited for one: the icon, and no window shown instead.
      QElapsedTimer since;
      since.start();
      while (since.elapsed() < kTrayWaitMs + 1000) {
        t.Pump();
        QTest::qWait(20);
      }
      QVERIFY(!t.gui.WindowExists(window::Main));
    }

    // A click on the panel's icon opens the window.
    ActivateItem(FakeWatcher::Items().first());
    QTRY_VERIFY([&] { t.Pump(); return t.gui.WindowExists(window::Main); }());
  }
};

// The whole process talks to a private session bus, started before the application's
// first connection; skipped (77) without dbus-daemon and Python's dbus bindings.
int main(int argc, char** argv) {
  if (!PrivateBusToolsPresent()) {
    std::fprintf(stderr, "dbus-daemon or python3-dbus/python3-gi missing: skipped\n");
    return kSkipped;
  }
  PrivateBus bus;
  if (!bus.Start()) return 1;
  qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());
  QApplication application(argc, argv);
  TrayHostTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "test_tray_host.moc"
