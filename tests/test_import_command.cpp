// `quorvil import` as a user runs it: the real program, no display, the library in the data
// folder the window uses.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include "store/database.h"
#include "store/import.h"
#include "store/library.h"
#include "store/snippets.h"

namespace {

// Runs the built program as a child process and judges it from outside, by its exit status, its
// two output streams and the library it leaves. Quorvil sends the child to a temporary home, and
// Rows then opens the library there directly to count what arrived. init deletes that library
// before each case, so counts start from nothing. The expected status is 0 for a finished import,
// 1 for a file that cannot be imported and 2 for a wrong command line.
struct Run {
  int status = -1;
  QString out, err;
};

class ImportCommandTest : public QObject {
  Q_OBJECT
  QTemporaryDir home_;

  // The child gets this folder as XDG_DATA_HOME, so the library that Rows counts is the one the
  // child wrote.
  QString DataFolder() const { return home_.path() + "/data"; }
  QString LibraryFile() const { return DataFolder() + "/.quorvil.db"; }

  Run Quorvil(const QStringList& arguments) {
    QProcess process;
    // The copy keeps what the child may need from the surroundings, and the changes below do not
    // touch the test's own environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display of any kind: the subcommand must not need one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    environment.insert("HOME", home_.path());
    environment.insert("XDG_DATA_HOME", DataFolder());
    process.setProcessEnvironment(environment);
    process.start(QUORVIL_BINARY, arguments);
    process.waitForFinished(60000);
    // A crash becomes -1, which no case expects.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }
  int Rows() {
    SnippetDatabase db;
    // -1 means the library could not be opened or read, so it cannot be mistaken for an empty one.
    if (!Open(db, LibraryFile())) return -1;
    Statement count = Query(db, "SELECT COUNT(*) FROM commands");
    const int rows = count && count.NextRow() ? count.ColumnInteger(0) : -1;
    // The statement is finished before the database is closed, since SQLite does not fully close a
    // connection with open statements.
    count.Finish();
    Close(db);
    return rows;
  }
  static QString Fixture(const QString& name) {
    return QFINDTESTDATA(QStringLiteral("fixtures/import/") + name);
  }

 private slots:
  void init() {
    QFile::remove(LibraryFile());
  }

  void dryRunCountsAndCreatesNothing() {
    const Run run = Quorvil({"import", Fixture("invalid.csv"), "--dry-run"});
    // Invalid records do not make the run fail: the status stays 0 and the reasons go to standard
    // output.
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    QCOMPARE(run.out, QString("Dry run: nothing was written.\nWould import: 2\nDuplicates skipped: 0\n"
                              "Pins dropped: 0\nInvalid records: 8\n"
                              "line 3: a quote stands inside a field\n"
                              "line 4: it has 4 fields, not the export's 7\n"
                              "line 5: it is not UTF-8 text\n"
                              "line 6: it has no command\n"
                              "line 7: the description is 71 characters long; a snippet can keep at most 70\n"
                              "line 8: its Favorited field is neither Yes nor No\n"
                              "line 9: a quote stands inside a field\n"
                              "line 11: a quote stands inside a field\n"));
    // init removed any earlier library, so a file here could only come from this run.
    QVERIFY(!QFile::exists(LibraryFile()));
  }

  void importsIntoTheWindowsLibrary() {
    Run run = Quorvil({"import", "--format", "pet", Fixture("snippets.toml")});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.startsWith("Imported: 4\n"));
    QCOMPARE(Rows(), 4);
    // Again: every command is there already.
    run = Quorvil({"import", Fixture("snippets.toml"), "--format=pet"});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.startsWith("Imported: 0\nDuplicates skipped: 4\n"), qPrintable(run.out));
    QCOMPARE(Rows(), 4);
  }

  void errorsAreOneLineOnStandardError_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("no file") << QStringList{"import"} << 2 << "no file given";
    QTest::newRow("unknown format") << QStringList{"import", "x", "--format", "xml"} << 2
                                    << "unknown format 'xml'";
    QTest::newRow("unknown option") << QStringList{"import", "x", "--force"} << 2
                                    << "unknown option '--force'";
    QTest::newRow("missing file") << QStringList{"import", "/nonexistent/file.csv"} << 1
                                  << "Could not open /nonexistent/file.csv";
    // An endless device, a pipe no one writes to, a folder, a file past the bound: refused
    // at once, nothing read.
    QTest::newRow("an endless device") << QStringList{"import", "/dev/zero"} << 1
                                       << "Could not import /dev/zero: it is not a regular file";
    // A word starting with @ stands for a path that the test fills in after making the file.
    QTest::newRow("a pipe with no writer") << QStringList{"import", "@fifo"} << 1
                                           << "it is not a regular file";
    QTest::newRow("a folder") << QStringList{"import", "/"} << 1 << "it is not a regular file";
    QTest::newRow("past the bound") << QStringList{"import", "@huge"} << 1
                                    << "it is larger than 64 MiB";
    QTest::newRow("not a csv export")
        << QStringList{"import", Fixture("snippets.toml"), "--format", "csv"} << 1
        << "not a Quorvil CSV export";
  }
  void errorsAreOneLineOnStandardError() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    const QString fifo = home_.path() + "/pipe.csv", huge = home_.path() + "/huge.csv";
    if (arguments.contains("@fifo")) {
      // mkfifo fails if the name is already taken.
      QFile::remove(fifo);
      // Opening a pipe to read normally waits for a writer, so a program that did not look at the
      // file type first could hang here.
      QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    }
    if (arguments.contains("@huge")) {
      QFile file(huge);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // One byte past the limit is the smallest size that must be refused.
      QVERIFY(file.resize(kImportFileLimit + 1));  // sparse: takes no room on the disk
    }
    // Rows without a placeholder pass through unchanged.
    arguments.replaceInStrings("@fifo", fifo).replaceInStrings("@huge", huge);
    const Run run = Quorvil(arguments);
    // The file goes before the checks, because a failing check returns from the function at once.
    QFile::remove(huge);
    QCOMPARE(run.status, status);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith("quorvil import: ") && run.err.contains(message),
             qPrintable(run.err));
    // Exactly one newline means that the message is a single, finished line.
    QCOMPARE(run.err.count('\n'), 1);
  }
};

}  // namespace

QTEST_GUILESS_MAIN(ImportCommandTest)
#include "test_import_command.moc"
