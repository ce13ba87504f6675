// The CSV export: exact bytes of records and files, the proposed name, and every way the
// export can stop, against a real SQLite file.
#include <QFile>
#include <QtTest>

#include "fakes/test_app.h"
#include "store/csv.h"
#include "app/library.h"

namespace {
// Checks the CSV export byte for byte, from one record up to the saved file. Quoting is tested by
// calling CsvRecord directly. The file tests start a TestApp, fill its SQLite table, queue a path
// in savePaths and call ExportCsv, then compare the file and the recorded alerts and sounds. Start
// has to come before the SQL, and the path before the export, because an empty queue acts as a
// cancelled save dialog. ReadAll returns a marker text for a file it can't open, so a missing file
// never passes for an empty one.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
// Also the complete expected file when the table has no rows.
const QByteArray kHeader = "ID,Command,Description,Category,Modification Date,Notes,Favorited\n";
}  // namespace

class CsvExportTest : public QObject {
  Q_OBJECT
 private slots:
  void record_data() {
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<int>("favorite");
    QTest::addColumn<QByteArray>("bytes");
    // Ends with the comma before the notes. A row with empty notes therefore continues with
    // another comma, giving two in a row with nothing between them, not a pair of quotes.
    const QByteArray tail = "\"Administration\",\"2025-02-27 10:15:00\",";
    // Command and notes are quoted only when their content needs it, and a space does not count:
    // ls -la stays bare. Description, category, date and the Yes or No are quoted regardless.
    QTest::newRow("pinned, plain") << qint64(12) << "ls -la" << "List files" << "" << 1
        << "12,ls -la,\"List files\"," + tail + ",\"Yes\"\n";
    QTest::newRow("comma in command") << qint64(1) << "echo a,b" << "d" << "" << 0
        << "1,\"echo a,b\",\"d\"," + tail + ",\"No\"\n";
    // Inner quotes are doubled and the field is wrapped: echo "hi" becomes "echo ""hi""".
    QTest::newRow("quotes in command") << qint64(2) << "echo \"hi\"" << "d" << "" << 0
        << "2,\"echo \"\"hi\"\"\",\"d\"," + tail + ",\"No\"\n";
    QTest::newRow("quote in description") << qint64(3) << "ls" << "the \"best\"" << "" << 0
        << "3,ls,\"the \"\"best\"\"\"," + tail + ",\"No\"\n";
    QTest::newRow("two-line notes") << qint64(4) << "ls" << "d" << "line one\nline two" << 0
        << "4,ls,\"d\"," + tail + "\"line one\nline two\",\"No\"\n";
    // A lone carriage return forces quotes just as a line feed does, and is written unchanged.
    QTest::newRow("carriage return in notes") << qint64(5) << "ls" << "d" << "a\rb" << 0
        << "5,ls,\"d\"," + tail + "\"a\rb\",\"No\"\n";
    QTest::newRow("plain notes stay bare") << qint64(6) << "ls" << "d" << "just words" << 0
        << "6,ls,\"d\"," + tail + "just words,\"No\"\n";
    // The last character takes two UTF-16 units in the QString but must come out as one four-byte
    // UTF-8 sequence, not as two separately encoded halves.
    QTest::newRow("non-ASCII as UTF-8") << qint64(7) << "ls" << QString::fromUtf8("caf\u00e9 \u00fc \U0001F600") << "" << 0
        << "7,ls,\"caf\xc3\xa9 \xc3\xbc \xf0\x9f\x98\x80\"," + tail + ",\"No\"\n";
    QTest::newRow("favorite 2 is No") << qint64(8) << "ls" << "d" << "" << 2
        << "8,ls,\"d\"," + tail + ",\"No\"\n";
    // 257 is 0x101, whose low byte is 1, so it counts as pinned. The 2 above has low byte 2 and
    // does not: only 1 means Yes.
    QTest::newRow("favorite 257 counts its low byte") << qint64(9) << "ls" << "d" << "" << 257
        << "9,ls,\"d\"," + tail + ",\"Yes\"\n";
    // Found by fuzzing: a record written from in-memory text keeps that text's UTF-8 form,
    // lone surrogate included, rather than putting it through the decoder a second time.
    const QString lone = QString("a") + QChar(0xD800) + "b,";
    // The comma at the end of the text makes the field quoted, so this row covers quoting and the
    // odd character together.
    QTest::newRow("lone surrogate in notes") << qint64(10) << "ls" << "d" << lone << 0
        << "10,ls,\"d\"," + tail + "\"" + lone.toUtf8() + "\",\"No\"\n";
    // Held in a signed 32-bit integer, 3000000000 would wrap to -1294967296.
    QTest::newRow("id beyond 32 bits") << qint64(3000000000) << "ls" << "d" << "" << 0
        << "3000000000,ls,\"d\"," + tail + ",\"No\"\n";
  }
  void record() {
    QFETCH(qint64, id);
    QFETCH(QString, command);
    QFETCH(QString, description);
    QFETCH(QString, notes);
    QFETCH(int, favorite);
    QFETCH(QByteArray, bytes);
    QCOMPARE(CsvRecord({.command = command,
                        .description = description,
                        .category = "Administration",
                        .notes = notes,
                        .favorite = favorite,
                        .id = id,
                        .modificationDate = "2025-02-27 10:15:00"}),
             bytes);
  }

