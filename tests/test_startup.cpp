// Start-up in order with its two failure exits, the quit sequence reached from the menu and
// from a real termination signal, and the screen chosen under the pointer.
#include <QtTest>
#include <csignal>

#include "app/application.h"
#include "app/menu_items.h"
#include "app/program_events.h"
#include "fakes/test_app.h"

// The tests enter the program at different depths: RunStartup for the prepared state, Main for the
// early exits, and RunEventLoop or Dispatch on a started application for events. The fakes held by
// TestApp record the alerts, windows and status item that the checks read.
class StartupTest : public QObject {
  Q_OBJECT
 private slots:
  void freshStartPreparesEverything();
  void failureExits_data();
  void failureExits();
  void quitClosesTheDatabase_data();
  void quitClosesTheDatabase();
  void terminationSignalRunsTheQuitSequence();
  void unknownEventsAreIgnored();
  void screenUnderPointer_data();
  void screenUnderPointer();
};

void StartupTest::freshStartPreparesEverything() {
  TestApp t;
  QVERIFY(RunStartup(t.app));
  const AppState& s = t.app.state;
  QCOMPARE(s.CurrentPage, 0);
  QCOMPARE(s.RowsPerPage, 5);
  QVERIFY(s.SearchText.isEmpty());
  QVERIFY(s.CategoryFilter.isEmpty());
  QVERIFY(s.ResultList.empty());
  QVERIFY(s.HotKeyRegistry.handlerInstalled);
  QVERIFY(IsOpen(s.Database));
  QVERIFY(QFile::exists(t.SettingsPath()));
  // Window 0 is created during start-up but stays hidden, while window 1 does not exist yet.
  QVERIFY(t.gui.WindowExists(0));
  QVERIFY(!t.gui.WindowVisible(0));
  QVERIFY(!t.gui.WindowExists(1));
}

void StartupTest::failureExits_data() {
  QTest::addColumn<bool>("handlerRefused");
  QTest::addColumn<int>("osMajor");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("icon");
  // Each row sets up a single cause: here the version, 11, is new enough, and in the next row the
  // handler is accepted but version 10 is too old.
  QTest::newRow("hot-key handler refused") << true << 11 << "Fatal Error!"
                                           << "Failed to install event handler."
                                           << int(AlertIcon::Application);
  QTest::newRow("system too old") << false << 10 << "Error!"
                                  << "Sorry, this program is intended for use on a Mac running "
                                     "macOS Big Sur or later.\n\nThis app will now quit."
                                  << int(AlertIcon::Stop);
}

void StartupTest::failureExits() {
  QFETCH(bool, handlerRefused);
  QFETCH(int, osMajor);
  QFETCH(QString, title);
  QFETCH(QString, text);
  QFETCH(int, icon);
  TestApp t;
  // Both fakes have to be set before Main runs, because start-up consults them on its way.
  if (handlerRefused) t.hotKeys.install = FakeHotKeys::Refusal();
  t.system.osMajorVersion = osMajor;
  // The exit code is 0 even when start-up is refused, so the alert is what tells the two failures
  // apart.
  QCOMPARE(Main(t.app), 0);
  QCOMPARE(t.alerts.shown.size(), size_t(1));
  QCOMPARE(t.alerts.shown[0].title, title);
  QCOMPARE(t.alerts.shown[0].text, text);
  QCOMPARE(int(t.alerts.shown[0].icon), icon);
  QVERIFY(t.alerts.shown[0].buttons.isEmpty());
  // Nothing of the later steps happened: no settings, no tray item, no database.
  QVERIFY(!QFile::exists(t.SettingsPath()));
  QVERIFY(!t.gui.StatusItemExists());
  QVERIFY(!QFile::exists(t.DatabasePath()));
  QVERIFY(!IsOpen(t.app.state.Database));
}

