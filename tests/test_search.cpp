// Search: filling the Result list from the database, the match rule that narrows it while
// the user types, and the fixed capacities of its texts.
#include <QtTest>

#include "fakes/test_app.h"
#include "store/fixed_text.h"
#include "store/result_list.h"
#include "store/snippets.h"
#include "app/library.h"
#include "result_entry.h"

namespace {

// Defaults fill the columns a test does not care about, so each call names just what matters to
// it. QVERIFY returns from this helper alone: a failed insert marks the test as failed, but the
// calling test carries on with the row missing.
void Insert(TestApp& t, const QString& command, const QString& description = {},
            const QString& notes = {}, int favorite = 0, const QString& date = "2025-01-01 00:00:00",
            const QString& category = "Other") {
  QVERIFY(Execute(t.app.state.Database,
                  "INSERT INTO commands (command, description, category, notes, favorite, "
                  "modification_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                  {command, description, category, notes, favorite, date}));
}

// Keeps list order, so comparing the outcome checks which rows were selected and how they were
// sorted at once.
QStringList Commands(const ResultEntries& list) {
  QStringList commands;
  for (const ResultEntry& e : list) commands << e.command;
  return commands;
}

}  // namespace

// The six commands that runSearchSelectsByCommandInDisplayOrder inserts, sorted as the store must
// return them: favorites first, then by modification date, newest first. "pin new" (June 2024) and
// "pin old" (January 2024) lead although the other four are from 2025. A change to those inserts
// has to be repeated here.
const QStringList& AllInDisplayOrder() {
  static const QStringList all = {"pin new", "pin old", "echo O'Brien", "du -h 50%", "LS -LA", "ls_x"};
  return all;
}

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name plus
// _data, which supplies its rows. Renaming one of a pair without the other leaves QFETCH with no
// data to read.
class SearchTest : public QObject {
  Q_OBJECT
 private slots:
  void runSearchSelectsByCommandInDisplayOrder_data();
  void runSearchSelectsByCommandInDisplayOrder();
  void failedSearchKeepsTheList();
  void longTextsAreKeptWhole();
  void refreshGivesWhatAFreshSearchGives_data();
  void refreshGivesWhatAFreshSearchGives();
  void sameAsUtf8_data();
  void sameAsUtf8();
  void matchRule_data();
  void matchRule();
  void cutNeverSplitsASurrogatePair_data();
  void cutNeverSplitsASurrogatePair();
  void lowerCasingKeepsLength();
};

void SearchTest::runSearchSelectsByCommandInDisplayOrder_data() {
  QTest::addColumn<QString>("searchText");
  QTest::addColumn<QStringList>("expected");
  const QStringList all = AllInDisplayOrder();
  QTest::newRow("empty text selects all, pinned first, newest first") << "" << all;
  QTest::newRow("single quote") << "O'Brien" << QStringList{"echo O'Brien"};
  QTest::newRow("ASCII case ignored") << "ls" << QStringList{"LS -LA", "ls_x"};
  // The h matches in "-h", the % covers " 5" and the 0 ends the match, with the stored % left
  // over. The text therefore may match anywhere inside the command.
  QTest::newRow("% is a wildcard") << "h%0" << QStringList{"du -h 50%"};
  // The _ stands for the space in "LS -LA" and for the real underscore in "ls_x". matchRule_data
  // expects the opposite on screen, where both signs are literal.
  QTest::newRow("_ is a wildcard") << "ls_" << QStringList{"LS -LA", "ls_x"};
  // "ls_x" is stored with the description "a description", so a query that also looked there would
  // return it.
  QTest::newRow("only the command is searched") << "description" << QStringList{};
}

void SearchTest::runSearchSelectsByCommandInDisplayOrder() {
  const QStringList all = AllInDisplayOrder();
  QFETCH(QString, searchText);
  QFETCH(QStringList, expected);
  TestApp t;
  QVERIFY(t.Start());
  // "pin old" goes in third, so neither the insertion order nor its reverse equals the expected
  // order; just a real sort by favorite and date passes.
  Insert(t, "ls_x", "a description", {}, 0, "2025-01-01 10:00:00");
  Insert(t, "LS -LA", {}, {}, 0, "2025-01-02 10:00:00");
  Insert(t, "pin old", {}, {}, 1, "2024-01-01 10:00:00");
  Insert(t, "du -h 50%", {}, {}, 0, "2025-01-03 10:00:00");
  Insert(t, "echo O'Brien", {}, {}, 0, "2025-01-04 10:00:00");
  Insert(t, "pin new", {}, {}, 1, "2024-06-01 10:00:00");
  // The store's search selects by the text; the window's own search loads every snippet
  // and narrows on screen.
  const auto found = LoadSearchResults(t.app.state.Database, searchText, {}, 0);
  QVERIFY(found);
  QCOMPARE(Commands(*found), expected);
  // Even a text that selects nothing in the store, such as "description", must leave all six rows
  // in the list after RunSearch.
  t.app.state.SearchText = searchText;
  RunSearch(t.app);
  QCOMPARE(Commands(t.app.state.ResultList), all);
}

// Covers two ways for a search to fail: the table is gone while the connection is open, then the
// connection itself is closed. In both, the row loaded by the first search must stay in the list
// instead of giving way to an empty one.
void SearchTest::failedSearchKeepsTheList() {
  TestApp t;
  QVERIFY(t.Start());
  Insert(t, "ls");
  RunSearch(t.app);
  // Makes sure there is a loaded row to lose before anything is broken.
  QCOMPARE(t.app.state.ResultList.size(), size_t(1));
  QVERIFY(t.Sql("DROP TABLE commands"));
  RunSearch(t.app);
  QCOMPARE(Commands(t.app.state.ResultList), QStringList{"ls"});
  Close(t.app.state.Database);
  RunSearch(t.app);
  QCOMPARE(Commands(t.app.state.ResultList), QStringList{"ls"});
}

// Stores a row whose texts are far longer than a screen line and checks which of them come back
// whole and which are cut.
void SearchTest::longTextsAreKeptWhole() {
  TestApp t;
  QVERIFY(t.Start());
  const QString command = QString(5000, 'c');
  // 71 UTF-16 units in all. A cut at 70 would leave the first half of the emoji alone at the end,
  // so the comparison below would show it.
  const QString description = QString(69, 'd') + QString::fromUtf8("😀");  // pair at 69-70
  const QString notes = QString(1500, 'n');
  // 257 is 0x101, so keeping the low 8 bits gives 1. The category has 60 characters, ten more than
  // the list keeps.
  Insert(t, command, description, notes, 257, "2025-01-01 00:00:00", QString(60, 'k'));
  RunSearch(t.app);
  QCOMPARE(t.app.state.ResultList.size(), size_t(1));
  const ResultEntry& e = t.app.state.ResultList[0];
  // Copy, paste, edit and delete act on what the library holds, so the list keeps the texts
  // whole; only the category, which the editor picks from a fixed list, is cut.
  QCOMPARE(e.command, command);
  QCOMPARE(e.description, description);
  QCOMPARE(e.notes, notes);
  QCOMPARE(e.category, QString(50, 'k'));
  QCOMPARE(int(e.favorite), 1);  // low 8 bits
  // Asks the database itself for the length, so that a command shortened on its way into the table
  // is told apart from one shortened while loading.
  Statement row = Query(t.app.state.Database, "SELECT length(command) FROM commands");
  QVERIFY(row);
  QVERIFY(row.NextRow());
  QCOMPARE(row.ColumnInteger(0), 5000);
}

// A second search reuses the texts the list already holds where the stored bytes are the
// same: the list it leaves must equal what a search into an empty list gives, whatever
// changed in between, and the rows nothing touched must not be made again.
void SearchTest::refreshGivesWhatAFreshSearchGives_data() {
  QTest::addColumn<QString>("change");  // SQL run between the two searches
  QTest::addColumn<int>("unchangedRows");  // rows whose texts must be shared
  QTest::newRow("nothing") << "" << 6;
  QTest::newRow("description edited") << "UPDATE commands SET description = 'new' WHERE id = 3" << 5;
  QTest::newRow("notes edited") << "UPDATE commands SET notes = 'n2' WHERE id = 4" << 5;
  // Row 2 held é. Both letters take two bytes in UTF-8 and one unit in a QString, so comparing
  // lengths alone would wrongly keep the old text.
  QTest::newRow("non-ASCII, same length") << "UPDATE commands SET description = 'è' WHERE id = 2" << 5;
  // Rows 2 and 1 move up one place and must still be recognised, so reuse cannot depend on equal
  // positions.
  QTest::newRow("row deleted") << "DELETE FROM commands WHERE id = 3" << 5;
  // Rows 6, 5, 2 and 1 remain, but the count is two: 6 and 5 keep their places, while 2 and 1 move
  // up by two. The count is compared exactly, so reusing more rows would fail this case as well.
  QTest::newRow("two rows deleted") << "DELETE FROM commands WHERE id IN (3, 4)" << 2;
  // Seven rows result. The six old ones each move down one place and keep their texts; the new one
  // has nothing to share.
  QTest::newRow("row added on top")
      << "INSERT INTO commands (command, description, category, notes, favorite, "
         "modification_date) VALUES ('new', '', 'Other', '', 0, '2030-01-01')"
      << 6;
  // The order becomes 5, 6, 4, 3, 2, 1. Row 5 has a new command and counts as changed, while row 6
  // moves down one place and is still reused.
  QTest::newRow("command edited, moved to the top")
      << "UPDATE commands SET command = 'ls -l', modification_date = '2030-01-01' WHERE id = 5" << 5;
  // C3 is the first byte of the é (C3 A9) that row 2 held, now without its second byte. A
  // comparison that stopped at the end of the stored bytes could take the two for equal.
  QTest::newRow("invalid UTF-8 stored")
      << "UPDATE commands SET description = CAST(X'C3' AS TEXT) WHERE id = 2" << 5;
  // The bytes are a mark followed by A. The refreshed text must treat the mark just as a fresh
  // load does.
  QTest::newRow("byte order mark stored")
      << "UPDATE commands SET notes = CAST(X'EFBBBF41' AS TEXT) WHERE id = 6" << 5;
}

void SearchTest::refreshGivesWhatAFreshSearchGives() {
  QFETCH(QString, change);
  QFETCH(int, unchangedRows);
  TestApp t;
  QVERIFY(t.Start());
  // Ids 1..6, shown newest first: 6, 5, 4, 3, 2, 1.
  for (int i = 1; i <= 6; ++i)
    Insert(t, QStringLiteral("cmd %1 ").arg(i) + QString(i * 7, QChar(u'x')),
           i == 2 ? QStringLiteral("é") : QStringLiteral("describe %1").arg(i),
           i % 2 ? QString() : QStringLiteral("notes ✅ %1").arg(i), 0,
           QStringLiteral("2025-01-0%1 00:00:00").arg(i));
  RunSearch(t.app);
  // Copied strings share their storage with the originals, so this copy keeps the first search's
  // texts alive and lets isSharedWith recognise them later.
  const ResultEntries before = t.app.state.ResultList;
  if (!change.isEmpty()) QVERIFY(t.Sql(change));
  RunSearch(t.app);
  const ResultEntries refreshed = t.app.state.ResultList;
  // With the list emptied there is nothing to reuse, so the next search builds each text from the
  // database and serves as the reference.
  t.app.state.ResultList.Clear();
  RunSearch(t.app);
  const ResultEntries& fresh = t.app.state.ResultList;

  // Must come before the loop, which indexes the refreshed list by the size of the fresh one.
  QCOMPARE(refreshed.size(), fresh.size());
  int shared = 0;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    QCOMPARE(refreshed[i].command, fresh[i].command);
    QCOMPARE(refreshed[i].description, fresh[i].description);
    QCOMPARE(refreshed[i].notes, fresh[i].notes);
    QCOMPARE(refreshed[i].category, fresh[i].category);
    QCOMPARE(refreshed[i].id, fresh[i].id);
    QCOMPARE(refreshed[i].favorite, fresh[i].favorite);
    // Empty texts hold no storage to share.
    const auto sharedText = [](const QString& a, const QString& b) {
      return (a.isEmpty() && b.isEmpty()) || a.isSharedWith(b);
    };
    // Looks through all earlier rows rather than the one at the same index, because the changes
    // shift rows. A row counts when its command, description and notes are all shared with one and
    // the same earlier row.
    const bool reused = std::any_of(before.begin(), before.end(), [&](const ResultEntry& e) {
      return sharedText(refreshed[i].command, e.command) &&
             sharedText(refreshed[i].description, e.description) &&
             sharedText(refreshed[i].notes, e.notes);
    });
    shared += reused;
  }
  QCOMPARE(shared, unchangedRows);
}

void SearchTest::sameAsUtf8_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("utf8");
  QTest::addColumn<bool>("same");
  const QString rocket = QString::fromUtf8("🚀");
  const QString longAscii = QString(40, QChar(u'a')) + "b";
  QTest::newRow("empty") << "" << QByteArray() << true;
  QTest::newRow("ASCII") << "ls -la" << QByteArray("ls -la") << true;
  QTest::newRow("ASCII, one letter differs") << "ls -la" << QByteArray("ls -lb") << false;
  QTest::newRow("long ASCII, last differs") << longAscii << (QString(41, QChar(u'a'))).toUtf8() << false;
  QTest::newRow("long ASCII") << longAscii << longAscii.toUtf8() << true;
  // 41 units with the é at index 20, so ASCII runs of 20 lie on both sides of it. The two rows
  // after the equal one change index 40, the last b, and index 19, the last a before the é.
  const QString mixed = QString(20, QChar(u'a')) + QString::fromUtf8("é") + QString(20, QChar(u'b'));
  QTest::newRow("long, mixed") << mixed << mixed.toUtf8() << true;
  QTest::newRow("long, mixed, last differs")
      << mixed << (QString(mixed).replace(40, 1, QChar(u'c'))).toUtf8() << false;
  QTest::newRow("long, mixed, before the é differs")
      << mixed << (QString(mixed).replace(19, 1, QChar(u'c'))).toUtf8() << false;
  QTest::newRow("text is a prefix") << "ls" << QByteArray("ls -la") << false;
  QTest::newRow("bytes are a prefix") << "ls -la" << QByteArray("ls") << false;
  // The literal is split before the e because e is a hex digit and would otherwise be read as part
  // of the \x9f escape.
  QTest::newRow("two-byte") << "größe" << QByteArray("gr\xc3\xb6\xc3\x9f" "e") << true;
  QTest::newRow("three-byte") << "ログ" << QByteArray("\xe3\x83\xad\xe3\x82\xb0") << true;
  QTest::newRow("four-byte, a pair") << rocket << QByteArray("\xf0\x9f\x9a\x80") << true;
  // The text is the two characters U+00C3 and U+00B6, while the bytes decode to the single ö.
  // Comparing units with bytes one by one would call them equal.
  QTest::newRow("Latin-1 read as units") << QString::fromLatin1("\xc3\xb6") << QByteArray("\xc3\xb6") << false;
  QTest::newRow("cut sequence") << "a" << QByteArray("a\xc3") << false;
  // C0 AF spells the slash in two bytes where one is enough. UTF-8 forbids such forms, so it must
  // not equal "/".
  QTest::newRow("overlong slash") << "/" << QByteArray("\xc0\xaf") << false;
  QTest::newRow("encoded surrogate") << QString(QChar(0xD800)) << QByteArray("\xed\xa0\x80") << false;
  // The bytes would stand for U+110000, one past the last code point. The empty text shows that
  // they may not simply be skipped.
  QTest::newRow("past U+10FFFF") << "" << QByteArray("\xf4\x90\x80\x80") << false;
  QTest::newRow("byte order mark dropped") << "A" << QByteArray("\xef\xbb\xbf" "A") << true;
  // Just the first mark is dropped; one that follows it is ordinary text and stays as U+FEFF.
  QTest::newRow("second mark kept") << QString(QChar(0xFEFF)) << QByteArray("\xef\xbb\xbf\xef\xbb\xbf") << true;
}

