// The window's syncs: a write is followed a few seconds later by a sync that sends it, and
// brings in what another device wrote meanwhile, redrawing the open list. A real library,
// a real folder, the program's own loop and timers.
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <functional>
#include <memory>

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

using Step = std::function<void(SnippetWindow&)>;

// Chooses Sync History... and runs `steps` from inside the sheet's loop, one per turn of the
// Qt event loop; the last step closes it.
void RunHistorySheet(SnippetWindow& w, std::vector<Step> steps) {
  auto timer = new QTimer(&w.gui);
  timer->setInterval(0);
  auto left = std::make_shared<std::deque<Step>>(steps.begin(), steps.end());
  QObject::connect(timer, &QTimer::timeout, timer, [&w, left, timer] {
    if (left->empty()) {
      timer->stop();
      return;
    }
    Step step = left->front();
    left->pop_front();
    step(w);
  });
  timer->start();
  ChooseMenuItem(w, menu_item::SyncHistory);
  delete timer;
}

Step Click(int button) {
  return [=](SnippetWindow& w) {
    QVERIFY(ControlWidget(w.gui, button));
    QTest::mouseClick(ControlWidget(w.gui, button), Qt::LeftButton);
  };
}

// Types `text` into the take-back field in place of what it held.
Step TypeLine(const QString& text) {
  return [=](SnippetWindow& w) {
    auto* field = qobject_cast<QLineEdit*>(ControlWidget(w.gui, control::TakeBackField));
    QVERIFY(field);
    field->selectAll();
    QTest::keyClicks(field, text);
  };
}

