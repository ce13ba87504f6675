// Without a tray icon and without a global shortcut the user is told, once, how to reach
// the program.
#include <QtTest>

#include "app/reachability.h"
#include "fakes/test_app.h"

class ReachabilityTest : public QObject {
  Q_OBJECT
 private slots:
  void toldOnceWhenNothingReachesTheProgram_data() {
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<int>("messages");
    QTest::addColumn<QString>("desktop");  // XDG_CURRENT_DESKTOP
    QTest::newRow("no shortcut set") << "" << 1 << "";
    QTest::newRow("shortcut refused") << "\u2318K!" << 1 << "";
    QTest::newRow("shortcut registered") << "\u2318K" << 0 << "";
    QTest::newRow("Sway: the configuration line") << "" << 1 << "sway";
    QTest::newRow("i3: the configuration line") << "" << 1 << "i3";
  }
  void toldOnceWhenNothingReachesTheProgram() {
    QFETCH(QString, shortcut);
    QFETCH(int, messages);
    QFETCH(QString, desktop);
    qunsetenv("SWAYSOCK");
    qunsetenv("I3SOCK");
    qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
    TestApp t;
    if (shortcut == QString::fromUtf8("⌘K!")) t.hotKeys.registerOutcomes.push_back(FakeHotKeys::Refusal());
    t.WriteSettings({{"NoWelcome", 1}, {"ShortKey1", QString(shortcut).remove('!')}});
    QVERIFY(t.Start());
    QVERIFY(!t.gui.StatusItemExists());  // offscreen: no tray
    WarnIfUnreachable(t.app);
    WarnIfUnreachable(t.app);
    QCOMPARE(int(t.alerts.shown.size()), messages);
    if (messages) {
      QCOMPARE(t.alerts.shown[0].icon, AlertIcon::Note);
      QVERIFY(t.alerts.shown[0].text.contains("quorvil --toggle"));
      QCOMPARE(t.alerts.shown[0].text.contains("bindsym $mod+grave exec quorvil --toggle"),
               !desktop.isEmpty());
    }
  }
};

QTEST_MAIN(ReachabilityTest)
#include "test_reachability.moc"
