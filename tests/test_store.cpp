// The storage core on its own, as the command line and imports use it: no widgets, no
// display, no message boxes. A real SQLite file in a temporary folder.
#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

#include "store/backup.h"
#include "store/csv.h"
#include "store/database.h"
#include "store/library.h"
#include "store/snippets.h"

namespace {

struct Library {
  QTemporaryDir folder;
  SnippetDatabase db;
  QString path = folder.path() + "/data/.quorvil.db";
  Library() {
    db.busyTimeoutMs = 250;
    const Outcome opened = OpenOrCreateLibrary(db, path);
    if (!opened) qWarning() << opened.error;
  }
  ~Library() { Close(db); }
  int Scalar(const QString& sql) {
    Statement row = Query(db, sql);
    return row && row.NextRow() ? row.ColumnInteger(0) : -1;
  }
};

Snippet Make(const QString& command, int favorite = 0) {
  Snippet s;
  s.command = command;
  s.description = "about " + command;
  s.category = "Other";
  s.notes = "notes of " + command;
  s.favorite = favorite;
  return s;
}

// Another process's write lock on the file, held until the object goes.
struct ForeignLock {
  sqlite3* raw = nullptr;
  explicit ForeignLock(const QString& path) {
    sqlite3_open(QFile::encodeName(path).constData(), &raw);
    sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
  }
  ~ForeignLock() {
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
};

}  // namespace

class StoreTest : public QObject {
  Q_OBJECT
 private slots:
  void statementsReportAndFinalize();
  void columnTextKeepsUtf16();
  void boundParametersAreNeverSql();
  void libraryIsMadeWithItsFolder();
  void snippetOperations();
  void failuresCarryTheUserFacingText_data();
  void failuresCarryTheUserFacingText();
  void searchKeepsNothingFromAFailedRead();
  void csvGoesToAnyDevice();
  void backupIsAWholeCopy();
};

void StoreTest::statementsReportAndFinalize() {
  QTemporaryDir folder;
  SnippetDatabase db;
  // Without a connection everything fails quietly and the last error stays.
  db.lastError = "earlier";
  QCOMPARE(Execute(db, "SELECT 1"), 0);
  Statement none = Query(db, "SELECT 1");
  QVERIFY(!none);
  QVERIFY(!none.NextRow());
  QCOMPARE(none.ColumnText(0), QString());
  QCOMPARE(none.ColumnInteger(0), 0);
  QCOMPARE(LastErrorText(db), QString("earlier"));
  // A missing file is not created by Open.
  QVERIFY(!Open(db, folder.path() + "/missing.db"));
  QVERIFY(!QFile::exists(folder.path() + "/missing.db"));
  QVERIFY(!LastErrorText(db).isEmpty());

  Library l;
  // Several statements run in turn and stop at the first failure.
  QCOMPARE(Execute(l.db, "INSERT INTO commands (command, description) VALUES ('a', ''); "
                         "INSERT INTO commands (command, description) VALUES ('a', ''); "
                         "INSERT INTO commands (command, description) VALUES ('b', '');"),
           0);
  QVERIFY(LastErrorText(l.db).contains("UNIQUE"));
  QCOMPARE(l.Scalar("SELECT COUNT(*) FROM commands"), 1);
  QCOMPARE(LastErrorText(l.db), QString());  // a success clears it
  // NULL columns read as the empty text and 0.
  QVERIFY(Execute(l.db, "INSERT INTO commands (command, description, category, notes, favorite) "
                        "VALUES ('n', '', NULL, NULL, NULL)"));
  {
    Statement row = Query(l.db, "SELECT category, notes, favorite FROM commands WHERE command = 'n'");
    QVERIFY(row.NextRow());
    QCOMPARE(row.ColumnText(0), QString(""));
    QCOMPARE(row.ColumnInteger(2), 0);
    // A statement left open part way holds a read lock until it goes; moving it hands the
    // lock on, and the scope's end finalizes it, so a write afterwards goes through.
    Statement moved = std::move(row);
    QVERIFY(!row);
    QVERIFY(moved);
  }
  QVERIFY(Execute(l.db, "VACUUM"));  // fails while any statement of the connection is open
  Statement failed = Query(l.db, "SELECT x FROM nowhere");
  QVERIFY(!failed);
  QVERIFY2(LastErrorText(l.db).contains("no such table"), qPrintable(LastErrorText(l.db)));
}

void StoreTest::columnTextKeepsUtf16() {
  Library l;
  const QString text = QString::fromUtf8("grep 'é' | 😀 日本");
  QVERIFY(Execute(l.db, "INSERT INTO commands (command, description) VALUES (?1, '')", {text}));
  Statement row = Query(l.db, "SELECT command FROM commands");
  QVERIFY(row.NextRow());
  QCOMPARE(row.ColumnText(0), text);
}

void StoreTest::boundParametersAreNeverSql() {
  Library l;
  const QString hostile = "x'); DROP TABLE commands; --";
  QVERIFY(Execute(l.db, "INSERT INTO commands (command, description) VALUES (?1, ?2)",
                  {hostile, 42}));
  QCOMPARE(l.Scalar("SELECT COUNT(*) FROM commands"), 1);
  const auto found = FindSnippet(l.db, hostile);
  QVERIFY(found);
  QCOMPARE(found->description, QString("42"));
}

void StoreTest::libraryIsMadeWithItsFolder() {
  Library l;
  QVERIFY(IsOpen(l.db));
  QVERIFY(QFileInfo(l.path).isFile());
  QCOMPARE(LibraryPath(l.folder.path() + "/data"), l.path);
  QCOMPARE(LibraryPath(QString()), QString(".quorvil.db"));
  // A folder where the file should be: no connection, and the reason.
  QTemporaryDir other;
  QVERIFY(QDir().mkpath(other.path() + "/.quorvil.db"));
  SnippetDatabase db;
  const Outcome outcome = OpenOrCreateLibrary(db, other.path() + "/.quorvil.db");
  QVERIFY(!outcome);
  QVERIFY(!IsOpen(db));
  QVERIFY2(outcome.error.startsWith("Failed to create database!\n"), qPrintable(outcome.error));
}

void StoreTest::snippetOperations() {
  Library l;
  QCOMPARE(CountPinned(l.db), std::optional<int>(0));
  QVERIFY(InsertSnippet(l.db, Make("ls -la", 1)));
  QVERIFY(InsertSnippet(l.db, Make("git status")));
  const Outcome again = InsertSnippet(l.db, Make("ls -la"));
  QVERIFY(!again);
  QVERIFY(IsDuplicateCommand(again));
  QVERIFY2(again.error.startsWith("Failed to save snippet: UNIQUE"), qPrintable(again.error));
  QCOMPARE(CountPinned(l.db), std::optional<int>(1));

  const auto found = FindSnippet(l.db, "ls -la");
  QVERIFY(found);
  QCOMPARE(found->notes, QString("notes of ls -la"));
  QCOMPARE(found->favorite, 1);
  QVERIFY(found->id > 0);
  QCOMPARE(found->modificationDate.size(), 19);  // yyyy-MM-dd HH:mm:ss
  QVERIFY(!FindSnippet(l.db, "LS -LA"));  // exact, not LIKE

  bool matched = true;
  QVERIFY(UpdateSnippet(l.db, "nothing like it", Make("x"), &matched));
  QVERIFY(!matched);
  QVERIFY(UpdateSnippet(l.db, "git status", Make("git status -s"), &matched));
  QVERIFY(matched);
  QVERIFY(IsDuplicateCommand(UpdateSnippet(l.db, "git status -s", Make("ls -la"), &matched)));

  QVERIFY(DeleteSnippetRow(l.db, "ls -la"));
  QCOMPARE(CountPinned(l.db), std::optional<int>(0));
  const DeleteAllOutcome all = DeleteAllRows(l.db);
  QVERIFY(all.rows);
  QVERIFY(all.vacuum);
  QCOMPARE(l.Scalar("SELECT COUNT(*) FROM commands"), 0);
}

void StoreTest::failuresCarryTheUserFacingText_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<QString>("prefix");
  QTest::newRow("insert") << "insert" << "Failed to save snippet: database is locked";
  QTest::newRow("update") << "update" << "Failed to save snippet: database is locked";
  QTest::newRow("delete") << "delete" << "Failed to delete snippet: database is locked";
  QTest::newRow("delete all") << "delete all" << "Failed to delete records: database is locked";
  QTest::newRow("csv") << "csv" << "Failed to retrieve data from database.\ndatabase is locked";
  QTest::newRow("backup") << "backup" << "Failed to backup database: database is locked";
}

