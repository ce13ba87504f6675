// The snippet database on real SQLite files: opening or creating it at start-up with its
// table, indexes, migration and settings, and the access layer's results and errors.
#include <QtTest>
#include <sqlite3.h>

#include "fakes/test_app.h"
#include "app/library.h"
#include "ui/identifiers.h"
#include "store/database.h"
#include "store_library.h"

namespace {

QStringList Column(SnippetDatabase& db, const QString& sql) {
  QStringList values;
  Statement rows = Query(db, sql);
  while (rows.NextRow()) values << rows.ColumnText(0);
  return values;
}

QStringList Columns(SnippetDatabase& db) {
  return Column(db, "SELECT name FROM pragma_table_info('commands')");
}

// The snippets table's own indexes; tables added later have theirs.
QStringList Indexes(SnippetDatabase& db) {
  return Column(db, "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='commands' "
                    "AND name LIKE 'idx_%' ORDER BY name");
}

int Scalar(SnippetDatabase& db, const QString& sql) {
  Statement row = Query(db, sql);
  return row && row.NextRow() ? row.ColumnInteger(0) : -1;
}

// Writes a database file with another connection, as an older version or another tool would.
void WriteWithSqlite(const QString& path, const char* sql) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  sqlite3* raw = nullptr;
  QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
  QCOMPARE(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
}

const QStringList kCurrentColumns = {"id", "command", "description", "category", "notes",
                                     "modification_date", "favorite"};
const QStringList kIndexes = {"idx_category", "idx_command", "idx_mod_date", "idx_search"};

}  // namespace

class DatabaseTest : public QObject {
  Q_OBJECT
 private slots:
  void createsOrUpgradesTheFile_data();
  void createsOrUpgradesTheFile();
  void startingTwiceAddsNothing();
  void folderInPlaceOfTheFileRunsWithoutDatabase();
  void damagedFileReportsTheCreateFailure();
  void damageFoundByTheCheckAsideIsReported_data();
  void damageFoundByTheCheckAsideIsReported();
  void commandsDifferingOnlyInCaseAreBothAllowed();
  void lockedLibraryAtStartIsWaitedForOnce_data();
  void lockedLibraryAtStartIsWaitedForOnce();
};

void DatabaseTest::createsOrUpgradesTheFile_data() {
  QTest::addColumn<QString>("before");  // what is at the database path before start-up
  QTest::addColumn<int>("rows");
  QTest::newRow("no file, no data folder") << "none" << 0;
  QTest::newRow("zero-byte file from a failed start") << "empty" << 0;
  QTest::newRow("made before pins existed") << "old" << 2;
}

