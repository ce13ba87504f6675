// Faults from outside the program: another process holding the database locked, the file
// removed or replaced underneath, folders that cannot be written, damaged files, huge and
// malformed texts. In each the program keeps running, keeps every snippet, and says what
// failed where the user needs to know.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QtTest>
#include <sqlite3.h>
#include <cstdio>

#include "app/preferences.h"
#include "needed_programs.h"
#include "store/fixed_text.h"
#include "snippet_window_fixture.h"
#include "app/library.h"
#include "store/database.h"

namespace {

// Another process, the sqlite3 shell, holding an exclusive lock on the database until it
// is told to let go or, when `holdMs` is given, for that long on its own.
class Locker {
 public:
  explicit Locker(const QString& path, int holdMs = -1) {
    shell_.start("sqlite3", {path});
    if (!shell_.waitForStarted(30000)) return;
    // The shell waits out the shared lock of our own probe below instead of failing its
    // BEGIN at once when the two meet.
    QByteArray script = ".timeout 20000\n"
                        "BEGIN EXCLUSIVE;\n"
                        "INSERT INTO commands (command, description) VALUES ('from the other process', 'o');\n";
    if (holdMs >= 0) {
      script += ".shell sleep " + QByteArray::number(holdMs / 1000.0) + "\nCOMMIT;\n.quit\n";
    }
    shell_.write(script);
    shell_.waitForBytesWritten(5000);
    // Locked once a connection of our own cannot even read; on a loaded machine (a
    // sanitizer build beside other tests) the shell can take seconds to get there.
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && !IsLocked(path)) QThread::msleep(10);
  }
  ~Locker() { Release(); }
  void Release() {
    if (shell_.state() == QProcess::NotRunning) return;
    shell_.write("COMMIT;\n.quit\n");
    shell_.waitForBytesWritten(5000);
    shell_.closeWriteChannel();
    if (!shell_.waitForFinished(5000)) shell_.kill();
  }
  static bool IsLocked(const QString& path) {
    sqlite3* probe = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &probe, SQLITE_OPEN_READONLY, nullptr);
    const int rc = sqlite3_exec(probe, "SELECT COUNT(*) FROM commands", nullptr, nullptr, nullptr);
    sqlite3_close(probe);
    return rc == SQLITE_BUSY;
  }

 private:
  QProcess shell_;
};

// A window whose connection gives up on a lock after a quarter of a second, so a locked
// file fails quickly; the program's own value is 20 s.
struct QuickWindow : SnippetWindow {
  explicit QuickWindow(int busyTimeoutMs = 250) {
    Close(app.state.Database);
    app.state.Database.busyTimeoutMs = busyTimeoutMs;
    OpenOrCreateDatabase(app);
  }
};

// Every command in the file, read by a connection of its own.
QStringList CommandsInFile(const QString& path) {
  QStringList commands;
  sqlite3* db = nullptr;
  sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT command FROM commands ORDER BY command", -1, &statement, nullptr);
  while (statement && sqlite3_step(statement) == SQLITE_ROW) {
    commands << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return commands;
}

QString LastAlertText(const TestApp& t) {
  return t.alerts.shown.empty() ? QString() : t.alerts.shown.back().text;
}

}  // namespace

class FaultInjectionTest : public QObject {
  Q_OBJECT
 public:
  // The other process that holds the lock is the sqlite3 shell.
  static void initMain() { StopUnlessPresent(MissingPrograms({"sqlite3"})); }

