// Importing files into the library: the three formats against small fixtures, the round
// trip of the export, and what a failure halfway leaves behind. A real SQLite file in a
// temporary folder, the storage core alone.
#include <QBuffer>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sqlite3.h>
#include <sys/mount.h>

#include "store/csv.h"
#include "store/database.h"
#include "store/import.h"
#include "store/library.h"
#include "store/placeholder_store.h"
#include "store/snippets.h"
#include "store_library.h"

namespace {

// Set in a copy of this program that the kill test starts: it imports and nothing else.
constexpr char kChildVariable[] = "QUORVIL_TEST_IMPORT_CHILD";

// A throwaway library with what these tests need on top of the shared base. It inherits the base's
// constructors, so a test can take the default location or give a path of its own, as the full
// disk test does.
struct Library : TempLibrary {
  using TempLibrary::TempLibrary;
  // Gives the whole library as CSV bytes. The buffer is handed to WriteCsv unopened. A failed
  // export is only logged, and whatever was written so far comes back, so the failure shows in the
  // caller's comparison.
  QByteArray Export() {
    QBuffer out;
    const Outcome written = WriteCsv(db, out);
    if (!written) qWarning() << written.error;
    return out.data();
  }
  // Inserts a row whose description follows from its command. The date goes in by a second
  // statement matched on the command text, so the command should be unique in the library. With no
  // date given, the row keeps what the insert gave it.
  void Add(const QString& command, int favorite = 0, const QString& date = QString()) {
    Snippet s;
    s.command = command;
    s.description = "about " + command;
    s.category = "Other";
    s.favorite = favorite;
    InsertSnippet(db, s);
    if (!date.isEmpty())
      Execute(db, "UPDATE commands SET modification_date = ?1 WHERE command = ?2", {date, command});
  }
};

// QFINDTESTDATA searches the places Qt Test knows relative to the source and the build, so the
// tests do not depend on the folder they start in. A fixture it cannot find gives an empty path,
// and the test fails at the import.
QString Fixture(const QString& name) {
  return QFINDTESTDATA(QStringLiteral("fixtures/import/") + name);
}

// A file that cannot be opened gives an empty array, just as an empty file does.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The export without its first column: ids are the library's own.
QByteArray WithoutIds(const QByteArray& csv) {
  // The ID goes together with its comma, and the rest is copied byte for byte. For example
  // 12,ls,"a<LF>3,b" becomes ls,"a<LF>3,b": the 3 stays, because its line begins inside quotes and
  // so starts no record.
  QByteArray out;
  // Records start at a line that begins with digits and a comma (or the header's "ID,")
  // outside quotes; quoted fields may hold line feeds.
  bool quoted = false, atStart = true;
  // The index is moved by the inner loop too, so one pass of this loop may use up a whole ID
  // field.
  for (qsizetype i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (atStart && !quoted) {
      while (i < csv.size() && csv[i] != ',') ++i;  // the ID field is never quoted
      // The index now stands on the comma; the continue lets the loop's own increment step over
      // it, so the comma is not copied either.
      atStart = false;
      continue;
    }
    // A doubled quote inside a quoted field flips the flag twice and so leaves it as it was; no
    // special case for escapes is needed.
    if (c == '"') quoted = !quoted;
    if (c == '\n' && !quoted) atStart = true;
    out += c;
  }
  return out;
}

// A CSV export of `count` generated snippets, `width` characters of notes each.
QByteArray GeneratedCsv(int count, int width) {
  // The commands differ by their number, so no record is a duplicate of another, and each holds
  // quotes and a comma, so each goes through the quoting rules.
  QByteArray csv = CsvHeader();
  // The 120 stands for the bytes around the notes, an estimate that spares regrowing the array.
  // The product is taken in qsizetype so that large counts do not overflow int.
  csv.reserve(qsizetype(count) * (width + 120));
  // The letter takes one byte in UTF-8, so the width in characters is also the width in bytes,
  // which the size check of largeFile relies on.
  const QString notes(width, u'n');
  for (int i = 0; i < count; ++i) {
    // The first three records are pinned, and largeFile expects to find just these three in the
    // library afterwards.
    csv += CsvRecord({.command = QStringLiteral("command number %1 --flag \"x,y\"").arg(i),
                      .description = QStringLiteral("description %1").arg(i),
                      .category = "Development",
                      .notes = notes,
                      .favorite = i < 3 ? 1 : 0,
                      .id = i + 1,
                      .modificationDate = "2024-05-06 07:08:09"});
  }
  return csv;
}

// The sqlite3 shell, another process, holding an exclusive lock on the library until the object goes.
class ShellLock {
 public:
  // Returns once the shell has reported back or has failed to. It does not report failure itself,
  // so a test must check ready() before it counts on the lock.
  explicit ShellLock(const QString& path) {
    shell_.start("sqlite3", {path});
    // The shell runs its input in order, so the word appears on its output only after it has dealt
    // with BEGIN EXCLUSIVE. Without it the test could run its import before the lock is taken.
    shell_.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
    // The loop ends on the word, or when the wait gives up: no output for 30 seconds, or a shell
    // that never started or has ended. In those cases ready_ stays false.
    while (!ready_ && shell_.waitForReadyRead(30000))
      ready_ = shell_.readAllStandardOutput().contains("locked");
  }
  // Ends the transaction and then the shell. Closing its input gives it an end of file as well,
  // and a shell still running after 5 seconds is killed, which also drops its lock, since the
  // system frees the file locks of a dead process.
  ~ShellLock() {
    shell_.write("ROLLBACK;\n.quit\n");
    shell_.closeWriteChannel();
    if (!shell_.waitForFinished(5000)) shell_.kill();
  }
  bool ready() const { return ready_; }