void SearchTest::sameAsUtf8() {
  QFETCH(QString, text);
  QFETCH(QByteArray, utf8);
  QFETCH(bool, same);
  QCOMPARE(SameAsUtf8(text, utf8), same);
  // Checked in one direction: where the answer is yes, decoding must give the very same text,
  // since the list keeps its old string in place of a decoded one.
  if (same) QCOMPARE(QString::fromUtf8(utf8), text);  // the rule it stands in for
}

void SearchTest::matchRule_data() {
  QTest::addColumn<QString>("searchText");
  QTest::addColumn<QString>("categoryFilter");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("description");
  QTest::addColumn<QString>("notes");
  QTest::addColumn<QString>("category");
  QTest::addColumn<bool>("matches");
  QTest::newRow("empty text, All") << "" << "All" << "ls" << "" << "" << "Other" << true;
  QTest::newRow("in command") << "ls" << "all" << "ls -la" << "" << "" << "Other" << true;
  QTest::newRow("in description") << "files" << "all" << "ls" << "List files" << "" << "" << true;
  QTest::newRow("in notes") << "careful" << "all" << "rm" << "" << "Be careful" << "" << true;
  QTest::newRow("nowhere") << "xyz" << "all" << "ls" << "list" << "n" << "" << false;
  QTest::newRow("upper-case text") << "LS" << "all" << "ls" << "" << "" << "" << true;
  // Read as a wildcard, the % would let "50%" match "du 500".
  QTest::newRow("% is literal") << "50%" << "all" << "du 500" << "" << "" << "" << false;
  QTest::newRow("% present") << "50%" << "all" << "df 50%" << "" << "" << "" << true;
  QTest::newRow("_ is literal") << "a_b" << "all" << "axb" << "" << "" << "" << false;
  QTest::newRow("spaces trimmed from text") << "  ls  " << "all" << "ls" << "" << "" << "" << true;
  QTest::newRow("non-ASCII lower-cased") << "ÉTÉ" << "all" << "echo été" << "" << "" << "" << true;
  QTest::newRow("category ignores case") << "" << "networking" << "ping" << "" << "" << "Networking" << true;
  QTest::newRow("other category") << "" << "Networking" << "ping" << "" << "" << "Hacking" << false;
  // The filter is trimmed but the stored category is not, so the leading space makes them differ.
  QTest::newRow("stored category is not trimmed") << "" << "Networking" << "ping" << "" << "" << " Networking" << false;
  QTest::newRow("outside vocabulary under All") << "" << "All" << "ping" << "" << "" << "Misc" << true;
  QTest::newRow("filter trimmed") << "" << " Hacking " << "nmap" << "" << "" << "hacking" << true;
  // An empty filter is not the same as All: it lets no entry through, even with an empty search
  // text.
  QTest::newRow("empty filter before any window") << "" << "" << "ls" << "" << "" << "Other" << false;
}

