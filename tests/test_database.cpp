// The snippet database on real SQLite files: opening or creating it at start-up with its
// table, indexes, migration and settings, and the access layer's results and errors.
#include <QtTest>
#include <sqlite3.h>

#include "fakes/test_app.h"
#include "store/database.h"

namespace {

QStringList Columns(SnippetDatabase& db) {
  QStringList names;
  if (Query(db, "SELECT name FROM pragma_table_info('commands')")) {
    while (NextRow(db)) names << ColumnText(db, 0);
  }
  FinishQuery(db);
  return names;
}

QStringList Indexes(SnippetDatabase& db) {
  QStringList names;
  if (Query(db, "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%' "
                "ORDER BY name")) {
    while (NextRow(db)) names << ColumnText(db, 0);
  }
  FinishQuery(db);
  return names;
}

int Scalar(SnippetDatabase& db, const QString& sql) {
  int value = -1;
  if (Query(db, sql) && NextRow(db)) value = ColumnInteger(db, 0);
  FinishQuery(db);
  return value;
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
  void commandsDifferingOnlyInCaseAreBothAllowed();
  void accessLayerResultsAndErrors();
  void columnTextKeepsUtf16();
  void boundParametersAreNeverSql();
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
  QCOMPARE(Scalar(db, "PRAGMA synchronous"), 0);  // OFF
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
  QCOMPARE(t.alerts.shown[0].text, QString("Failed to create database!\nfile is not a database"));
  QCOMPARE(t.alerts.shown[0].icon, AlertIcon::Stop);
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

void DatabaseTest::accessLayerResultsAndErrors() {
  TestApp t;
  SnippetDatabase& db = t.app.state.Database;
  // Without a connection everything fails quietly and the last error stays.
  db.lastError = "earlier";
  QCOMPARE(Execute(db, "SELECT 1"), 0);
  QCOMPARE(Query(db, "SELECT 1"), 0);
  QCOMPARE(NextRow(db), 0);
  QCOMPARE(ColumnText(db, 0), QString());
  QCOMPARE(ColumnInteger(db, 0), 0);
  QCOMPARE(LastErrorText(db), QString("earlier"));
  // A missing file is not created.
  QVERIFY(!Open(db, t.home.path() + "/missing.db"));
  QVERIFY(!QFile::exists(t.home.path() + "/missing.db"));
  QVERIFY(!LastErrorText(db).isEmpty());

  QVERIFY(t.Start());
  // Several statements run in turn and stop at the first failure.
  QCOMPARE(Execute(db, "INSERT INTO commands (command, description) VALUES ('a', ''); "
                       "INSERT INTO commands (command, description) VALUES ('a', ''); "
                       "INSERT INTO commands (command, description) VALUES ('b', '');"),
           0);
  QVERIFY(LastErrorText(db).contains("UNIQUE"));
  QCOMPARE(Scalar(db, "SELECT COUNT(*) FROM commands"), 1);
  QCOMPARE(LastErrorText(db), QString());  // a success clears it
  // NULL columns read as the empty text and 0.
  QVERIFY(t.Sql("INSERT INTO commands (command, description, category, notes, favorite) "
                "VALUES ('n', '', NULL, NULL, NULL)"));
  QVERIFY(Query(db, "SELECT category, notes, favorite FROM commands WHERE command = 'n'"));
  QVERIFY(NextRow(db));
  QCOMPARE(ColumnText(db, 0), QString(""));
  QCOMPARE(ColumnInteger(db, 2), 0);
  // A second query releases the first.
  QVERIFY(Query(db, "SELECT 7"));
  QVERIFY(NextRow(db));
  QCOMPARE(ColumnInteger(db, 0), 7);
  QCOMPARE(NextRow(db), 0);
  FinishQuery(db);
  QCOMPARE(Query(db, "SELECT x FROM nowhere"), 0);
  QVERIFY2(LastErrorText(db).contains("no such table"), qPrintable(LastErrorText(db)));
}

void DatabaseTest::columnTextKeepsUtf16() {
  TestApp t;
  QVERIFY(t.Start());
  const QString text = QString::fromUtf8("grep 'é' | 😀 日本");
  QVERIFY(Execute(t.app.state.Database,
                  "INSERT INTO commands (command, description) VALUES (?1, '')", {text}));
  QVERIFY(Query(t.app.state.Database, "SELECT command FROM commands"));
  QVERIFY(NextRow(t.app.state.Database));
  QCOMPARE(ColumnText(t.app.state.Database, 0), text);
  FinishQuery(t.app.state.Database);
}

void DatabaseTest::boundParametersAreNeverSql() {
  TestApp t;
  QVERIFY(t.Start());
  const QString hostile = "x'); DROP TABLE commands; --";
  QVERIFY(Execute(t.app.state.Database,
                  "INSERT INTO commands (command, description) VALUES (?1, ?2)", {hostile, 42}));
  QCOMPARE(Scalar(t.app.state.Database, "SELECT COUNT(*) FROM commands"), 1);
  QVERIFY(Query(t.app.state.Database, "SELECT command, description FROM commands"));
  QVERIFY(NextRow(t.app.state.Database));
  QCOMPARE(ColumnText(t.app.state.Database, 0), hostile);
  QCOMPARE(ColumnText(t.app.state.Database, 1), QString("42"));
  FinishQuery(t.app.state.Database);
}

QTEST_MAIN(DatabaseTest)
#include "test_database.moc"