 private:
  QProcess shell_;
  bool ready_ = false;
};

// Keeps the order of the refused records, so comparing the result also checks that they are
// reported in the expected order.
QList<int> Lines(const std::vector<InvalidRecord>& refused) {
  QList<int> lines;
  for (const InvalidRecord& r : refused) lines << r.line;
  return lines;
}

// "line: reason" for each refused record.
QStringList Reasons(const std::vector<InvalidRecord>& refused) {
  QStringList reasons;
  // The reason is filled in last, so a percent sign and digit within it would not be taken for a
  // place to fill.
  for (const InvalidRecord& r : refused) reasons << QString("%1: %2").arg(r.line).arg(r.reason);
  return reasons;
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot with a partner ending in _data
// runs once for each row the partner adds, fetching the columns by name. The class has no fields:
// a test that needs a library builds its own, so tests can be moved or run alone.
class StoreImportTest : public QObject {
  Q_OBJECT
 private slots:
  void fixtures_data();
  void fixtures();
  void csvKeepsEveryField();
  void spreadsheetSavedCsvReadsTheSame();
  void petMapsFieldsAndTags();
  void naviMapsCheats();
  void placeholdersMapped_data();
  void placeholdersMapped();
  void naviChoicesCommandIsStoredNotApproved();
  void petNestingIsBounded_data();
  void petNestingIsBounded();
  void tagsChooseTheCategory_data();
  void tagsChooseTheCategory();
  void detection_data();
  void detection();
  void overCapacityIsRefusedNotCut();
  void refusedRecordsSayWhy_data();
  void refusedRecordsSayWhy();
  void longForeignDescriptionMovesToNotes_data();
  void longForeignDescriptionMovesToNotes();
  void csvDates_data();
  void csvDates();
  void roundTripIsExact();
  void dryRunWritesNothing();
  void largeFile();
  void lockedLibraryIsLeftAlone();
  void fullDiskLeavesLibraryAsItWas();
  void killedImportIsAllOrNothing();
};

void StoreImportTest::fixtures_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("format");  // empty: detected
  QTest::addColumn<int>("imported");
  QTest::addColumn<int>("duplicates");
  QTest::addColumn<int>("pinsDropped");
  // The line numbers of the refused records, in the order the import reports them. The ones for
  // invalid.csv and invalid.cheat appear again with their reasons in refusedRecordsSayWhy_data, so
  // a change to those fixtures touches both tables.
  QTest::addColumn<QList<int>>("invalidLines");
  QTest::newRow("csv, every field") << "every_field.csv" << "" << 4 << 0 << 0 << QList<int>{};
  QTest::newRow("csv, spreadsheet") << "spreadsheet.csv" << "" << 4 << 0 << 0 << QList<int>{};
  // Line 2 of the library's own (see the test) and the file's repeat are skipped; the
  // library holds one pin already, so four of the file's seven fit.
  QTest::newRow("csv, duplicates and pins")
      << "duplicates_pins.csv" << "csv" << 8 << 2 << 3 << QList<int>{};
  QTest::newRow("csv, invalid records")
      << "invalid.csv" << "" << 2 << 0 << 0 << QList<int>{3, 4, 5, 6, 7, 8, 9, 11};
  QTest::newRow("csv, header only") << "header_only.csv" << "" << 0 << 0 << 0 << QList<int>{};
  // An empty file is a success with nothing imported, whether the format is detected or named, and
  // even when the named format does not go with the extension.
  QTest::newRow("empty file") << "empty.csv" << "" << 0 << 0 << 0 << QList<int>{};
  QTest::newRow("empty file, named") << "empty.csv" << "pet" << 0 << 0 << 0 << QList<int>{};
  QTest::newRow("pet") << "snippets.toml" << "" << 4 << 0 << 0 << QList<int>{};
  QTest::newRow("pet, invalid tables")
      << "invalid.toml" << "pet" << 2 << 0 << 0 << QList<int>{7, 11, 14, 18};
  QTest::newRow("navi") << "git.cheat" << "" << 4 << 0 << 0 << QList<int>{};
  QTest::newRow("navi, invalid cheats")
      << "invalid.cheat" << "navi" << 2 << 0 << 0 << QList<int>{3, 8};
}

// One pass for every fixture: import into a library that already has two rows, then hold the
// reported counts against the row's columns and against the table itself.
void StoreImportTest::fixtures() {
  QFETCH(QString, file);
  QFETCH(QString, format);
  QFETCH(int, imported);
  QFETCH(int, duplicates);
  QFETCH(int, pinsDropped);
  QFETCH(QList<int>, invalidLines);
  Library library;
  // These rows make the clash that duplicates_pins.csv needs: a command the file repeats and a pin
  // already taken. One pin here and four from the file fill the limit, and the remaining three are
  // counted in pinsDropped.
  library.Add("already there");
  library.Add("pinned elsewhere", 1);
  const int before = library.Scalar("SELECT COUNT(*) FROM commands");
  ImportOptions options;
  // Left unset, the format is worked out by the import, so the rows with an empty format test
  // detection as well.
  if (!format.isEmpty()) options.format = ImportFormatFromName(format);
  const ImportResult result = ImportFile(library.db, Fixture(file), options);
  // Refused records do not make an import fail: the rows with invalid lines must also get ok here,
  // with their good records stored.
  QVERIFY2(result.ok, qPrintable(result.error));
  QCOMPARE(result.imported, imported);
  QCOMPARE(result.duplicates, duplicates);
  QCOMPARE(result.pinsDropped, pinsDropped);
  QCOMPARE(Lines(result.invalidLines), invalidLines);
  // Checks the report against the table: duplicates and refused records must add no row. In the
  // row for duplicates and pins, 2 rows before and 8 imported give 10.
  QCOMPARE(library.Scalar("SELECT COUNT(*) FROM commands"), before + imported);
  QVERIFY(library.Scalar("SELECT COUNT(*) FROM commands WHERE favorite = 1") <= kPinLimit);
}

// Snippets are looked up by their exact command, so finding one already shows that its quotes,
// line feeds and non-ASCII characters came through; the other fields are then compared one by one.
void StoreImportTest::csvKeepsEveryField() {
  Library library;
  const ImportResult result = ImportFile(library.db, Fixture("every_field.csv"), {});
  QVERIFY2(result.ok, qPrintable(result.error));
  QCOMPARE(result.format, ImportFormat::Csv);
  const std::optional<Snippet> ls = FindSnippet(library.db, "ls -la");
  QVERIFY(ls);
  QCOMPARE(ls->description, QString("List all files"));
  QCOMPARE(ls->category, QString("Administration"));
  QCOMPARE(ls->modificationDate, QString("2024-03-01 10:20:30"));
  QCOMPARE(ls->notes, QString("Shows hidden ones"));
  QCOMPARE(ls->favorite, 1);
  const std::optional<Snippet> quoted = FindSnippet(library.db, "echo \"a,b\"");
  QVERIFY(quoted);
  QCOMPARE(quoted->notes, QString("first line\nsecond line"));
  QCOMPARE(quoted->favorite, 0);
  // A line feed inside the command itself, which must not end the record.
  QVERIFY(FindSnippet(library.db, "printf 'x'\nprintf 'y'"));
  const std::optional<Snippet> unicode = FindSnippet(library.db, "grep ü 🚀");
  QVERIFY(unicode);
  QCOMPARE(unicode->description, QString("Ünïcode 🚀"));
}

// Compares what the parser returns, without a library in between, so that ids and import times
// cannot blur the comparison.
void StoreImportTest::spreadsheetSavedCsvReadsTheSame() {
  const ParsedImport original = ParseQuorvilCsv(ReadAll(Fixture("every_field.csv")));
  const ParsedImport resaved = ParseQuorvilCsv(ReadAll(Fixture("spreadsheet.csv")));
  // Has to come before the loop, which uses one index for both lists; a mismatch returns from the
  // test here.
  QCOMPARE(resaved.records.size(), original.records.size());
  for (std::size_t i = 0; i < original.records.size(); ++i) {
    const Snippet& a = original.records[i].snippet;
    const Snippet& b = resaved.records[i].snippet;
    QCOMPARE(b.command, a.command);
    QCOMPARE(b.description, a.description);
    QCOMPARE(b.category, a.category);
    QCOMPARE(b.modificationDate, a.modificationDate);
    QCOMPARE(b.notes, a.notes);
    QCOMPARE(b.favorite, a.favorite);
    // The line numbers must agree too, so that an error report points to the same place in either
    // file.
    QCOMPARE(resaved.records[i].line, original.records[i].line);
  }
}

void StoreImportTest::petMapsFieldsAndTags() {
  Library library;
  ImportOptions options;
  // The import time is fixed because the stored date is compared below, and these snippets are
  // stamped with it. The clock is in UTC and is stored without a shift.
  options.now = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
  const ImportResult result = ImportFile(library.db, Fixture("snippets.toml"), options);
  QVERIFY2(result.ok, qPrintable(result.error));
  QCOMPARE(result.format, ImportFormat::Pet);
  const std::optional<Snippet> pods = FindSnippet(library.db, "kubectl get pods -A");
  QVERIFY(pods);
  QCOMPARE(pods->description, QString("Show pods"));
  // The fallback category is Administration, so this one came from a tag. That tag is used up, and
  // only k8s is left for the Tags line, which stands below the snippet's output.
  QCOMPARE(pods->category, QString("Networking"));
  QCOMPARE(pods->notes, QString("NAME READY\nTags: k8s"));
  QCOMPARE(pods->modificationDate, QString("2025-01-02 03:04:05"));
  QCOMPARE(pods->favorite, 0);
  const std::optional<Snippet> loop = FindSnippet(library.db, "for f in *.txt; do\n  wc -l \"$f\"\ndone");
  QVERIFY(loop);
  // No category goes by the name shell, so the snippet gets the fallback and the tag is kept in
  // the notes.
  QCOMPARE(loop->category, QString("Administration"));
  QCOMPARE(loop->notes, QString("Tags: shell"));
  const std::optional<Snippet> plain = FindSnippet(library.db, "echo hi");
  QVERIFY(plain);
  // With neither output nor leftover tags the notes stay empty, with no bare Tags line.
  QCOMPARE(plain->notes, QString());
  QCOMPARE(plain->category, QString("Administration"));
  const std::optional<Snippet> df = FindSnippet(library.db, "df -h");
  QVERIFY(df);
  QCOMPARE(df->category, QString("Analytics"));
  // The tag that chose Analytics was the only one, so the notes hold the output and nothing more.
  QCOMPARE(df->notes, QString("Filesystem Size"));
}

// toml++ nests a table for each part of a dotted key or table header, by recursion: 40,000
// parts in an 80 KB file ran the import out of stack. Such a file is refused before the
// parser sees it; dots inside strings and comments, and the nesting a pet file has, are not
// counted against it.
void StoreImportTest::petNestingIsBounded_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("kept");  // -1: refused as a whole
  // A good snippet comes first in most rows, so a refusal can only be due to the nesting, and a
  // file that is let through has one record to count.
  const QByteArray snippet = "[[snippets]]\ndescription = \"d\"\ncommand = \"ls\"\n";
  QTest::newRow("a key of 40,000 parts") << snippet + "a" + QByteArray(".a").repeated(40000) + " = 1\n" << -1;
  QTest::newRow("a table header of 40,000 parts")
      << snippet + "[a" + QByteArray(".a").repeated(40000) + "]\n" << -1;
  // Each key has ten parts, well under the limit, but 200 tables inside one another bring the
  // depth to about 2,000. The depth has to add up across inline tables; looking at one key at a
  // time would miss it.
  QTest::newRow("inline tables, each with a long key")
      << snippet + "x = " + QByteArray("{a.a.a.a.a.a.a.a.a.a = ").repeated(200) + "1" +
             QByteArray("}").repeated(200) + "\n"
      << -1;
  // The dots here stand between quoted parts, outside the quotes, so they nest like any others.
  QTest::newRow("quoted parts") << snippet + "\"a\"" + QByteArray(".\"a\"").repeated(40000) + " = 1\n" << -1;
  // One part and 59 more make 60, which leaves a little room under 64 for the table the key stands
  // in. The key means nothing to the import, and the snippet is kept.
  QTest::newRow("a key of 60 parts") << snippet + "a" + QByteArray(".a").repeated(59) + " = 1\n" << 1;
  // Each piece would break the limit if its dots were counted: 5,000 in a comment, 65 in a basic
  // string, 500 in a literal string, and a line in a multi-line command that looks just like a
  // table header of 1,001 parts.
  QTest::newRow("dots in strings and comments")
      << "# " + QByteArray(".").repeated(5000) + "\n[[snippets]]\ndescription = \"" +
             QByteArray(".").repeated(65) + "\"\ncommand = \"\"\"\n[a" +
             QByteArray(".a").repeated(1000) + "]\n\"\"\"\ntag = [\'" +
             QByteArray(".").repeated(500) + "\']\n"
      << 1;
}

