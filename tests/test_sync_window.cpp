// The window's syncs: a write is followed a few seconds later by a sync that sends it, and
// brings in what another device wrote meanwhile, redrawing the open list. A real library,
// a real folder, the program's own loop and timers.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "app/menu_items.h"
#include "app/sync_flow.h"
#include "snippet_window_fixture.h"
#include "store/library.h"
#include "store/snippets.h"
#include "sync/changeset.h"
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

// Another device's library with `command` in it, synced into `folder`.
bool OtherDeviceAdds(const QString& folder, const QString& command) {
  QTemporaryDir home;
  SnippetDatabase other;
  if (!OpenOrCreateLibrary(other, home.path() + "/.quorvil.db").ok) return false;
  SyncReport report;
  const bool ok =
      InsertSnippet(other, {.command = command, .category = "Other"}).ok &&
      SyncLibrary(other, folder, "other", QDateTime::currentMSecsSinceEpoch(), &report).ok;
  Close(other);
  return ok;
}

void ChooseMenuItem(SnippetWindow& w, int item) {
  w.gui.Post({MenuEvent, item, 0});
  w.Pump();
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

  // Sync Folder... stores what `quorvil sync --folder DIR --device NAME` stores, syncs at once
  // and shows the line the command prints.
  void syncFolderItemSetsUpAndSyncs() {
    QTemporaryDir shared;
    QVERIFY(OtherDeviceAdds(shared.path(), "df -h"));
    SnippetWindow w;
    w.Add("uptime");
    w.Open();
    w.alerts.folderPaths.push_back(shared.path() + "/.");
    w.alerts.typedTexts.push_back("  laptop ");
    ChooseMenuItem(w, menu_item::SyncFolder);

    const SyncSettings stored = ReadSyncSettings(w.SettingsPath());
    QCOMPARE(stored.folder, QFileInfo(shared.path()).absoluteFilePath());
    QCOMPARE(stored.deviceName, QString("laptop"));
    QVERIFY(IsDeviceId(stored.device));
    QVERIFY(stored.lastSyncMs > 0);
    QVERIFY2(!stored.lastFailed && stored.lastResult.contains("applied 1 files"),
             qPrintable(stored.lastResult));
    QCOMPARE(w.alerts.shown.size(), size_t(1));
    QCOMPARE(w.alerts.shown[0].title, QString("Sync Complete!"));
    QCOMPARE(w.alerts.shown[0].text, stored.lastResult);
    // What the other device wrote is in the list; what this one holds went out.
    QVERIFY(FindEntry(w.app.state.ResultList, "df -h") >= 0);
    const QDir mine(SyncRootIn(shared.path()) + "/" + stored.device);
    QVERIFY(!mine.entryList(QDir::Files).isEmpty());

    // Chosen again: the name offered is the stored one, and this device keeps its id.
    w.alerts.folderPaths.push_back(shared.path());
    w.alerts.typedTexts.push_back("desk");
    ChooseMenuItem(w, menu_item::SyncFolder);
    QCOMPARE(w.alerts.proposedTexts.back(), QString("laptop"));
    const SyncSettings renamed = ReadSyncSettings(w.SettingsPath());
    QCOMPARE(renamed.device, stored.device);
    QCOMPARE(renamed.deviceName, QString("desk"));
  }

  // A question cancelled or answered with nothing stores nothing and syncs nothing.
  void syncFolderItemRefusals_data() {
    QTest::addColumn<bool>("folderChosen");
    QTest::addColumn<QStringList>("typed");  // empty: the name question is cancelled
    QTest::addColumn<QStringList>("titlesShown");
    QTest::newRow("folder dialog cancelled") << false << QStringList() << QStringList();
    QTest::newRow("name cancelled") << true << QStringList() << QStringList();
    QTest::newRow("blank name") << true << QStringList{"   "} << QStringList{"Error!"};
  }
  void syncFolderItemRefusals() {
    QFETCH(bool, folderChosen);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, titlesShown);
    QTemporaryDir shared;
    SnippetWindow w;
    w.Add("uptime");
    if (folderChosen) w.alerts.folderPaths.push_back(shared.path());
    for (const QString& text : typed) w.alerts.typedTexts.push_back(text);
    ChooseMenuItem(w, menu_item::SyncFolder);
    QStringList titles;
    for (const AlertRequest& shown : w.alerts.shown) titles << shown.title;
    QCOMPARE(titles, titlesShown);
    QVERIFY(ReadSyncSettings(w.SettingsPath()).folder.isEmpty());
    QVERIFY(!QDir(SyncRootIn(shared.path())).exists());
  }

  // Sync History... shows how the last sync went and the lines `quorvil sync --history`
  // prints, newest first.
  void syncHistoryItem() {
    SnippetWindow w;
    ChooseMenuItem(w, menu_item::SyncHistory);
    QCOMPARE(w.alerts.shown.size(), size_t(1));
    QCOMPARE(w.alerts.shown[0].title, QString("Sync History"));
    QVERIFY2(w.alerts.shown[0].text.startsWith("Sync is not set up") &&
                 w.alerts.shown[0].text.endsWith("No sync has settled anything yet."),
             qPrintable(w.alerts.shown[0].text));

    SyncSettings settings;
    settings.folder = "/srv/shared";
    settings.device = "window";
    settings.deviceName = "laptop";
    settings.lastSyncMs = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)).toMSecsSinceEpoch();
    settings.lastResult = "sent 1 edits";
    QVERIFY(WriteSyncSettings(w.SettingsPath(), settings));
    // A settled conflict whose value holds a line feed, then a merge after it.
    QVERIFY(w.Sql("INSERT INTO sync_history VALUES (1000, 'conflict', 'u1', 'description', "
                  "'kept' || char(10) || 'two', 'desk', 900, 'old', 'laptop', 800)"));
    QVERIFY(w.Sql("INSERT INTO sync_history (at, kind, uid, field) "
                  "VALUES (2000, 'merged', 'u2', 'command')"));
    ChooseMenuItem(w, menu_item::SyncHistory);
    const QStringList lines = w.alerts.shown.back().text.split('\n');
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.mid(0, 3), (QStringList{"Folder: /srv/shared", "Device: laptop",
                                           "Last sync: 2026-01-02 03:04:05: sent 1 edits"}));
    QVERIFY2(lines[4].contains("merged"), qPrintable(lines[4]));
    QVERIFY2(lines[5].contains("conflict") &&
                 lines[5].contains("description: kept 'kept\\x0atwo' (desk"),
             qPrintable(lines[5]));

    // A long history shows its newest lines and says how many more the command lists.
    QVERIFY(w.Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                  "INSERT INTO sync_history (at, kind, uid, field) "
                  "SELECT 3000 + i, 'restored', 'u' || i, 'deleted' FROM n"));
    ChooseMenuItem(w, menu_item::SyncHistory);
    const QStringList longer = w.alerts.shown.back().text.split('\n');
    QCOMPARE(longer.size(), 4 + 50 + 1);
    QCOMPARE(longer.last(), QString("... and 12 earlier (quorvil sync --history lists them all)"));
  }
};

QTEST_MAIN(SyncWindowTest)
#include "test_sync_window.moc"