void DatabaseTest::createsOrUpgradesTheFile() {
  QFETCH(QString, before);
  QFETCH(int, rows);
  TestApp t;
  if (before == "empty") {
    QDir().mkpath(t.system.applicationSupport);
    QFile f(t.DatabasePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
  } else if (before == "old") {
    WriteWithSqlite(t.DatabasePath(),
                    "CREATE TABLE commands ( id INTEGER PRIMARY KEY AUTOINCREMENT, command TEXT NOT "
                    "NULL UNIQUE, description TEXT NOT NULL, category TEXT, notes TEXT, "
                    "modification_date TIMESTAMP DEFAULT CURRENT_TIMESTAMP);"
                    "INSERT INTO commands (command, description) VALUES ('ls', 'list'), ('pwd', '');");
  }
  QVERIFY(t.Start());
  SnippetDatabase& db = t.app.state.Database;
  QVERIFY(IsOpen(db));
  QCOMPARE(t.app.state.DatabasePath, t.DatabasePath());
  QCOMPARE(Columns(db), kCurrentColumns);
  QCOMPARE(Indexes(db), kIndexes);
  QCOMPARE(Scalar(db, "SELECT COUNT(*) FROM commands"), rows);
  QCOMPARE(Scalar(db, "SELECT COUNT(*) FROM commands WHERE favorite = 0"), rows);
  QCOMPARE(Scalar(db, "PRAGMA synchronous"), 3);  // EXTRA: a commit is on the disk when it returns
  QCOMPARE(Scalar(db, "PRAGMA temp_store"), 2);   // MEMORY
  QCOMPARE(Scalar(db, "PRAGMA busy_timeout"), kBusyTimeoutMs);
  QVERIFY(t.alerts.shown.empty());
}

void DatabaseTest::startingTwiceAddsNothing() {
  TestApp t;
  QVERIFY(t.Start());
  QVERIFY(t.Sql("INSERT INTO commands (command, description, favorite) VALUES ('a', '', 1)"));
  Close(t.app.state.Database);
  OpenOrCreateDatabase(t.app);
  QCOMPARE(Columns(t.app.state.Database), kCurrentColumns);
  QCOMPARE(Scalar(t.app.state.Database, "SELECT favorite FROM commands"), 1);
  QVERIFY(t.alerts.shown.empty());
}

void DatabaseTest::folderInPlaceOfTheFileRunsWithoutDatabase() {
  TestApp t;
  QVERIFY(QDir().mkpath(t.DatabasePath()));
  QVERIFY(t.Start());
  QVERIFY(!IsOpen(t.app.state.Database));
  QVERIFY(t.alerts.shown.empty());
  QVERIFY(QFileInfo(t.DatabasePath()).isDir());
}

void DatabaseTest::damagedFileReportsTheCreateFailure() {
  TestApp t;
  QDir().mkpath(t.system.applicationSupport);
  QFile f(t.DatabasePath());
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(4096, 'x'));  // not a database, and not empty
  f.close();
  QVERIFY(t.Start());
  QCOMPARE(t.alerts.shown.size(), size_t(1));
  QCOMPARE(t.alerts.shown[0].title, QString("Error!"));
  // One message for one cause: where the file is and how to restore it. The window's search
  // that follows fails for the same cause and stays quiet.
  QCOMPARE(t.alerts.shown[0].text, NotALibraryText(t.DatabasePath()));
  QVERIFY(t.alerts.shown[0].text.contains(t.DatabasePath()));
  QVERIFY(t.alerts.shown[0].text.contains("quorvil restore FILE"));
  QCOMPARE(t.alerts.shown[0].icon, AlertIcon::Stop);
  t.gui.Post({HotKeyEvent, 0, 0});
  t.Pump();
  QVERIFY(t.gui.WindowExists(window::Main));
  QCOMPARE(t.alerts.shown.size(), size_t(1));
  // The user's file is left as it was for recovery, not overwritten.
  QCOMPARE(QFileInfo(t.DatabasePath()).size(), 4096);
}

void DatabaseTest::commandsDifferingOnlyInCaseAreBothAllowed() {
  TestApp t;
  QVERIFY(t.Start());
  QVERIFY(t.Sql("INSERT INTO commands (command, description) VALUES ('LS', '')"));
  QVERIFY(t.Sql("INSERT INTO commands (command, description) VALUES ('ls', '')"));
  QVERIFY(!t.Sql("INSERT INTO commands (command, description) VALUES ('ls', '')"));
  QVERIFY(LastErrorText(t.app.state.Database).contains("UNIQUE"));
}

// A library that opening leaves as it is is checked on a thread of its own, so start-up does
// not wait for the check to read every page. Damage it finds is reported once it answers,
// whether the event loop takes the answer or a write asks for it first, and the file is
// then read-only and stays byte for byte as it was.
void DatabaseTest::damageFoundByTheCheckAsideIsReported_data() {
  QTest::addColumn<bool>("writeAsksFirst");
  QTest::newRow("answer taken by the event loop") << false;
  QTest::newRow("a write asks for the answer") << true;
}