void StoreImportTest::petNestingIsBounded() {
  QFETCH(QByteArray, text);
  QFETCH(int, kept);
  const ParsedImport parsed = ParsePetToml(text);
  // A refusal covers the whole file: the good snippet before the deep key must not be returned
  // either.
  if (kept < 0) {
    QCOMPARE(parsed.error, QString("This is not a pet snippet file: its keys or tables nest more "
                                   "than 64 deep."));
    QVERIFY(parsed.records.empty());
  } else {
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    QCOMPARE(int(parsed.records.size()), kept);
  }
}

void StoreImportTest::naviMapsCheats() {
  const ParsedImport parsed = ParseNaviCheat(ReadAll(Fixture("git.cheat")));
  QVERIFY(parsed.error.isEmpty());
  QCOMPARE(parsed.records.size(), std::size_t(4));
  const Snippet& branch = parsed.records[0].snippet;
  QCOMPARE(parsed.records[0].line, 4);
  QCOMPARE(branch.command, QString("git checkout <branch>"));
  QCOMPARE(branch.description, QString("Change branch"));
  // Not the fallback category, so a tag of the section chose it and was used up; git names no
  // category and goes to the notes.
  QCOMPARE(branch.category, QString("Development"));
  QCOMPARE(branch.notes, QString("Tags: git"));
  QVERIFY(branch.modificationDate.isEmpty());  // stamped when stored
  // A command continued with backslashes stays as written, with its backslashes, line feeds and
  // indentation.
  QCOMPARE(parsed.records[1].snippet.command,
           QString("git fetch origin && \\\n  git rebase origin/main && \\\n"
                   "  git push --force-with-lease"));
  QCOMPARE(parsed.records[1].snippet.description, QString("Rebase and push, long"));
  // Separate command lines under one description become one snippet, joined by line feeds.
  QCOMPARE(parsed.records[2].snippet.command, QString("git log --oneline\ngit status"));
  const Snippet& docker = parsed.records[3].snippet;
  QCOMPARE(docker.command, QString("docker container prune -f"));
  // Neither tag names a category, so the fallback is used and both tags are kept.
  QCOMPARE(docker.category, QString("Administration"));
  QCOMPARE(docker.notes, QString("Tags: docker, containers"));
}