 private slots:
  void lockedByAnotherProcess_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    QTest::newRow("save") << "save" << "Failed to save snippet: database is locked";
    QTest::newRow("search") << "search" << "Failed to load snippets: database is locked";
    // The delete fails quietly; the search after it says the library cannot be read.
    QTest::newRow("single delete") << "delete" << "Failed to load snippets: database is locked";
    QTest::newRow("delete all") << "delete all" << "Failed to delete records: database is locked";
    QTest::newRow("export") << "export"
                            << "Failed to retrieve data from database.\ndatabase is locked";
    QTest::newRow("backup") << "backup" << "Failed to backup database: database is locked";
  }
  void lockedByAnotherProcess() {
    QFETCH(QString, action);
    QFETCH(QString, message);
    QuickWindow t;
    t.AddMany(8);
    t.Open();
    const QStringList before = CommandsInFile(t.DatabasePath());
    Locker locker(t.DatabasePath());
    QVERIFY(Locker::IsLocked(t.DatabasePath()));

    if (action == "save") {
      t.Click(control::AddSnippetButton);
      FillEditor(t, "new while locked", "d", "n");
      t.Click(control::SaveButton);
    } else if (action == "search") {
      RunSearch(t.app);
    } else if (action == "delete") {
      t.alerts.AnswerNext(0);
      DeleteSnippet(t.app, "cmd 3");
    } else if (action == "delete all") {
      t.alerts.AnswerNext(0);
      DeleteAllSnippets(t.app);
    } else if (action == "export") {
      t.alerts.savePaths.push_back(t.home.filePath("export.csv"));
      ExportCsv(t.app);
    } else if (action == "backup") {
      BackupDatabase(t.app);
    }
    QStringList errors;
    for (const AlertRequest& shown : t.alerts.shown)
      if (shown.title == "Error!") errors << shown.text;
    QVERIFY2(errors.contains(message), qPrintable(errors.join(" | ")));
    QVERIFY(t.sound.played.empty());
    // The list on screen still shows the library, not an empty or partial one.
    QCOMPARE(t.app.state.ResultList.size(), std::size_t(8));

    // Once the other process lets go, nothing of either side is lost and the program
    // writes again.
    locker.Release();
    QStringList after = before;
    after << "from the other process";
    after.sort();
    QCOMPARE(CommandsInFile(t.DatabasePath()), after);
    QVERIFY(t.Sql("INSERT INTO commands (command, description) VALUES ('after', 'd')"));
  }

  // A lock held for less than the time-out only delays the save.
  void lockReleasedWithinTheTimeout() {
    QuickWindow t(10000);
    t.AddMany(8);
    t.Open();
    Locker locker(t.DatabasePath(), 300);
    QVERIFY(Locker::IsLocked(t.DatabasePath()));
    t.Click(control::AddSnippetButton);
    FillEditor(t, "saved after waiting", "d", "");
    t.Click(control::SaveButton);
    QVERIFY(t.alerts.shown.empty());
    QVERIFY(CommandsInFile(t.DatabasePath()).contains("saved after waiting"));
    QVERIFY(CommandsInFile(t.DatabasePath()).contains("from the other process"));
  }

  // The editor opens at once while another program holds the library: the pin count it
  // shows does not wait out the busy time-out (it froze the window for 20 s).
  void editorOpensWhileLocked() {
    QuickWindow t(15000);
    t.AddMany(8);
    t.Open();
    Locker locker(t.DatabasePath());
    QVERIFY(Locker::IsLocked(t.DatabasePath()));
    QElapsedTimer clock;
    clock.start();
    t.Click(control::AddSnippetButton);
    QVERIFY(t.gui.WindowVisible(window::Editor));
    QVERIFY2(clock.elapsed() < 7500, "the editor waited for the lock");
    locker.Release();
  }

  // The file is taken away while the program runs. Snippets saved afterwards must land in
  // a file at the database's path: with everything saved before when the path was left
  // empty, or in the file someone put there in its place (a restored backup).
  void fileRemovedOrReplaced_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("rowsAfterSave");
    QTest::newRow("removed") << "removed" << 9;
    QTest::newRow("moved away") << "moved" << 9;
    QTest::newRow("replaced by another file") << "replaced" << 2;
  }
  void fileRemovedOrReplaced() {
    QFETCH(QString, how);
    QFETCH(int, rowsAfterSave);
    SnippetWindow t;
    t.AddMany(8);
    t.Open();
    if (how == "removed") QVERIFY(QFile::remove(t.DatabasePath()));
    if (how == "moved") QVERIFY(QFile::rename(t.DatabasePath(), t.DatabasePath() + ".old"));
    if (how == "replaced") {
      const QString other = t.home.filePath("restored.db");
      QVERIFY(QFile::copy(t.DatabasePath(), other));
      sqlite3* db = nullptr;
      QCOMPARE(sqlite3_open(QFile::encodeName(other).constData(), &db), SQLITE_OK);
      QCOMPARE(sqlite3_exec(db, "DELETE FROM commands WHERE command <> 'cmd 5'", nullptr, nullptr,
                            nullptr), SQLITE_OK);
      sqlite3_close(db);
      QVERIFY(::rename(QFile::encodeName(other).constData(),
                       QFile::encodeName(t.DatabasePath()).constData()) == 0);
    }
    t.Click(control::AddSnippetButton);
    FillEditor(t, "saved after the file went", "d", "");
    t.Click(control::SaveButton);
    QVERIFY(t.alerts.shown.empty());
    const QStringList commands = CommandsInFile(t.DatabasePath());
    QVERIFY2(commands.contains("saved after the file went"), qPrintable(commands.join('|')));
    QVERIFY(commands.contains("cmd 5"));
    QCOMPARE(commands.size(), rowsAfterSave);
    if (how == "moved") QCOMPARE(CommandsInFile(t.DatabasePath() + ".old").size(), 8);
  }

  // Folders that cannot be written. Tests run as root, for whom permission bits do not
  // count, so a plain file stands where the folder should be: nothing can be made in it.
  void dataFolderCannotBeWritten() {
    TestApp t;
    QDir().mkpath(t.home.filePath(".local"));
    QFile blocker(t.system.applicationSupport);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(t.Start());
    QVERIFY(!IsOpen(t.app.state.Database));
    ShowMainWindow(t.app, WindowOrigin::FromHotKey);
    t.Pump();
    QVERIFY(t.gui.WindowExists(window::Main));
    t.alerts.savePaths.push_back(t.home.filePath("export.csv"));
    ExportCsv(t.app);
    QVERIFY(LastAlertText(t).startsWith("Database connection is invalid.\n"));
    BackupDatabase(t.app);
    QVERIFY(LastAlertText(t).startsWith("Failed to backup database: "));
    QCOMPARE(t.alerts.shown.size(), std::size_t(2));
  }

  void settingsFolderCannotBeWritten() {
    TestApp t;
    QFile blocker(t.system.settings);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(t.Start());  // a first run whose defaults cannot be stored
    StoreIntegerPreference(t.app, "PasteSnippit", 1);
    StoreShortcutText(t.app, QString::fromUtf8("\u2318\u21e7K"));
    QVERIFY(QFileInfo(t.system.settings).isFile());
    QVERIFY(IsOpen(t.app.state.Database));
    ShowMainWindow(t.app, WindowOrigin::FromHotKey);
    t.Pump();
    QVERIFY(t.gui.WindowExists(window::Main));
  }

  void exportAndBackupOntoFaultyTargets_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    QTest::newRow("export, full device") << "export" << "/dev/full"
                                         << "Failed to write the export file.\n";
    QTest::newRow("export, missing folder") << "export" << "missing/x.csv"
                                            << "Failed to create the export file.\n";
    QTest::newRow("backup, full device") << "backup" << "full" << "Failed to backup database: ";
    QTest::newRow("backup, missing folder") << "backup" << "missing"
                                            << "Failed to backup database: ";
  }
  void exportAndBackupOntoFaultyTargets() {
    QFETCH(QString, what);
    QFETCH(QString, target);
    QFETCH(QString, message);
    SnippetWindow t;
    t.AddMany(3);
    const QStringList before = CommandsInFile(t.DatabasePath());
    if (what == "export") {
      t.alerts.savePaths.push_back(target.startsWith('/') ? target : t.home.filePath(target));
      ExportCsv(t.app);
    } else {
      const QString date = "02272025";
      if (target == "full") {
        // The day's backup file is the full device, as a disk that fills up would be.
        QVERIFY(QFile::link("/dev/full", t.home.filePath("Quorvil_Backup_" + date + ".db")));
      } else {
        t.system.home = t.home.filePath("missing");
      }
      BackupDatabase(t.app);
    }
    QCOMPARE(t.alerts.shown.size(), std::size_t(1));
    QCOMPARE(t.alerts.shown[0].title, QString("Error!"));
    QVERIFY2(LastAlertText(t).startsWith(message), qPrintable(LastAlertText(t)));
    QVERIFY(t.sound.played.empty());
    QVERIFY(t.workspace.revealed.empty());
    QCOMPARE(CommandsInFile(t.DatabasePath()), before);
  }

  // A damaged file at start-up is reported and left as it was, so it can still be rescued.
  void damagedFileAtStartup() {
    TestApp t;
    QDir().mkpath(t.system.applicationSupport);
    QFile file(t.DatabasePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray damaged = QByteArray("SQLite format 3") + QByteArray(3000, '\xA5');
    file.write(damaged);
    file.close();
    QVERIFY(t.Start());
    QCOMPARE(t.alerts.shown.size(), std::size_t(1));
    // Said once, naming the file and the way back from a backup.
    QVERIFY2(LastAlertText(t).contains(t.DatabasePath()) &&
                 LastAlertText(t).contains("quorvil restore FILE"),
             qPrintable(LastAlertText(t)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), damaged);
    ShowMainWindow(t.app, WindowOrigin::FromHotKey);
    t.Pump();
    QVERIFY(t.gui.WindowExists(window::Main));
  }

  // Texts no one would type but a paste can bring: a megabyte, NUL characters, lone
  // surrogates. They are saved, found, exported and backed up without harm; what the
  // database stores is what the list and the export show.
  void strangeTexts_data() {
    QTest::addColumn<QString>("text");
    // A megabyte pasted as lines of 64 characters, as a log excerpt would be.
    QTest::newRow("one megabyte") << QString(63, QChar('x')).append('\n').repeated(1 << 14);
    QTest::newRow("NUL inside") << QString::fromUtf16(u"before\0after", 12);
    QTest::newRow("lone high surrogate") << QString::fromUtf16(u"a\xD800" "b", 3);
    QTest::newRow("lone low surrogate") << QString::fromUtf16(u"a\xDC00" "b", 3);
    QTest::newRow("surrogate at the end") << QString::fromUtf16(u"ab\xD83D", 3);
  }
  void strangeTexts() {
    QFETCH(QString, text);
    SnippetWindow t;
    t.AddMany(7);
    t.Open();
    t.Click(control::AddSnippetButton);
    // Notes beyond their capacity are refused at Save; within it they are kept as typed.
    FillEditor(t, text, text, CutToCapacity(text, kNotesCapacity));
    const QString typed = t.gui.Text(control::CommandEditor);
    t.Click(control::SaveButton);
    QVERIFY(t.alerts.shown.empty());
    QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), 8);
    const QString stored = t.Text("SELECT command FROM commands ORDER BY id DESC LIMIT 1");
    const QString storedNotes = t.Text("SELECT notes FROM commands ORDER BY id DESC LIMIT 1");
    // A lone surrogate cannot be stored as such; it becomes U+FFFD and nothing around it
    // is lost.
    const QString expected = QString::fromUtf8(typed.toUtf8());
    QCOMPARE(stored, expected);
    QCOMPARE(storedNotes, QString::fromUtf8(CutToCapacity(typed, kNotesCapacity).toUtf8()));

    // The row can be found by its own text, edited through its row and deleted again.
    t.app.state.SearchText = CutToCapacity(typed.left(3), kSearchTextCapacity);
    RunSearch(t.app);
    RenderPage(t.app);
    QVERIFY(t.app.state.ResultList.size() >= 1);
    const qsizetype found = FindEntry(t.app.state.ResultList, stored);
    QVERIFY(found >= 0);

    t.alerts.savePaths.push_back(t.home.filePath("export.csv"));
    ExportCsv(t.app);
    QCOMPARE(t.alerts.shown.back().title, QString("Export Complete!"));
    QFile csv(t.home.filePath("export.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QVERIFY(csv.size() > stored.size());
    BackupDatabase(t.app);
    QCOMPARE(t.alerts.shown.back().title, QString("Success!"));

    t.alerts.AnswerNext(0);
    DeleteSnippet(t.app, stored);
    QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), 7);
  }
};

QTEST_MAIN(FaultInjectionTest)
#include "test_fault_injection.moc"