  // The whole file from a real database: header, order (pinned first, newest first), bytes.
  void wholeFile() {
    TestApp t;
    QVERIFY(t.Start());
    QVERIFY(t.Sql("INSERT INTO commands (id, command, description, category, notes, modification_date, favorite) VALUES "
                  "(1, 'old', 'Old', 'Other', '', '2024-01-01 00:00:00', 0),"
                  "(2, 'new', 'New', 'Networking', 'n1\nn2', '2025-01-01 00:00:00', 0),"
                  "(3, 'pin', 'Pinned \"x\"', 'Hacking', NULL, '2023-01-01 00:00:00', 1)"));
    const QString path = t.home.filePath("out.csv");
    t.alerts.savePaths.push_back(path);
    ExportCsv(t.app);
    // Row 3 is the oldest but comes first because it is pinned. Then 2025 precedes 2024. Its NULL
    // notes give the same empty field as the empty string in row 1.
    QCOMPARE(ReadAll(path),
             kHeader + "3,pin,\"Pinned \"\"x\"\"\",\"Hacking\",\"2023-01-01 00:00:00\",,\"Yes\"\n"
                       "2,new,\"New\",\"Networking\",\"2025-01-01 00:00:00\",\"n1\nn2\",\"No\"\n"
                       "1,old,\"Old\",\"Other\",\"2024-01-01 00:00:00\",,\"No\"\n");
    QCOMPARE(t.alerts.saveDialogTitles.at(0), QString("Export CSV File"));
    QCOMPARE(t.alerts.savePatterns.at(0), QString("CSV Files (*.csv)|*.csv"));
    QCOMPARE(t.alerts.shown.size(), size_t(1));
    QCOMPARE(t.alerts.shown[0].title, QString("Export Complete!"));
    QCOMPARE(t.alerts.shown[0].text, "Data successfully exported to " + path);
    QCOMPARE(t.alerts.shown[0].icon, AlertIcon::Note);
    QCOMPARE(t.sound.played, std::vector<SoundKind>{SoundKind::Done});
  }