// Another tool's placeholders as Quorvil reads them: navi's variables become a choices
// command, what has no place here goes into the notes and is counted, pet's defaults stay
// as they are, and names outside the grammar are rewritten and counted.
void StoreImportTest::placeholdersMapped_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("choices");  // "name=command;..." of the first record
  QTest::addColumn<QString>("notes");
  QTest::addColumn<int>("rewritten");
  QTest::addColumn<int>("keptInNotes");
  // The text before the three dashes becomes the choices command; the options after them have no
  // place in a snippet and go to the notes under the variable's name, counted once.
  QTest::newRow("navi: a variable below its cheat")
      << QByteArray("% k8s\n# pods\nkubectl -n <ns> get pods\n\n$ ns: kubectl get ns --- "
                    "--column 1 --header-lines 1\n")
      << "navi" << "kubectl -n <ns> get pods" << "ns=kubectl get ns"
      << "Tags: k8s\nnavi: $ ns: --- --column 1 --header-lines 1" << 0 << 1;
  // The variable may stand before the cheat that uses it. With no options there is nothing to keep
  // in the notes, so the count stays 0.
  QTest::newRow("navi: above it, no options")
      << QByteArray("% x\n$ f: ls\n# see\ncat <f>\n") << "navi" << "cat <f>" << "f=ls"
      << "Tags: x" << 0 << 0;
  // Variables belong to their section: v is defined under b, so the first record, from section a,
  // gets no choices although it uses the same name.
  QTest::newRow("navi: another section's variable is not taken")
      << QByteArray("% a\n# one\necho <v>\n% b\n$ v: seq 3\n# two\necho <v> 2\n") << "navi"
      << "echo <v>" << "" << "Tags: a" << 0 << 0;
  // The unused variable leaves no trace, in the choices or in the notes; the count of 1 is the @
  // line alone.
  QTest::newRow("navi: a variable no cheat uses, and an @ line")
      << QByteArray("% a\n@ common\n$ w: seq 3\n# one\necho <v>\n") << "navi" << "echo <v>"
      << "" << "Tags: a\nnavi: @ common" << 0 << 1;
  QTest::newRow("navi: a name with a space")
      << QByteArray("% a\n# one\nssh <my host>\n") << "navi" << "ssh <my_host>" << ""
      << "Tags: a" << 1 << 0;
  QTest::newRow("pet: a default and several, as they are")
      << QByteArray("[[snippets]]\ndescription = \"d\"\ncommand = \"ssh -p <port=22> "
                    "<env=|_dev_||_prod_|>\"\n")
      << "pet" << "ssh -p <port=22> <env=|_dev_||_prod_|>" << "" << "" << 0 << 0;
  // The run of two spaces becomes a single underscore. The two rewritten names are counted, while
  // the redirections and the here-document, which also begin with an angle bracket, are left
  // alone.
  QTest::newRow("pet: names rewritten, shell syntax left")
      << QByteArray("[[snippets]]\ndescription = \"d\"\ncommand = \"cp <source  file> "
                    "<target dir=/tmp> && sort <in.txt >out 2>&1 <<EOF\"\n")
      << "pet" << "cp <source_file> <target_dir=/tmp> && sort <in.txt >out 2>&1 <<EOF" << ""
      << "" << 2 << 0;
  // The name is cut from 70 characters to 64, and the cut counts as a rewrite.
  QTest::newRow("pet: a name too long is cut")
      << QByteArray("[[snippets]]\ndescription = \"d\"\ncommand = \"echo <" +
                    QByteArray(70, 'n') + ">\"\n")
      << "pet" << "echo <" + QString(64, u'n') + ">" << "" << "" << 1 << 0;
}

void StoreImportTest::placeholdersMapped() {
  QFETCH(QByteArray, text);
  QFETCH(QString, format);
  QFETCH(QString, command);
  QFETCH(QString, choices);
  QFETCH(QString, notes);
  // The format name is turned into a value without a check, so each row must use a name that
  // ImportFormatFromName knows.
  const ParsedImport parsed = ParseImport(text, *ImportFormatFromName(format));
  QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
  QVERIFY(!parsed.records.empty());
  // Only the first record is compared; what a row puts after it serves to show what must not
  // affect it.
  const ImportRecord& record = parsed.records.front();
  QCOMPARE(record.snippet.command, command);
  QStringList given;
  for (auto it = record.placeholderSettings.cbegin(); it != record.placeholderSettings.cend(); ++it) {
    given << it.key() + u'=' + it->choicesCommand;
    // A choices command comes from someone else's file, so parsing must not mark it as approved.
    QVERIFY(!it->CommandApproved());
  }
  QCOMPARE(given.join(u';'), choices);
  QCOMPARE(record.snippet.notes, notes);
  // QTEST compares with the column of that name in the current row, which is why these two columns
  // are not fetched above.
  QTEST(parsed.placeholderNamesRewritten, "rewritten");
  QTEST(parsed.keptInNotes, "keptInNotes");
}

