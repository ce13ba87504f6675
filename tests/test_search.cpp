// Search: filling the Result list from the database, the match rule that narrows it while
// the user types, and the fixed capacities of its texts.
#include <QtTest>

#include "fakes/test_app.h"
#include "platform/fixed_text.h"
#include "store/result_list.h"
#include "store/search.h"

namespace {

void Insert(TestApp& t, const QString& command, const QString& description = {},
            const QString& notes = {}, int favorite = 0, const QString& date = "2025-01-01 00:00:00",
            const QString& category = "Other") {
  QVERIFY(Execute(t.app.state.Database,
                  "INSERT INTO commands (command, description, category, notes, favorite, "
                  "modification_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                  {command, description, category, notes, favorite, date}));
}

QStringList Commands(const ResultEntries& list) {
  QStringList commands;
  for (const ResultEntry& e : list) commands << e.command;
  return commands;
}

ResultEntry Entry(const QString& command, const QString& description, const QString& notes,
                  const QString& category) {
  ResultEntry e;
  SetEntryTexts(e, command, description, category, notes);
  return e;
}

}  // namespace

class SearchTest : public QObject {
  Q_OBJECT
 private slots:
  void runSearchSelectsByCommandInDisplayOrder_data();
  void runSearchSelectsByCommandInDisplayOrder();
  void failedSearchKeepsTheList();
  void longTextsAreCutInMemoryOnly();
  void matchRule_data();
  void matchRule();
  void cutNeverSplitsASurrogatePair_data();
  void cutNeverSplitsASurrogatePair();
  void lowerCasingKeepsLength();
};

void SearchTest::runSearchSelectsByCommandInDisplayOrder_data() {
  QTest::addColumn<QString>("searchText");
  QTest::addColumn<QStringList>("expected");
  const QStringList all = {"pin new", "pin old", "echo O'Brien", "du -h 50%", "LS -LA", "ls_x"};
  QTest::newRow("empty text selects all, pinned first, newest first") << "" << all;
  QTest::newRow("single quote") << "O'Brien" << QStringList{"echo O'Brien"};
  QTest::newRow("ASCII case ignored") << "ls" << QStringList{"LS -LA", "ls_x"};
  QTest::newRow("% is a wildcard") << "h%0" << QStringList{"du -h 50%"};
  QTest::newRow("_ is a wildcard") << "ls_" << QStringList{"LS -LA", "ls_x"};
  QTest::newRow("only the command is searched") << "description" << QStringList{};
}

void SearchTest::runSearchSelectsByCommandInDisplayOrder() {
  QFETCH(QString, searchText);
  QFETCH(QStringList, expected);
  TestApp t;
  QVERIFY(t.Start());
  Insert(t, "ls_x", "a description", {}, 0, "2025-01-01 10:00:00");
  Insert(t, "LS -LA", {}, {}, 0, "2025-01-02 10:00:00");
  Insert(t, "pin old", {}, {}, 1, "2024-01-01 10:00:00");
  Insert(t, "du -h 50%", {}, {}, 0, "2025-01-03 10:00:00");
  Insert(t, "echo O'Brien", {}, {}, 0, "2025-01-04 10:00:00");
  Insert(t, "pin new", {}, {}, 1, "2024-06-01 10:00:00");
  t.app.state.SearchText = searchText;
  RunSearch(t.app);
  QCOMPARE(Commands(t.app.state.ResultList), expected);
}

void SearchTest::failedSearchKeepsTheList() {
  TestApp t;
  QVERIFY(t.Start());
  Insert(t, "ls");
  RunSearch(t.app);
  QCOMPARE(t.app.state.ResultList.size(), size_t(1));
  QVERIFY(t.Sql("DROP TABLE commands"));
  RunSearch(t.app);
  QCOMPARE(Commands(t.app.state.ResultList), QStringList{"ls"});
  Close(t.app.state.Database);
  RunSearch(t.app);
  QCOMPARE(Commands(t.app.state.ResultList), QStringList{"ls"});
}

void SearchTest::longTextsAreCutInMemoryOnly() {
  TestApp t;
  QVERIFY(t.Start());
  const QString command = QString(5000, 'c');
  const QString description = QString(69, 'd') + QString::fromUtf8("😀");  // pair at 69-70
  const QString notes = QString(1500, 'n');
  Insert(t, command, description, notes, 257, "2025-01-01 00:00:00", QString(60, 'k'));
  RunSearch(t.app);
  QCOMPARE(t.app.state.ResultList.size(), size_t(1));
  const ResultEntry& e = t.app.state.ResultList[0];
  QCOMPARE(e.command, QString(4096, 'c'));
  QCOMPARE(e.description, QString(69, 'd'));  // the cut falls before the emoji, never inside
  QCOMPARE(e.notes, QString(1024, 'n'));
  QCOMPARE(e.category, QString(50, 'k'));
  QCOMPARE(int(e.favorite), 1);  // low 8 bits
  QVERIFY(Query(t.app.state.Database, "SELECT length(command) FROM commands"));
  QVERIFY(NextRow(t.app.state.Database));
  QCOMPARE(ColumnInteger(t.app.state.Database, 0), 5000);
  FinishQuery(t.app.state.Database);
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
  QTest::newRow("% is literal") << "50%" << "all" << "du 500" << "" << "" << "" << false;
  QTest::newRow("% present") << "50%" << "all" << "df 50%" << "" << "" << "" << true;
  QTest::newRow("_ is literal") << "a_b" << "all" << "axb" << "" << "" << "" << false;
  QTest::newRow("spaces trimmed from text") << "  ls  " << "all" << "ls" << "" << "" << "" << true;
  QTest::newRow("non-ASCII lower-cased") << "ÉTÉ" << "all" << "echo été" << "" << "" << "" << true;
  QTest::newRow("category ignores case") << "" << "networking" << "ping" << "" << "" << "Networking" << true;
  QTest::newRow("other category") << "" << "Networking" << "ping" << "" << "" << "Hacking" << false;
  QTest::newRow("stored category is not trimmed") << "" << "Networking" << "ping" << "" << "" << " Networking" << false;
  QTest::newRow("outside vocabulary under All") << "" << "All" << "ping" << "" << "" << "Misc" << true;
  QTest::newRow("filter trimmed") << "" << " Hacking " << "nmap" << "" << "" << "hacking" << true;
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
  const ResultEntry e = Entry(command, description, notes, category);
  QCOMPARE(Matches(e, MakeMatchFilter(searchText, categoryFilter)), matches);
}

void SearchTest::cutNeverSplitsASurrogatePair_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("capacity");
  QTest::addColumn<QString>("expected");
  const QString smile = QString::fromUtf8("😀");
  QTest::newRow("short text untouched") << "abc" << 5 << "abc";
  QTest::newRow("plain cut") << "abcdef" << 4 << "abcd";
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

void SearchTest::lowerCasingKeepsLength() {
  const QString text = QString::fromUtf8("ÀBC Ω ẞ 𐐀Z");  // 𐐀 (Deseret) lowers to 𐐨, a pair too
  const QString lower = LowerEachCharacter(text);
  QCOMPARE(lower.size(), text.size());
  QCOMPARE(lower, QString::fromUtf8("àbc ω ß 𐐨z"));
}

QTEST_MAIN(SearchTest)
#include "test_search.moc"