  // Stored text that is not valid UTF-8 (written by another tool) comes out with U+FFFD, a
  // leading byte order mark is dropped, and non-ASCII text with quotes and commas is quoted
  // like any other.
  void storedBytesThatAreNotUtf8() {
    TestApp t;
    QVERIFY(t.Start());
    // The casts store raw bytes as text without validation. 6C 73 C3 is "ls" plus the first byte
    // of a two-byte sequence that never completes, so C3 alone turns into EF BF BD. EF BB BF 41 is
    // a byte order mark before "A".
    QVERIFY(t.Sql("INSERT INTO commands (id, command, description, category, notes, modification_date, favorite) VALUES "
                  "(7, CAST(X'6C73C3' AS TEXT), 'caf\u00e9, \"ok\"', 'Other', 'na\u00efve,x', '2024-01-01 00:00:00', 0),"
                  "(8, 'bom', CAST(X'EFBBBF41' AS TEXT), 'Other', '', '2023-01-01 00:00:00', 0)"));
    const QString path = t.home.filePath("bytes.csv");
    t.alerts.savePaths.push_back(path);
    ExportCsv(t.app);
    QCOMPARE(ReadAll(path),
             kHeader + QByteArray("7,ls\xEF\xBF\xBD,\"caf\xC3\xA9, \"\"ok\"\"\",\"Other\",\"2024-01-01 00:00:00\","
                                  "\"na\xC3\xAFve,x\",\"No\"\n"
                                  "8,bom,\"A\",\"Other\",\"2023-01-01 00:00:00\",,\"No\"\n"));
  }