// Imported, the choices command is in the library against its snippet, not approved; the
// report counts what was rewritten and what went into the notes.
void StoreImportTest::naviChoicesCommandIsStoredNotApproved() {
  Library library;
  const ImportResult result = ImportFile(library.db, Fixture("git.cheat"), ImportOptions());
  QVERIFY2(result.ok, qPrintable(result.error));
  const std::optional<qint64> id = SnippetIdOf(library.db, "git checkout <branch>");
  QVERIFY(id);
  // Settings are filed under the placeholder's name without the angle brackets.
  const PlaceholderSettings branch = SettingsFor(PlaceholderSettingsOf(library.db, *id), "branch");
  QCOMPARE(branch.choicesCommand, QString("git branch | awk '{print $NF}'"));
  QVERIFY(!branch.CommandApproved());
  // The fixture gives four snippets, but only the one with a choices command gets a settings row.
  QCOMPARE(library.Scalar("SELECT COUNT(*) FROM placeholder_settings"), 1);
  // The name with a space stands both in the command and on its variable line. Both must be
  // rewritten alike, or the choices would no longer belong to the placeholder.
  const ImportResult report = ImportContent(
      library.db, "% a\n# one\nssh <my host>\n$ my host: seq 3 --- --multi\n", "x.cheat", {});
  QVERIFY(ImportSummary(report).contains("Placeholder names rewritten (<my param> to <my_param>): 1\n"));
  QVERIFY(ImportSummary(report).contains("navi options and @ lines kept in the notes: 1\n"));
  const std::optional<qint64> ssh = SnippetIdOf(library.db, "ssh <my_host>");
  QVERIFY(ssh);
  // The settings are found under the rewritten name, and the command ends before the dashes;
  // --multi went to the notes.
  QCOMPARE(SettingsFor(PlaceholderSettingsOf(library.db, *ssh), "my_host").choicesCommand,
           QString("seq 3"));
}

void StoreImportTest::tagsChooseTheCategory_data() {
  QTest::addColumn<QStringList>("tags");
  QTest::addColumn<QString>("category");
  // The tags left over once the one that chose the category is taken out, in their old order.
  QTest::addColumn<QStringList>("rest");
  QTest::newRow("none") << QStringList{} << "Administration" << QStringList{};
  QTest::newRow("match, any case") << QStringList{"HACKING"} << "Hacking" << QStringList{};
  // The order of the tags decides, not that of the categories: other comes before networking. The
  // later match is not used up and stays in the rest.
  QTest::newRow("first match wins")
      << QStringList{"x", "other", "networking"} << "Other" << QStringList{"x", "networking"};
  QTest::newRow("no match") << QStringList{"docker", "k8s"} << "Administration"
                            << QStringList{"docker", "k8s"};
  // The forms tags shorten categories to.
  QTest::newRow("network") << QStringList{"network"} << "Networking" << QStringList{};
  QTest::newRow("admin") << QStringList{"x", "Admin"} << "Administration" << QStringList{"x"};
  QTest::newRow("dev") << QStringList{"dev"} << "Development" << QStringList{};
  // It does begin Development, but a form that short is not accepted.
  QTest::newRow("two letters are no form") << QStringList{"de"} << "Administration"
                                           << QStringList{"de"};
  // A tag must be a beginning of the category's name: network is one of Networking, networks is
  // not.
  QTest::newRow("longer than the name") << QStringList{"networks"} << "Administration"
                                        << QStringList{"networks"};
}

void StoreImportTest::tagsChooseTheCategory() {
  QFETCH(QStringList, tags);
  QFETCH(QString, category);
  QFETCH(QStringList, rest);
  QStringList left;
  QCOMPARE(CategoryForTags(tags, &left), category);
  QCOMPARE(left, rest);
}

void StoreImportTest::detection_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<QString>("format");  // empty: not recognised
  QTest::newRow("csv by header") << CsvHeader() << "x.txt" << "csv";
  // The byte order mark, the quotes around each name and the CRLF ending must not hide the header.
  QTest::newRow("csv with mark, quoted")
      << QByteArray("\xEF\xBB\xBF\"ID\",\"Command\",\"Description\",\"Category\","
                    "\"Modification Date\",\"Notes\",\"Favorited\"\r\n")
      << "x" << "csv";
  QTest::newRow("pet by table") << QByteArray("# mine\n\n[[snippets]]\ncommand = \"ls\"\n")
                                << "snippet" << "pet";
  // The content counts for more than the name: a tag line makes this navi in spite of the .toml
  // extension.
  QTest::newRow("navi by tags") << QByteArray("% git\n# d\nls\n") << "x.toml" << "navi";
  // In this row and the next the content gives no sign of its format, so the extension decides.
  QTest::newRow("navi by extension") << QByteArray("# d\nls\n") << "a.cheat" << "navi";
  QTest::newRow("toml by extension") << QByteArray("# only a comment\n") << "a.toml" << "pet";
  QTest::newRow("other csv") << QByteArray("a,b,c\n") << "a.txt" << "";
  // The extension alone is enough to pick CSV. Detection chooses a format and does not vouch for
  // the header.
  QTest::newRow("other csv, named .csv") << QByteArray("a,b,c\n") << "a.csv" << "csv";
}

void StoreImportTest::detection() {
  QFETCH(QByteArray, content);
  QFETCH(QString, fileName);
  QFETCH(QString, format);
  const std::optional<ImportFormat> found = DetectImportFormat(content, fileName);
  // An unrecognised file is compared as an empty string, the form the table uses for it.
  QCOMPARE(found ? ImportFormatName(*found) : QString(), format);
}