void StoreTest::failuresCarryTheUserFacingText() {
  QFETCH(QString, operation);
  QFETCH(QString, prefix);
  Library l;
  QVERIFY(InsertSnippet(l.db, Make("kept")));
  ForeignLock lock(l.path);
  Outcome outcome;
  QBuffer csv;
  if (operation == "insert") outcome = InsertSnippet(l.db, Make("new"));
  if (operation == "update") outcome = UpdateSnippet(l.db, "kept", Make("changed"));
  if (operation == "delete") outcome = DeleteSnippetRow(l.db, "kept");
  if (operation == "delete all") outcome = DeleteAllRows(l.db).rows;
  if (operation == "csv") outcome = WriteCsv(l.db, csv);
  if (operation == "backup") outcome = BackupTo(l.db, l.folder.path() + "/copy.db");
  QVERIFY(!outcome);
  QCOMPARE(outcome.error, prefix);
  QCOMPARE(outcome.code & 0xff, SQLITE_BUSY);
  QVERIFY(!IsDuplicateCommand(outcome));
}

void StoreTest::searchKeepsNothingFromAFailedRead() {
  Library l;
  for (const char* command : {"docker ps", "docker images", "kubectl get pods"})
    QVERIFY(InsertSnippet(l.db, Make(command)));
  QVERIFY(InsertSnippet(l.db, Make("pinned docker", 1)));
  auto found = LoadSearchResults(l.db, "DOCKER", {}, 0);
  QVERIFY(found);
  QCOMPARE(found->size(), size_t(3));
  QCOMPARE((*found)[0].command, QString("pinned docker"));  // pinned first
  // A percent sign is LIKE's wildcard, as a quoted literal would make it.
  QCOMPARE(LoadSearchResults(l.db, "%", {}, 0)->size(), size_t(4));

  ForeignLock lock(l.path);
  Outcome outcome;
  QVERIFY(!LoadSearchResults(l.db, "", *found, 0, &outcome));
  QCOMPARE(outcome.error, QString("database is locked"));
}

