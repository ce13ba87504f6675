// The tray icon appears when the panel does: a status-notifier host present at start, one
// that registers later, a watcher that starts later or restarts. A fake watcher on a private
// session bus stands in for the panel; the program's side is the real toolkit.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QtTest>
#include <cstdio>

#include "fakes/test_app.h"
#include "portal_fixture.h"
#include "app/menu_items.h"
#include "toolkit_access.h"
#include "ui/identifiers.h"

namespace {

struct FakeWatcher {
  QProcess process;
  bool Start(const QStringList& options) {
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    EndWithTest(process);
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

  // The item's menu, as the hosts read it: the Menu property names a com.canonical.dbusmenu
  // object (GNOME's AppIndicator drops an item without one) whose layout holds the tray
  // menu's items; a click there chooses the item. swaybar asks the item to show the menu
  // itself (ContextMenu).
  void menuForTheHosts() {
    FakeWatcher watcher;
    QVERIFY(watcher.Start({}));
    TestApp t;
    t.app.state.TrayWaitMs = kTrayWaitMs;
    QVERIFY(t.Start());
    QTRY_COMPARE(FakeWatcher::Items().size(), 1);
    const QString service = FakeWatcher::Items().first().section(u'/', 0, 0);
    QDBusConnection bus = QDBusConnection::sessionBus();

    QDBusMessage get = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QString("org.kde.StatusNotifierItem") << QString("Menu");
    const QDBusMessage menuPath = bus.call(get, QDBus::Block, 5000);
    QCOMPARE(menuPath.type(), QDBusMessage::ReplyMessage);
    const QString path =
        menuPath.arguments().first().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    QCOMPARE(path, QString("/MenuBar"));

    QDBusMessage layoutCall =
        QDBusMessage::createMethodCall(service, path, "com.canonical.dbusmenu", "GetLayout");
    layoutCall << 0 << -1 << QStringList();
    const QDBusMessage layout = bus.call(layoutCall, QDBus::Block, 5000);
    QVERIFY2(layout.type() == QDBusMessage::ReplyMessage, qPrintable(layout.errorMessage()));
    QCOMPARE(layout.signature(), QString("u(ia{sv}av)"));
    QStringList labels;
    QHash<QString, int> ids;
    const QDBusArgument root = layout.arguments().at(1).value<QDBusArgument>();
    int id = 0;
    QVariantMap properties;
    root.beginStructure();
    root >> id >> properties;
    root.beginArray();
    while (!root.atEnd()) {
      QDBusVariant child;
      root >> child;
      const QDBusArgument node = child.variant().value<QDBusArgument>();
      node.beginStructure();
      node >> id >> properties;
      node.endStructure();
      const QString label = properties.value("type").toString() == "separator"
                                ? QString("-")
                                : properties.value("label").toString();
      labels << label;
      ids.insert(label, id);
    }
    root.endArray();
    root.endStructure();
    QCOMPARE(labels, (QStringList{"Show Snippets", "Add New Snippet", "-", "Quit"}));

    QDBusMessage click =
        QDBusMessage::createMethodCall(service, path, "com.canonical.dbusmenu", "Event");
    click << ids.value("Show Snippets") << QString("clicked")
          << QVariant::fromValue(QDBusVariant(QVariant(QString()))) << 0u;
    QCOMPARE(bus.call(click, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY([&] { t.Pump(); return t.gui.WindowExists(window::Main); }());

    QDBusMessage context = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                          "org.kde.StatusNotifierItem", "ContextMenu");
    context << 10 << 10;
    QCOMPARE(bus.call(context, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY(ToolkitAccess::Menu(t.gui, menu_item::TrayMenu) &&
                ToolkitAccess::Menu(t.gui, menu_item::TrayMenu)->isVisible());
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