void StoreImportTest::overCapacityIsRefusedNotCut() {
  // Each field one over the editor's capacity, then exactly at it. A command has no limit in
  // the editor or `quorvil add`, so a long one exported imports again.
  const QString pair = QStringLiteral("🚀");  // two UTF-16 units
  QByteArray csv = CsvHeader();
  csv +=
      CsvRecord({.command = QString(4097, u'c'), .description = "d", .category = "Other", .id = 1});
  csv +=
      CsvRecord({.command = "c2", .description = QString(71, u'd'), .category = "Other", .id = 2});
  csv += CsvRecord({.command = "c3", .description = "d", .category = QString(51, u'k'), .id = 3});
  csv += CsvRecord({.command = "c4",
                    .description = "d",
                    .category = "Other",
                    .notes = QString(1025, u'n'),
                    .id = 4});
  // Length is counted in UTF-16 units: 35 emoji make 70 and the x makes 71, so this is refused
  // although it shows only 36 characters.
  csv += CsvRecord(
      {.command = "c5", .description = pair.repeated(35) + "x", .category = "Other", .id = 5});
  // Everything exactly at its limit, with the same 35 emoji filling the description to 70 units;
  // this record must be taken.
  csv += CsvRecord({.command = QString(4096, u'c'),
                    .description = pair.repeated(35),
                    .category = QString(50, u'k'),
                    .notes = QString(1024, u'n'),
                    .id = 6});
  Library library;
  const ImportResult result = ImportContent(library.db, csv, "x.csv", {});
  QVERIFY2(result.ok, qPrintable(result.error));
  QCOMPARE(Reasons(result.invalidLines),
            (QStringList{"3: the description is 71 characters long; a snippet can keep at most 70",
                         "4: the category is 51 characters long; a snippet can keep at most 50",
                         "5: the notes are 1025 characters long; a snippet can keep at most 1024",
                         "6: the description is 71 characters long; a snippet can keep at most 70"}));
  QCOMPARE(result.imported, 2);
  // The first row stored in an empty library gets id 1. Its length shows that the command was
  // neither refused nor cut.
  QCOMPARE(library.Scalar("SELECT length(command) FROM commands WHERE id = 1"), 4097);
  QCOMPARE(library.Scalar("SELECT length(notes) FROM commands WHERE length(command) = 4096"), 1024);
  QVERIFY(ImportSummary(result).endsWith(
      "Invalid records: 4\nline 3: the description is 71 characters long; a snippet can keep at "
      "most 70\nline 4: the category is 51 characters long; a snippet can keep at most 50\n"
      "line 5: the notes are 1025 characters long; a snippet can keep at most 1024\n"
      "line 6: the description is 71 characters long; a snippet can keep at most 70"));
  // The second argument limits how many refused records are listed: with 1 the summary shows the
  // first and counts the other 3.
  QVERIFY(ImportSummary(result, 1).endsWith(
      "most 70\n... and 3 more"));
}

// Every refused record is reported with its line and the reason, in each format.
void StoreImportTest::refusedRecordsSayWhy_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QStringList>("reasons");
  QTest::newRow("csv") << "invalid.csv"
                       << QStringList{"3: a quote stands inside a field",
                                      "4: it has 4 fields, not the export's 7",
                                      "5: it is not UTF-8 text",
                                      "6: it has no command",
                                      "7: the description is 71 characters long; a snippet can "
                                      "keep at most 70",
                                      "8: its Favorited field is neither Yes nor No",
                                      "9: a quote stands inside a field",
                                      "11: a quote stands inside a field"};
  QTest::newRow("navi") << "invalid.cheat"
                        << QStringList{"3: a description with no command under it",
                                       "8: it is not UTF-8 text"};
}

void StoreImportTest::refusedRecordsSayWhy() {
  QFETCH(QString, file);
  QFETCH(QStringList, reasons);
  Library library;
  // No format is named, so these files are also recognised without help, and the import succeeds
  // in spite of the refused records.
  const ImportResult result = ImportFile(library.db, Fixture(file), {});
  QVERIFY2(result.ok, qPrintable(result.error));
  QCOMPARE(Reasons(result.invalidLines), reasons);
}

// pet and navi allow descriptions of any length: one over the field's capacity is kept whole
// at the head of the notes, and the field keeps its start ending in an ellipsis.
void StoreImportTest::longForeignDescriptionMovesToNotes_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<QString>("notes");  // after the description
  const QString d = QString("word ").repeated(20).trimmed();  // 99 characters
  // The rest of the notes follows the moved description in a set order: a blank line, the output,
  // then the tags.
  QTest::newRow("pet, with output")
      << QByteArray("[[snippets]]\ndescription = \"" + d.toUtf8() +
                    "\"\ncommand = \"ls\"\noutput = \"out\"\ntag = [\"x\"]\n")
      << "a.toml" << "\n\nout\nTags: x";
  QTest::newRow("navi") << QByteArray("% y\n# " + d.toUtf8() + "\nls\n") << "a.cheat" << "\nTags: y";
}

void StoreImportTest::longForeignDescriptionMovesToNotes() {
  QFETCH(QByteArray, content);
  QFETCH(QString, fileName);
  QFETCH(QString, notes);
  // Must be the same text as in the data function, which builds the file contents from its own
  // copy.
  const QString d = QString("word ").repeated(20).trimmed();
  Library library;
  const ImportResult result = ImportContent(library.db, content, fileName, {});
  QVERIFY2(result.ok, qPrintable(result.error));
  QCOMPARE(result.imported, 1);
  QCOMPARE(result.descriptionsMoved, 1);
  QVERIFY(result.invalidLines.empty());
  const std::optional<Snippet> ls = FindSnippet(library.db, "ls");
  QVERIFY(ls);
  QCOMPARE(ls->description.size(), 70);
  // 69 characters and the ellipsis make 70, so the shortened description just fills the field.
  QCOMPARE(ls->description, d.left(69) + QChar(0x2026));
  // The notes begin with the full 99 characters, not with the part that was cut off, so they can
  // be read without the description.
  QCOMPARE(ls->notes, d + notes);
  QVERIFY(ImportSummary(result).contains("Long descriptions kept whole in the notes: 1\n"));
}