void DatabaseTest::damageFoundByTheCheckAsideIsReported() {
  QFETCH(bool, writeAsksFirst);
  TestApp t;
  QDir().mkpath(t.system.applicationSupport);
  int leaf = 0;
  {
    SnippetDatabase db;
    QVERIFY(OpenOrCreateLibrary(db, t.DatabasePath()).ok);
    QVERIFY(Execute(db, "BEGIN"));
    for (int i = 0; i < 2000; ++i)
      QVERIFY(Execute(db, "INSERT INTO commands (command, description) VALUES (?1, 'd')",
                      {QString("echo %1 ").arg(i) + QString(300, 'x')}));
    QVERIFY(Execute(db, "COMMIT"));
    leaf = Scalar(db, "SELECT pageno FROM dbstat WHERE name = 'commands' AND pagetype = 'leaf' "
                      "ORDER BY pageno LIMIT 1 OFFSET 20");
    Close(db);
  }
  QVERIFY(leaf > 1);
  QFile file(t.DatabasePath());
  QVERIFY(file.open(QIODevice::ReadWrite));
  file.seek(qint64(leaf - 1) * 4096);
  file.write(QByteArray(4096, '\x5a'));
  file.close();
  const auto bytes = [&] {
    QFile f(t.DatabasePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray damaged = bytes();

  QVERIFY(t.Start());
  QVERIFY(t.app.state.PendingCheck);
  if (writeAsksFirst) {
    FinishLibraryCheck(t.app);
  } else {
    for (int i = 0; i < 1000 && t.alerts.shown.empty(); ++i) {
      t.Pump();
      QTest::qWait(5);
    }
  }
  QVERIFY(!t.app.state.PendingCheck);
  QCOMPARE(t.alerts.shown.size(), size_t(1));
  QCOMPARE(t.alerts.shown[0].title, QString("Error!"));
  QVERIFY2(t.alerts.shown[0].text.startsWith("The snippet database is damaged: "),
           qPrintable(t.alerts.shown[0].text));
  QVERIFY(t.alerts.shown[0].text.contains(t.DatabasePath()));
  QVERIFY(!t.Sql("INSERT INTO commands (command, description) VALUES ('new', '')"));
  Close(t.app.state.Database);
  QCOMPARE(bytes(), damaged);
}

// Another program holds the library while the window starts: the start says so with the
// message it always had, after waiting for the lock once rather than once for each statement
// of opening, and the window runs on. Once the lock is gone the library is brought up to
// date by the next opening.
void DatabaseTest::lockedLibraryAtStartIsWaitedForOnce_data() {
  QTest::addColumn<QString>("shape");
  QTest::newRow("up to date") << "up to date";
  QTest::newRow("made before pins") << "before pins";
}

void DatabaseTest::lockedLibraryAtStartIsWaitedForOnce() {
  QFETCH(QString, shape);
  TestApp t;
  if (shape == "up to date") {
    SnippetDatabase db;
    QVERIFY(OpenOrCreateLibrary(db, t.DatabasePath()).ok);
    QVERIFY(Execute(db, "INSERT INTO commands (command, description) VALUES ('old one', '')"));
    Close(db);
  } else {
    QVERIFY(WriteWithSqlite(t.DatabasePath(), EarlierLibrarySql(shape)));
  }
  t.app.state.Database.busyTimeoutMs = 250;
  {
    ForeignLock lock(t.DatabasePath());
    const LockWaits waits;
    QVERIFY(t.Start());
    QCOMPARE(waits.SleptMs(), 250);
  }
  QCOMPARE(t.alerts.shown.size(), size_t(1));
  QCOMPARE(t.alerts.shown[0].title, QString("Error!"));
  QCOMPARE(t.alerts.shown[0].text, QString("Failed to create database!\ndatabase is locked"));
  QVERIFY(IsOpen(t.app.state.Database));
  Close(t.app.state.Database);
  OpenOrCreateDatabase(t.app);
  QCOMPARE(Columns(t.app.state.Database), kCurrentColumns);
  QCOMPARE(Scalar(t.app.state.Database, "SELECT COUNT(*) FROM commands"), 1);
  QCOMPARE(t.alerts.shown.size(), size_t(1));
}

QTEST_MAIN(DatabaseTest)
#include "test_database.moc"