void SearchTest::matchRule() {
  QFETCH(QString, searchText);
  QFETCH(QString, categoryFilter);
  QFETCH(QString, command);
  QFETCH(QString, description);
  QFETCH(QString, notes);
  QFETCH(QString, category);
  QFETCH(bool, matches);
  // Entry takes the category before the notes, the reverse of the column order above. All are
  // strings, so swapped arguments would still compile.
  const ResultEntry e = Entry(command, description, category, notes);
  QCOMPARE(Matches(e, MakeMatchFilter(searchText, categoryFilter)), matches);
}

void SearchTest::cutNeverSplitsASurrogatePair_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("capacity");
  QTest::addColumn<QString>("expected");
  const QString smile = QString::fromUtf8("😀");
  QTest::newRow("short text untouched") << "abc" << 5 << "abc";
  QTest::newRow("plain cut") << "abcdef" << 4 << "abcd";
  // The emoji fills units 2 and 3. A cut at 3 would keep its first half alone, so the result is
  // two units, one fewer than the capacity allows.
  QTest::newRow("cut inside a pair drops the pair") << "ab" + smile << 3 << "ab";
  QTest::newRow("cut after a pair keeps it") << "ab" + smile + "c" << 4 << "ab" + smile;
  QTest::newRow("capacity zero") << "a" << 0 << "";
}

void SearchTest::cutNeverSplitsASurrogatePair() {
  QFETCH(QString, text);
  QFETCH(int, capacity);
  QFETCH(QString, expected);
  QCOMPARE(CutToCapacity(text, capacity), expected);
}

// Lowering must work on whole code points: neither half of the 𐐀 pair has a lower case of its own,
// so going unit by unit would leave it unchanged. With equal lengths, an index in the lowered text
// is also valid in the original.
void SearchTest::lowerCasingKeepsLength() {
  const QString text = QString::fromUtf8("ÀBC Ω ẞ 𐐀Z");  // 𐐀 (Deseret) lowers to 𐐨, a pair too
  const QString lower = LowerEachCharacter(text);
  QCOMPARE(lower.size(), text.size());
  QCOMPARE(lower, QString::fromUtf8("àbc ω ß 𐐨z"));
}

QTEST_MAIN(SearchTest)
#include "test_search.moc"