void StoreImportTest::csvDates_data() {
  QTest::addColumn<QString>("written");
  QTest::addColumn<QString>("stored");  // empty: stamped with the import time
  QTest::newRow("stored form") << "2024-05-06 07:08:09" << "2024-05-06 07:08:09";
  QTest::newRow("ISO") << "2024-05-06T07:08:09" << "2024-05-06 07:08:09";
  QTest::newRow("no seconds") << "2024-05-06 07:08" << "2024-05-06 07:08:00";
  QTest::newRow("date only") << "2024-05-06" << "2024-05-06 00:00:00";
  // 07:08:09 at two hours ahead of UTC is 05:08:09 in UTC, the form the library stores.
  QTest::newRow("offset, to UTC") << "2024-05-06T07:08:09+02:00" << "2024-05-06 05:08:09";
  // Valid in UTC though not in every local time zone (a daylight-saving gap in Europe).
  QTest::newRow("DST gap") << "2024-03-31 02:30:00" << "2024-03-31 02:30:00";
  // Day and month could be read either way round, so this spelling is not interpreted.
  QTest::newRow("local spelling") << "06/05/2024 07:08" << "";
  QTest::newRow("empty") << "" << "";
  // Five hours behind UTC, this moment falls on 1 January of the year 10000 in UTC, which no
  // longer fits the four-digit year of the stored form.
  QTest::newRow("past year 9999") << "9999-12-31T23:59:59-05:00" << "";
  // A far-future date would keep a snippet at the top of the list for good.
  QTest::newRow("far future") << "9999-12-31 00:00:00" << "";
  // Taken from the clock, so that the row lies in the future whenever the test runs.
  QTest::newRow("next week")
      << QDateTime::currentDateTimeUtc().addDays(7).toString("yyyy-MM-dd HH:mm:ss") << "";
  // Computed once, so that the written and the expected text cannot differ by a second.
  const QString hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600).toString("yyyy-MM-dd HH:mm:ss");
  QTest::newRow("an hour ago") << hourAgo << hourAgo;
}

void StoreImportTest::csvDates() {
  QFETCH(QString, written);
  QFETCH(QString, stored);
  const ParsedImport parsed =
      ParseQuorvilCsv(CsvHeader() + CsvRecord({.command = "ls",
                                               .description = "d",
                                               .category = "Other",
                                               .id = 1,
                                               .modificationDate = written}));
  // A date that cannot be used does not cost the record: it is still returned, with the date left
  // empty.
  QCOMPARE(parsed.records.size(), std::size_t(1));
  QCOMPARE(parsed.records[0].snippet.modificationDate, stored);
}

void StoreImportTest::roundTripIsExact() {
  Library source;
  struct Case {
    const char* command;
    const char* description;
    const char* category;
    const char* notes;
    int favorite;
  };
  // Each row has something CSV could damage: separators, quotes, line feeds, a lone carriage
  // return, CRLF, characters outside ASCII, leading spaces and empty fields. Three rows are
  // pinned, few enough that none loses its pin.
  const Case cases[] = {
      {"plain", "simple", "Administration", "", 0},
      {"awk -F, '{print $1}'", "comma, inside", "Development", "a,b", 1},
      {"echo \"quoted\" 'single'", "say \"hi\"", "Networking", "\"", 0},
      {"two\nlines", "notes below", "Hacking", "first\nsecond", 1},
      {"cr\rhere", "carriage", "Analytics", "windows\r\nline", 0},
      {"grüße ñ 日本語", "Ünïcödé", "Other", "naïve café", 0},
      {"echo 🚀🎉", "emoji 👍", "Other", "party 🎈\nnext", 1},
      {"  leading spaces kept", "", "", "", 0},
  };
  int i = 0;
  // Plain inserts fill the source library, so the first export does not depend on the import under
  // test.
  for (const Case& c : cases) {
    Snippet s;
    s.command = QString::fromUtf8(c.command);
    s.description = QString::fromUtf8(c.description);
    s.category = QString::fromUtf8(c.category);
    s.notes = QString::fromUtf8(c.notes);
    s.favorite = c.favorite;
    QVERIFY(InsertSnippet(source.db, s));
    // Distinct dates, and three alike, as a library gathered over time has.
    Execute(source.db, "UPDATE commands SET modification_date = ?1 WHERE command = ?2",
            {QString("2024-0%1-15 12:00:00").arg(std::min(++i, 6)), s.command});
  }
  const QByteArray first = source.Export();

  Library target;
  const ImportResult result = ImportContent(target.db, first, "export.csv", {});
  QVERIFY2(result.ok, qPrintable(result.error));
  QCOMPARE(result.imported, int(std::size(cases)));
  QVERIFY(result.invalidLines.empty());
  const QByteArray second = target.Export();
  // A comparison of bytes, so the order of the records counts as well, including that of the three
  // rows that share a date.
  QCOMPARE(WithoutIds(second), WithoutIds(first));
}

void StoreImportTest::dryRunWritesNothing() {
  Library library;
  library.Add("already there");
  // Closed before the bytes are read and opened again after, so the file is compared at rest, with
  // no connection holding it.
  Close(library.db);
  const QByteArray before = ReadAll(library.path);
  QVERIFY(OpenOrCreateLibrary(library.db, library.path));
  ImportOptions options;
  options.dryRun = true;
  const ImportResult dry = ImportFile(library.db, Fixture("duplicates_pins.csv"), options);
  QVERIFY2(dry.ok, qPrintable(dry.error));
  Close(library.db);
  QCOMPARE(ReadAll(library.path), before);
  // A journal left beside the library would mean that a write had begun.
  QVERIFY(!QFile::exists(library.path + "-journal"));
  QVERIFY(OpenOrCreateLibrary(library.db, library.path));
  // The same file goes into the same library, so the counts can agree only if the dry run stored
  // nothing; otherwise the records would now be duplicates.
  const ImportResult real = ImportFile(library.db, Fixture("duplicates_pins.csv"), {});
  QCOMPARE(dry.imported, real.imported);
  QCOMPARE(dry.duplicates, real.duplicates);
  QCOMPARE(dry.pinsDropped, real.pinsDropped);
  // Nothing was written, and the summary does not say it was.
  QVERIFY(ImportSummary(dry).startsWith(QString("Would import: %1\n").arg(real.imported)));
  QVERIFY(ImportSummary(real).startsWith(QString("Imported: %1\n").arg(real.imported)));
}

void StoreImportTest::largeFile() {
  // About 50 MB: 50,000 records of some 1,100 bytes.
  const QByteArray csv = GeneratedCsv(50000, 1000);
  // The notes alone make 50,000 times 1,000 bytes, so the other fields take the size past the
  // mark. This guards the test itself against a generator that shrinks.
  QVERIFY(csv.size() > 50'000'000);
  Library library;
  const ImportResult result = ImportContent(library.db, csv, "big.csv", {});
  QVERIFY2(result.ok, qPrintable(result.error));
  QCOMPARE(result.imported, 50000);
  QCOMPARE(library.Scalar("SELECT COUNT(*) FROM commands"), 50000);
  QCOMPARE(library.Scalar("SELECT COUNT(*) FROM commands WHERE favorite = 1"), 3);
}