// Reads a control of the sheet into `into`.
Step Read(int control, QString* into) {
  return [=](SnippetWindow& w) { *into = w.gui.Text(control); };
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
    QVERIFY2(!after.lastFailed && after.lastResult.contains("applied 1 file "),
             qPrintable(after.lastResult));
  }

  // Another device's file is read soon after it lands in the folder: a device new to the
  // folder, then a later file of it, with no write here and long before the minute's sync.
  void folderChangeIsReadSoon() {
    QTemporaryDir shared;
    SnippetWindow w;
    SyncSettings settings;
    settings.folder = shared.path();
    settings.device = "window";
    QVERIFY(WriteSyncSettings(w.SettingsPath(), settings));
    w.Add("uptime");
    w.Open();
    QVERIFY(PumpUntil(w, [&] { return ReadSyncSettings(w.SettingsPath()).lastSyncMs > 0; },
                      kSyncAtStartMs + 5000));
    QTemporaryDir otherHome;
    SnippetDatabase other;
    QVERIFY(OpenOrCreateLibrary(other, otherHome.path() + "/.quorvil.db").ok);
    const auto otherAdds = [&](const QString& command) {
      SyncReport report;
      return InsertSnippet(other, {.command = command, .category = "Other"}).ok &&
             SyncLibrary(other, shared.path(), "other", QDateTime::currentMSecsSinceEpoch(), &report).ok;
    };
    for (const QString& command : {QString("df -h"), QString("free -m")}) {
      QVERIFY(otherAdds(command));
      QVERIFY2(PumpUntil(w, [&] { return FindEntry(w.app.state.ResultList, command) >= 0; },
                         kSyncAfterFolderChangeMs + 4000),
               qPrintable(command));
    }
    Close(other);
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
    QVERIFY2(!stored.lastFailed && stored.lastResult.contains("applied 1 file "),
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
  // prints, newest first, each with its number, in a sheet of the window.
  void syncHistorySheet() {
    SnippetWindow w;
    w.Open();
    QString status, lines;
    RunHistorySheet(w, {Read(control::SyncHistoryStatus, &status),
                        Read(control::SyncHistoryLines, &lines),
                        Click(control::SyncHistoryCloseButton)});
    QVERIFY2(status.startsWith("Sync is not set up"), qPrintable(status));
    QCOMPARE(lines, QString("No sync has settled anything yet."));
    QVERIFY(!w.gui.WindowExists(window::SyncHistorySheet));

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
    RunHistorySheet(w, {Read(control::SyncHistoryStatus, &status),
                        Read(control::SyncHistoryLines, &lines),
                        Click(control::SyncHistoryCloseButton)});
    QCOMPARE(status.split('\n'), (QStringList{"Folder: /srv/shared", "Device: laptop",
                                              "Last sync: 2026-01-02 03:04:05: sent 1 edits"}));
    const QStringList shown = lines.split('\n');
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown[0].startsWith("2  ") && shown[0].contains("merged"), qPrintable(shown[0]));
    QVERIFY2(shown[1].startsWith("1  ") && shown[1].contains("conflict") &&
                 shown[1].contains("description: kept 'kept\\x0atwo' (desk"),
             qPrintable(shown[1]));

    // A long history shows its newest lines and says how many more the command lists.
    QVERIFY(w.Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                  "INSERT INTO sync_history (at, kind, uid, field) "
                  "SELECT 3000 + i, 'restored', 'u' || i, 'deleted' FROM n"));
    RunHistorySheet(w, {Read(control::SyncHistoryLines, &lines),
                        Click(control::SyncHistoryCloseButton)});
    const QStringList longer = lines.split('\n');
    QCOMPARE(longer.size(), 50 + 1);
    QCOMPARE(longer.last(), QString("... and 12 earlier (quorvil sync --history lists them all)"));
  }

  // A conflict lost here: the sheet takes the replaced value back by its line's number, the
  // list shows it at once, and the window's own sync after a write sends it, so the other
  // device ends with it too. A number that names no line changes nothing and says so.
  void takeBackInTheSheet() {
    QTemporaryDir shared;
    SnippetWindow w;
    SyncSettings settings;
    settings.folder = shared.path();
    settings.device = "window";
    QVERIFY(WriteSyncSettings(w.SettingsPath(), settings));
    w.Add("uptime", "how long");
    SyncReport report;
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(SyncLibrary(w.app.state.Database, shared.path(), "window", start, &report).ok);

    QTemporaryDir otherHome;
    SnippetDatabase other;
    QVERIFY(OpenOrCreateLibrary(other, otherHome.path() + "/.quorvil.db").ok);
    QVERIFY(SyncLibrary(other, shared.path(), "other", start + 1, &report).ok);
    QVERIFY(UpdateSnippet(other, "uptime", {.command = "uptime", .description = "from the other",
                                            .category = "Other"}).ok);
    QVERIFY(w.Sql("UPDATE commands SET description = 'from the window' WHERE command = 'uptime'"));
    QVERIFY(SyncLibrary(w.app.state.Database, shared.path(), "window", start + 10, &report).ok);
    QVERIFY(SyncLibrary(other, shared.path(), "other", start + 20, &report).ok);
    QVERIFY(SyncLibrary(w.app.state.Database, shared.path(), "window", start + 30, &report).ok);
    QCOMPARE(report.conflicts, 1);
    QCOMPARE(w.Text("SELECT description FROM commands"), QString("from the other"));
    const QString line = w.Text("SELECT rowid FROM sync_history WHERE kind = 'conflict'");

    w.Open();
    QString lines, refused, done;
    RunHistorySheet(w, {Read(control::SyncHistoryLines, &lines), TypeLine("999"),
                        Click(control::TakeBackButton), Read(control::SyncHistoryNote, &refused),
                        TypeLine(line), Click(control::TakeBackButton),
                        Read(control::SyncHistoryNote, &done),
                        Click(control::SyncHistoryCloseButton)});
    QVERIFY2(lines.startsWith(line + "  ") && lines.contains("replaced 'from the window'"),
             qPrintable(lines));
    QCOMPARE(refused, QString("Nothing taken back: the sync history has no line 999"));
    QCOMPARE(done, QString("took back description of 'uptime': 'from the window' (sent at the "
                           "next sync)"));
    QCOMPARE(w.Text("SELECT description FROM commands"), QString("from the window"));
    const qsizetype row = FindEntry(w.app.state.ResultList, "uptime");
    QVERIFY(row >= 0);
    QCOMPARE(QString(w.app.state.ResultList[std::size_t(row)].description), QString("from the window"));

    // The window's sync after the write sends it; the other device takes it as an edit made
    // over its own, no conflict.
    const QString mine = SyncRootIn(shared.path()) + "/window";
    const qsizetype files = QDir(mine).entryList(QDir::Files).size();
    QVERIFY(PumpUntil(w, [&] { return QDir(mine).entryList(QDir::Files).size() > files; },
                      kSyncAfterWriteMs + 5000));
    QVERIFY(SyncLibrary(other, shared.path(), "other", QDateTime::currentMSecsSinceEpoch() + 100,
                        &report).ok);
    QCOMPARE(report.conflicts, 0);
    std::optional<Snippet> there = FindSnippet(other, "uptime");
    QVERIFY(there);
    QCOMPARE(there->description, QString("from the window"));
    Close(other);
  }
};

QTEST_MAIN(SyncWindowTest)
#include "test_sync_window.moc"