  // A library bigger than the pieces the file is written in comes out whole and in order.
  void largeLibraryWrittenWhole() {
    TestApp t;
    QVERIFY(t.Start());
    // The recursive query numbers 3000 rows. Each command holds a comma and 80 x characters, so
    // all of them need quotes, and every third row has notes with quotes inside. Dates rise by one
    // second per row, which makes the order unambiguous.
    QVERIFY(t.Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                  "INSERT INTO commands (id, command, description, category, notes, "
                  "modification_date, favorite) SELECT i, 'echo ' || i || ',' || printf('%.80c', 'x'), "
                  "'row ' || i, 'Other', CASE WHEN i % 3 = 0 THEN 'note \"' || i || '\"' ELSE '' END, "
                  "datetime(1700000000 + i, 'unixepoch'), 0 FROM n"));
    QByteArray expected = kHeader;
    // Counts down because the highest number has the newest date and no row is pinned.
    for (int i = 3000; i >= 1; --i) {
      const QString notes = i % 3 == 0 ? QStringLiteral("note \"%1\"").arg(i) : QString();
      // SQLite's unixepoch conversion yields UTC, so the expected date is formatted in UTC too.
      // Local time would make the result depend on the machine's time zone.
      expected +=
          CsvRecord({.command = QStringLiteral("echo %1,").arg(i) + QString(80, QChar(u'x')),
                     .description = QStringLiteral("row %1").arg(i),
                     .category = "Other",
                     .notes = notes,
                     .id = i,
                     .modificationDate = QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC)
                                             .toString("yyyy-MM-dd HH:mm:ss")});
    }
    // Guards the premise of the test: the content must exceed 196608 bytes, or it might not span
    // several pieces. The x characters alone make 240000.
    QVERIFY(expected.size() > 3 * (1 << 16));
    const QString path = t.home.filePath("large.csv");
    t.alerts.savePaths.push_back(path);
    ExportCsv(t.app);
    const QByteArray written = ReadAll(path);
    // The sizes are compared first, so a truncated file is reported as two numbers.
    QCOMPARE(written.size(), expected.size());
    QVERIFY(written == expected);
  }

  void emptyTableAndReplacedFile() {
    TestApp t;
    QVERIFY(t.Start());
    const QString path = t.home.filePath("no extension");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Far longer than the header, so any old content left behind would show up in the comparison.
    old.write(QByteArray(5000, 'x'));
    old.close();
    t.alerts.savePaths.push_back(path);
    ExportCsv(t.app);
    QCOMPARE(ReadAll(path), kHeader);  // truncated, no extension added, no BOM
    QCOMPARE(t.alerts.shown.at(0).title, QString("Export Complete!"));
  }

  void proposedName_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("name");
    // Month before day applies to en_US and en_CA. The other rows put the day first: fr_CA shows
    // that the country alone does not decide, and en_US_POSIX that a longer identifier starting
    // with en_US does not match.
    QTest::newRow("en_US") << "en_US" << "Commands_02272025_150509_Export.csv";
    QTest::newRow("en_CA") << "en_CA" << "Commands_02272025_150509_Export.csv";
    QTest::newRow("de_DE") << "de_DE" << "Commands_27022025_150509_Export.csv";
    QTest::newRow("en_GB") << "en_GB" << "Commands_27022025_150509_Export.csv";
    QTest::newRow("fr_CA") << "fr_CA" << "Commands_27022025_150509_Export.csv";
    QTest::newRow("en_US with suffix") << "en_US_POSIX" << "Commands_27022025_150509_Export.csv";
  }
  void proposedName() {
    QFETCH(QString, locale);
    QFETCH(QString, name);
    TestApp t;
    QVERIFY(t.Start());
    // Set after Start, so the export has to look the locale up when it builds the name.
    t.system.localeIdentifier = locale;
    ExportCsv(t.app);  // cancelled: no file, no message
    QCOMPARE(t.alerts.proposedNames.at(0), name);
  }

  // Each way the export stops, and what the user is told.
  void failures_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("text");  // start of the message; empty: no message
    QTest::newRow("cancelled") << "cancel" << "";
    // Where a text ends in a line break, the rest of the message is left open, since only its
    // start is compared.
    QTest::newRow("no database") << "closed" << "Database connection is invalid.\n";
    QTest::newRow("query fails") << "no table" << "Failed to retrieve data from database.\nno such table: commands";
    QTest::newRow("folder missing") << "missing folder" << "Failed to create the export file.\n";
    QTest::newRow("disk full") << "/dev/full" << "Failed to write the export file.\n";
  }
  void failures() {
    QFETCH(QString, situation);
    QFETCH(QString, text);
    TestApp t;
    QVERIFY(t.Start());
    QVERIFY(t.Sql("INSERT INTO commands (command, description) VALUES ('ls', 'list')"));
    QString path = t.home.filePath("out.csv");
    // Closed only after the insert above, which still needs the connection.
    if (situation == "closed") Close(t.app.state.Database);
    // The connection stays open here, so it is the query itself that fails.
    if (situation == "no table") QVERIFY(t.Sql("DROP TABLE commands"));
    if (situation == "missing folder") path = t.home.filePath("nowhere/out.csv");
    // This Linux device opens normally but refuses each write with "no space left", so creating
    // the file succeeds and the failure comes while writing.
    if (situation == "/dev/full") path = "/dev/full";
    if (situation != "cancel") t.alerts.savePaths.push_back(path);

    ExportCsv(t.app);

    if (text.isEmpty()) {
      QCOMPARE(t.alerts.shown.size(), size_t(0));
    } else {
      QCOMPARE(t.alerts.shown.size(), size_t(1));
      QCOMPARE(t.alerts.shown[0].title, QString("Error!"));
      QVERIFY2(t.alerts.shown[0].text.startsWith(text), qPrintable(t.alerts.shown[0].text));
      QCOMPARE(t.alerts.shown[0].icon, AlertIcon::Application);
    }
    // A stopped export leaves no file at the chosen path. The device is exempt because it exists
    // regardless.
    if (situation != "/dev/full") QVERIFY(!QFile::exists(path));
    QVERIFY(t.sound.played.empty());
    // The query was released: the connection still serves the next statement.
    if (situation != "closed") QVERIFY(t.Sql("CREATE TABLE IF NOT EXISTS probe (x)"));
  }

  void restoresFocusToSearchField() {
    TestApp t;
    QVERIFY(t.Start());
    ShowMainWindow(t.app, WindowOrigin::FromStatusItem);
    // Keyboard focus takes effect only in an active window, so the test waits for that before
    // moving it.
    QVERIFY(QTest::qWaitForWindowActive(WindowWidget(t.gui, 1)));
    // Without this move the final check could pass merely because the search field had the focus
    // from the start.
    t.gui.Focus(13);  // somewhere else, as after choosing from the gear menu
    t.alerts.savePaths.push_back(t.home.filePath("f.csv"));
    ExportCsv(t.app);
    // Polls because the focus may settle only after pending window events have been handled.
    QTRY_COMPARE(QApplication::focusWidget(), ControlWidget(t.gui, 12));
  }
};

QTEST_MAIN(CsvExportTest)
#include "test_csv_export.moc"
