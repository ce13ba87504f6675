// The window's syncs: a write is followed a few seconds later by a sync that sends it, and
// brings in what another device wrote meanwhile, redrawing the open list. A real library,
// a real folder, the program's own loop and timers.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "app/sync_flow.h"
#include "snippet_window_fixture.h"
#include "store/library.h"
#include "store/snippets.h"
#include "sync/engine.h"
#include "sync/settings.h"

namespace {

// Runs the loop until `done` or `ms` have passed.
template <typename F>
bool PumpUntil(SnippetWindow& w, F done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    w.Pump();
    QTest::qWait(20);
  }
  return done();
}

}  // namespace

class SyncWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void writeIsSentAndOthersBroughtIn() {
    QTemporaryDir shared;
    SnippetWindow w;
    SyncSettings settings;
    settings.folder = shared.path();
    settings.device = "window";
    QVERIFY(WriteSyncSettings(w.SettingsPath(), settings));
    w.Add("uptime");
    w.Open();
    PrepareLibraryForWrite(w.app);  // what every write of the window does first
    const QString mine = SyncRootIn(shared.path()) + "/window";
    QVERIFY(PumpUntil(w, [&] { return !QDir(mine).entryList(QDir::Files).isEmpty(); },
                      kSyncAfterWriteMs + 5000));

    // Another device edits the snippet and adds one.
    QTemporaryDir otherHome;
    SnippetDatabase other;
    QVERIFY(OpenOrCreateLibrary(other, otherHome.path() + "/.quorvil.db").ok);
    SyncReport report;
    QVERIFY(SyncLibrary(other, shared.path(), "other", QDateTime::currentMSecsSinceEpoch(), &report).ok);
    QCOMPARE(report.filesApplied, 1);
    QVERIFY(InsertSnippet(other, {.command = "df -h", .category = "Other"}).ok);
    QVERIFY(SyncLibrary(other, shared.path(), "other", QDateTime::currentMSecsSinceEpoch() + 10, &report).ok);
    Close(other);

    PrepareLibraryForWrite(w.app);
    QVERIFY(PumpUntil(w, [&] { return FindEntry(w.app.state.ResultList, "df -h") >= 0; },
                      kSyncAfterWriteMs + 5000));
    const SyncSettings after = ReadSyncSettings(w.SettingsPath());
    QVERIFY2(!after.lastFailed && after.lastResult.contains("applied 1 files"),
             qPrintable(after.lastResult));
  }

  // Without a folder set up, the window's syncs do nothing and write nothing.
  void nothingWithoutAFolder() {
    SnippetWindow w;
    w.Add("uptime");
    PrepareLibraryForWrite(w.app);
    QTest::qWait(kSyncAfterWriteMs + 500);
    w.Pump();
    QCOMPARE(ReadSyncSettings(w.SettingsPath()).lastSyncMs, qint64(0));
    QCOMPARE(w.Count("SELECT COUNT(*) FROM sync_fields"), 0);
  }
};

QTEST_MAIN(SyncWindowTest)
#include "test_sync_window.moc"