void StoreImportTest::lockedLibraryIsLeftAlone() {
  Library library;
  library.Add("mine");
  Close(library.db);
  const QByteArray before = ReadAll(library.path);
  // A short wait, so the test does not sit out a longer timeout before the import gives up.
  library.db.busyTimeoutMs = 250;
  // Opened before the shell takes its lock, so that it is the import that runs into the lock and
  // not the opening.
  QVERIFY(OpenOrCreateLibrary(library.db, library.path));
  {
    // The block ends the shell, and with it the lock, before the library is closed and compared.
    ShellLock lock(library.path);
    QVERIFY(lock.ready());
    const ImportResult result = ImportFile(library.db, Fixture("every_field.csv"), {});
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains("in use by another program"), qPrintable(result.error));
    QCOMPARE(result.imported, 0);
  }
  Close(library.db);
  QCOMPARE(ReadAll(library.path), before);
}

void StoreImportTest::fullDiskLeavesLibraryAsItWas() {
  // A small file system of its own that the import fills halfway; where none can be
  // mounted (not root), SQLite's own page limit stands in for the end of the disk.
  QTemporaryDir mountPoint;
  const QByteArray target = QFile::encodeName(mountPoint.path());
  // Mounting needs privileges, so failure is expected on an ordinary account and only selects the
  // other way of filling up. The import below brings 2,000 times 300 bytes of notes, more than
  // 400k can hold.
  const bool mounted = ::mount("tmpfs", target.constData(), "tmpfs", 0, "size=400k,mode=0700") == 0;
  // Declared after the temporary folder, so it runs before the folder is removed, and it also runs
  // when a check returns early. The lazy unmount works even if something there is still open.
  const auto unmount = qScopeGuard([&] {
    if (mounted) ::umount2(target.constData(), MNT_DETACH);
  });
  const QString path = mountPoint.path() + "/.quorvil.db";
  QByteArray before;
  {
    // The library lives in a block of its own, so it is gone before the last comparison reads the
    // file.
    Library library(path);
    library.Add("mine", 1);
    Close(library.db);
    before = ReadAll(path);
    QVERIFY(OpenOrCreateLibrary(library.db, path));
    if (!mounted) {
      qInfo("no tmpfs: the page limit of the connection plays the full disk");
      const int pages = library.Scalar("PRAGMA page_count");
      // The limit belongs to the connection and not to the file, so it must be set after the
      // library is opened again. It is relative to the present size: the import gets 40 more pages
      // and no further.
      QVERIFY(Execute(library.db, QString("PRAGMA max_page_count = %1").arg(pages + 40)));
    }
    const ImportResult result = ImportContent(library.db, GeneratedCsv(2000, 300), "x.csv", {});
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains("disk is full"), qPrintable(result.error));
    // SQLite's extended codes keep the primary code in the low byte, so this holds for a plain
    // SQLITE_FULL and for a more detailed one.
    QCOMPARE(result.code & 0xff, SQLITE_FULL);
    // Asked over the connection that has just failed: it must still be usable, with the half-done
    // import rolled back.
    QCOMPARE(library.Text("PRAGMA integrity_check"), QString("ok"));
    QCOMPARE(library.Scalar("SELECT COUNT(*) FROM commands"), 1);
  }
  QCOMPARE(ReadAll(path), before);
}

void StoreImportTest::killedImportIsAllOrNothing() {
  Library library;
  library.Add("mine");
  Close(library.db);
  const QByteArray before = ReadAll(library.path);
  QTemporaryDir scratch;
  const QString file = scratch.filePath("big.csv");
  {
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Enough records to give the kill a chance to land in the middle of the import.
    out.write(GeneratedCsv(30000, 100));
  }
  // A copy of this program imports; it is killed once the import has begun writing, which
  // the journal file beside the library shows.
  QFileSystemWatcher watcher({QFileInfo(library.path).absolutePath()});
  // Lets the wait below react to a change in the library's folder instead of polling for the
  // journal.
  QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Both paths travel in one variable, the library first, divided by a line feed; main splits them
  // at the same character.
  environment.insert(kChildVariable, library.path + '\n' + file);
  child.setProcessEnvironment(environment);
  // Starts this same program without arguments; the variable alone turns it into the importer.
  child.start(QCoreApplication::applicationFilePath(), {});
  QVERIFY(child.waitForStarted());
  const QString journal = library.path + "-journal";
  while (!QFile::exists(journal) && child.state() == QProcess::Running) changed.wait(5000);
  ::kill(pid_t(child.processId()), SIGKILL);
  // The child must be gone before the library is opened here, or its locks could still be held.
  child.waitForFinished();

  // If the kill came mid-transaction, the journal is still there, and SQLite uses it to roll the
  // library back when this connection first reads.
  QVERIFY(OpenOrCreateLibrary(library.db, library.path));
  QCOMPARE(library.Text("PRAGMA integrity_check"), QString("ok"));
  const int rows = library.Scalar("SELECT COUNT(*) FROM commands");
  // Either the one row from before or that row and all 30,000 records. A number in between would
  // be a partly stored import.
  QVERIFY2(rows == 1 || rows == 30001, qPrintable(QString::number(rows)));
  if (rows != 1) qInfo("the import finished before the kill");
  Close(library.db);
  // The bytes can be compared only if the import was undone; a finished import has rightly changed
  // the file.
  if (rows == 1) QCOMPARE(ReadAll(library.path), before);
}

// One program in two roles. With the variable set it imports one file and exits: 0 for success, 1
// for a failed import, 2 for a library that cannot be opened. Without it the tests run. The check
// comes first, so the child never starts tests, or children, of its own.
int main(int argc, char** argv) {
  // The importing copy of the kill test.
  if (qEnvironmentVariableIsSet(kChildVariable)) {
    QCoreApplication application(argc, argv);
    // value() gives an empty string for a missing part, so a malformed variable does not read past
    // the end of the list.
    const QStringList paths = qEnvironmentVariable(kChildVariable).split('\n');
    SnippetDatabase db;
    if (!OpenOrCreateLibrary(db, paths.value(0))) return 2;
    return ImportFile(db, paths.value(1), {}).ok ? 0 : 1;
  }
  QCoreApplication application(argc, argv);
  StoreImportTest test;
  // The result is the number of failed tests, so the program exits with 0 only if all passed.
  return QTest::qExec(&test, argc, argv);
}

#include "test_store_import.moc"