void StoreTest::csvGoesToAnyDevice() {
  Library l;
  Snippet s = Make("echo \"a,b\"");
  s.notes = "two\nlines";
  QVERIFY(InsertSnippet(l.db, s));
  QBuffer out;
  QVERIFY(WriteCsv(l.db, out));
  const QByteArray bytes = out.data();
  QVERIFY(bytes.startsWith(CsvHeader()));
  QCOMPARE(bytes.mid(CsvHeader().size()).split(',').first(), QByteArray("1"));
  QVERIFY(bytes.contains("\"echo \"\"a,b\"\"\""));
  QVERIFY(bytes.contains("\"two\nlines\",\"No\"\n"));

  SnippetDatabase closed;
  QBuffer none;
  QCOMPARE(WriteCsv(closed, none).error, QString("Database connection is invalid.\n"));
}

void StoreTest::backupIsAWholeCopy() {
  Library l;
  QVERIFY(InsertSnippet(l.db, Make("a")));
  const QString copy = l.folder.path() + "/it's a copy.db";
  QVERIFY(BackupTo(l.db, copy));
  SnippetDatabase other;
  QVERIFY(Open(other, copy));
  Statement row = Query(other, "SELECT command FROM commands");
  QVERIFY(row.NextRow());
  QCOMPARE(row.ColumnText(0), QString("a"));
  row.Finish();
  Close(other);
  // The same name again fails: VACUUM INTO never overwrites.
  QVERIFY2(BackupTo(l.db, copy).error.startsWith("Failed to backup database: "),
           qPrintable(BackupTo(l.db, copy).error));

  QCOMPARE(DefaultBackupPath("/home/u", "en_US", QDateTime(QDate(2026, 3, 4), QTime(5, 6))),
           QString("/home/u/Quorvil_Backup_03042026.db"));
  QCOMPARE(DefaultBackupPath("/home/u/", "de_DE", QDateTime(QDate(2026, 3, 4), QTime(5, 6))),
           QString("/home/u/Quorvil_Backup_04032026.db"));
}

QTEST_GUILESS_MAIN(StoreTest)
#include "test_store.moc"