void StartupTest::quitClosesTheDatabase_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("id");
  QTest::addColumn<bool>("databaseOpen");
  QTest::newRow("Quit item") << int(MenuEvent) << int(menu_item::Quit) << true;
  QTest::newRow("termination request") << int(ProgramEvent) << int(program_event::Terminate)
                                       << true;
  // The quit sequence must also run to its end when the database was closed before it began.
  QTest::newRow("no database to close") << int(MenuEvent) << int(menu_item::Quit) << false;
}

void StartupTest::quitClosesTheDatabase() {
  QFETCH(int, kind);
  QFETCH(int, id);
  QFETCH(bool, databaseOpen);
  TestApp t;
  QVERIFY(t.Start());
  if (!databaseOpen) Close(t.app.state.Database);
  // Posted before the loop starts, so the event is already waiting when RunEventLoop begins to
  // read.
  t.gui.Post({kind, id, 0});
  RunEventLoop(t.app);  // returns once the quit sequence has run
  QVERIFY(t.app.state.QuitRequested);
  QVERIFY(!IsOpen(t.app.state.Database));
  QVERIFY(!t.gui.StatusItemExists());
  QVERIFY(!t.gui.WindowExists(1));
}

void StartupTest::terminationSignalRunsTheQuitSequence() {
  TestApp t;
  // Has to come before the signal is raised: the default action of SIGTERM would end the test
  // process itself.
  t.gui.WatchTerminationRequests();
  QVERIFY(t.Start());
  // The zero timer fires once events are being processed, so the signal arrives while RunEventLoop
  // is running and not ahead of it.
  QTimer::singleShot(0, [] { ::raise(SIGTERM); });
  RunEventLoop(t.app);
  QVERIFY(t.app.state.QuitRequested);
  QVERIFY(!IsOpen(t.app.state.Database));
}

void StartupTest::unknownEventsAreIgnored() {
  TestApp t;
  QVERIFY(t.Start());
  // Mixes unknown ids under known kinds with a kind, 42, that is itself unknown. Dispatch is
  // called directly, so no event loop is needed, and the checks afterwards look for a quit, a main
  // window or an alert caused by mistake.
  for (Event e : {Event{MenuEvent, -3, 0}, Event{MenuEvent, -2, 0}, Event{MenuEvent, 999, 0},
                  Event{ControlEvent, 4000, 0}, Event{ControlEvent, 5003, 0},
                  Event{ControlEvent, 12, 0}, Event{StatusItemEvent, 0, 1}, Event{42, 1, 0}}) {
    Dispatch(t.app, e);
  }
  QVERIFY(!t.app.state.QuitRequested);
  QVERIFY(!t.gui.WindowExists(1));
  QVERIFY(t.alerts.shown.empty());
}

void StartupTest::screenUnderPointer_data() {
  QTest::addColumn<QPoint>("pointer");
  QTest::addColumn<int>("screen");
  // Two screens side by side, the second one taller.
  QTest::newRow("on the primary") << QPoint(100, 100) << 0;
  QTest::newRow("on the second") << QPoint(2000, 1000) << 1;
  // The primary covers x from 0 to 1919, so 1920 is the first column of the second screen.
  QTest::newRow("shared edge goes to the higher index") << QPoint(1920, 500) << 1;
  QTest::newRow("outside every screen") << QPoint(-50, -50) << 0;
  // y 1100 lies below the primary's 1080 rows and x 100 is left of the second screen. No screen
  // contains the point, so the answer falls back to index 0.
  QTest::newRow("below the primary, beside the second") << QPoint(100, 1100) << 0;
}

void StartupTest::screenUnderPointer() {
  QFETCH(QPoint, pointer);
  QFETCH(int, screen);
  const std::vector<Rect> screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1440}};
  QCOMPARE(ScreenIndexUnder(screens, pointer), screen);
  // With no screens there is no index to fall back to, so the result is -1 and must be checked
  // before it is used as one.
  QCOMPARE(ScreenIndexUnder({}, pointer), -1);
}

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
