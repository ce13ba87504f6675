// The dated backup made with VACUUM INTO: name, folder, messages, the file shown, and the
// second backup of a day, against real SQLite files.
#include <QFile>
#include <QtTest>
#include <sqlite3.h>

#include "fakes/test_app.h"
#include "app/library.h"

namespace {
// Rows of `commands` in a backup file, or -1 when it is no database with that table.
int CountRows(const QString& path) {
  // Opened read-only without the create flag, so a missing backup fails to open and gives -1
  // instead of leaving a new empty file behind.
  sqlite3* db = nullptr;
  int count = -1;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM commands", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      count = sqlite3_column_int(s, 0);
    // Has to come before the close, which SQLite refuses while a statement is open; after a failed
    // prepare `s` is still null and this does nothing.
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return count;
}
}  // namespace

// Each test, and each data row, starts its own TestApp, so the exact counts of alerts, sounds and
// revealed files start from nothing. BackupDatabase is then judged by what the fakes recorded and
// by the files on disk.
class BackupTest : public QObject {
  Q_OBJECT
 private slots:
  void firstBackupOfTheDay_data() {
    QTest::addColumn<QString>("homeName");  // a folder inside the temporary home
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("rows");
    QTest::newRow("US") << "plain" << "en_US" << "Quorvil_Backup_02272025.db" << 2;
    QTest::newRow("en_GB puts the day first") << "plain" << "en_GB" << "Quorvil_Backup_27022025.db" << 2;
    QTest::newRow("quote and space in home") << "O'Brien's home" << "en_US" << "Quorvil_Backup_02272025.db" << 2;
    // Pasted unescaped into the VACUUM INTO statement, this folder name would close the string
    // literal after `x` and start a second statement.
    QTest::newRow("quote-semicolon cannot end the statement")
        << "x'; DROP TABLE commands; --" << "en_US" << "Quorvil_Backup_02272025.db" << 2;
    // Expects 0, which CountRows returns only if the table was copied; a missing file or table
    // would give -1.
    QTest::newRow("empty database") << "plain" << "de_DE" << "Quorvil_Backup_27022025.db" << 0;
  }
  void firstBackupOfTheDay() {
    QFETCH(QString, homeName);
    QFETCH(QString, locale);
    QFETCH(QString, fileName);
    QFETCH(int, rows);
    TestApp t;
    QVERIFY(t.Start());
    if (rows > 0) {
      QVERIFY(t.Sql("INSERT INTO commands (command, description) VALUES ('ls', 'a'), ('pwd', 'b')"));
    } else {
      QVERIFY(t.Sql("INSERT INTO commands (command, description) VALUES ('ls', 'a')"));
      QVERIFY(t.Sql("DELETE FROM commands"));  // as "Delete all Snippets" leaves it
    }
    const QString home = t.home.filePath(homeName);
    QVERIFY(QDir().mkpath(home));
    // Set after Start(), so the backup has to use the home and locale in force when it is called.
    t.system.home = home;
    t.system.localeIdentifier = locale;

    BackupDatabase(t.app);

    const QString path = home + "/" + fileName;
    QCOMPARE(CountRows(path), rows);
    QCOMPARE(t.alerts.shown.size(), size_t(1));
    QCOMPARE(t.alerts.shown[0].title, QString("Success!"));
    QCOMPARE(t.alerts.shown[0].text, "Database backed up to: " + path);
    QCOMPARE(t.alerts.shown[0].icon, AlertIcon::Note);
    QCOMPARE(t.sound.played, std::vector<SoundKind>{SoundKind::Done});
    QCOMPARE(t.workspace.revealed, std::vector<QString>{path});  // one argument, spaces and all
    QVERIFY(t.Sql("SELECT 1 FROM commands"));  // the live table is untouched
  }

  // The sound follows the message, once it is dismissed.
  void soundAfterMessage() {
    TestApp t;
    QVERIFY(t.Start());
    // A value no run should produce: if the alert hook were never called, 99 would remain and the
    // comparison with 0 would fail.
    size_t soundsWhileShown = 99;
    t.alerts.whileShown = [&] { soundsWhileShown = t.sound.played.size(); };
    BackupDatabase(t.app);
    QCOMPARE(soundsWhileShown, size_t(0));
    QCOMPARE(t.sound.played.size(), size_t(1));
  }

  void secondBackupOfTheDayFails() {
    TestApp t;
    QVERIFY(t.Start());
    QVERIFY(t.Sql("INSERT INTO commands (command, description) VALUES ('ls', 'a')"));
    BackupDatabase(t.app);
    const QString path = t.system.home + "/Quorvil_Backup_02272025.db";
    QFile first(path);
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray before = first.readAll();
    first.close();
    // Makes the live table differ from the first backup, so writing over that file would show in
    // the byte comparison below.
    QVERIFY(t.Sql("INSERT INTO commands (command, description) VALUES ('pwd', 'b')"));

    BackupDatabase(t.app);

    // The fakes keep adding up over both calls: alert 0 is the first backup's success, alert 1
    // this failure, and the single sound and revealed file below belong to the first.
    QCOMPARE(t.alerts.shown.size(), size_t(2));
    QCOMPARE(t.alerts.shown[1].title, QString("Error!"));
    QCOMPARE(t.alerts.shown[1].text, QString("Failed to backup database: output file already exists"));
    QCOMPARE(t.alerts.shown[1].icon, AlertIcon::Stop);
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), before);
    QCOMPARE(t.sound.played.size(), size_t(1));
    QCOMPARE(t.workspace.revealed.size(), size_t(1));
  }

  // VACUUM INTO refuses a file with content but accepts one of zero length. The final count of 0
  // proves the table was written, since an untouched empty file would give -1.
  void existingEmptyFileIsWrittenOver() {
    TestApp t;
    QVERIFY(t.Start());
    const QString path = t.system.home + "/Quorvil_Backup_02272025.db";
    QFile empty(path);
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    BackupDatabase(t.app);
    QCOMPARE(t.alerts.shown.at(0).title, QString("Success!"));
    QCOMPARE(CountRows(path), 0);
  }

  void failures_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("home folder missing") << "missing";
    QTest::newRow("no database connection") << "closed";
  }
  void failures() {
    QFETCH(QString, situation);
    TestApp t;
    QVERIFY(t.Start());
    // This folder is never created, so SQLite has nowhere to put the file.
    if (situation == "missing") t.system.home = t.home.filePath("gone");
    if (situation == "closed") Close(t.app.state.Database);
    BackupDatabase(t.app);
    QCOMPARE(t.alerts.shown.size(), size_t(1));
    QCOMPARE(t.alerts.shown[0].title, QString("Error!"));
    // Only the prefix is compared, because the rest of the message depends on the cause.
    QVERIFY(t.alerts.shown[0].text.startsWith("Failed to backup database: "));
    QVERIFY(t.sound.played.empty());
    QVERIFY(t.workspace.revealed.empty());
  }
};

QTEST_MAIN(BackupTest)
#include "test_backup.moc"
