// The orders besides the window's own: usage kept as a decaying score whose key never needs
// recomputing, best matches first with several words, and scattered (fuzzy) matches scored
// as fzf scores them, always below the others.
#include <QRandomGenerator>
#include <QtTest>
#include <cmath>

#include "store/fuzzy.h"
#include "store/placeholder_store.h"
#include "store/ranking.h"
#include "store/snippets.h"
#include "store/usage.h"
#include "store_library.h"

namespace {

// In seconds, like the times RecordUse and RankAfterUse are given.
constexpr qint64 kDay = 24 * 60 * 60;
constexpr qint64 kStart = 1'750'000'000;  // a day in 2025; every time below counts from it

// One use: the snippet (by its command) and the day it was used on.
struct Use {
  QString command;
  // Counted from kStart; fractions are allowed and are cut to whole seconds when the use is
  // recorded.
  double day;
};

}  // namespace
// Needed for a test column of QList<Use>. It has to stand at global scope, which is why the
// unnamed namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(Use)
namespace {

// A library entry given as "command|description|flags": p = pinned, uN = used N times
// (one use each of the N days before the check, so more uses rank higher).
ResultEntries MakeList(const QStringList& rows) {
  ResultEntries list;
  for (const QString& row : rows) {
    // value() gives an empty text for a part that is not there, so "ls" and "ls|" both work. In
    // "c||u3" the description is empty and the flags come third.
    const QStringList parts = row.split(u'|');
    ResultEntry entry;
    SetEntryTexts(entry, parts.value(0), parts.value(1), QStringLiteral("Other"), QString());
    const QString flags = parts.value(2);
    entry.favorite = flags.contains(u'p') ? 1 : 0;
    // All that follows the u has to be the number, so p goes before it: "pu2" works, while "u2p"
    // would read as no uses.
    const qsizetype used = flags.indexOf(u'u');
    if (used >= 0) {
      std::optional<double> rank;
      const int uses = flags.mid(used + 1).toInt();
      // Each use gets the key that the one before it gave, the first an empty one. u3 means uses
      // on the days 0, 1 and 2 from kStart, so it outranks u1 both by number and by its last use
      // being later.
      for (int k = 0; k < uses; ++k) rank = RankAfterUse(rank, kStart + k * kDay);
      entry.usage = rank.value_or(0);
    }
    list.Append(std::move(entry));
  }
  return list;
}

ResultEntry Entry(const QString& command, const QString& description, const QString& category,
                  const QString& notes) {
  ResultEntry entry;
  SetEntryTexts(entry, command, description, category, notes);
  return entry;
}

// A seeded library of commands made of pieces that put a search's letters next to each
// other, a few apart, more than a gap's cost apart, in other cases and scripts, with some
// entries pinned or used.
ResultEntries GeneratedList(int count) {
  static const QStringList pieces = {
      "git", "log", "--oneline", "gitk", "glog", "g", "l", "o", "t", "i", "GitLog", "git-log",
      "/var/log/syslog", "docker", "ps", "dockps", "d.o.c.k", "rsync", "-avz", "src/", "dst/",
      "grüße", "GRÜSSE", "läuft", "ťest", "åbc", "🚀", "x", "abcdefghijklmnopqrstuvwxyz",
      "camelCaseWord", "snake_case_word", "a1b2c3", ";", "|", ":", "systemctl", "journalctl"};
  // A fixed seed gives the same list run after run, so a failing row can be looked at again.
  // Adding a piece or one more random call changes all entries that follow.
  QRandomGenerator random(20261218u);
  ResultEntries list;
  for (int i = 0; i < count; ++i) {
    QString command;
    // One to nine words, since bounded(9) stops at 8.
    const int words = 1 + int(random.bounded(9));
    for (int w = 0; w < words; ++w) {
      // One joint in eight is a line break with an indent, so that commands of several lines are
      // searched too.
      if (w) command += random.bounded(8) == 0 ? QStringLiteral("\n  ") : QStringLiteral(" ");
      command += pieces[random.bounded(pieces.size())];
    }
    // Counting from entry 0, every third one is in Networking and every fourth has notes. The
    // search then has to tell fields and categories apart.
    ResultEntry entry = Entry(command, pieces[random.bounded(pieces.size())],
                              i % 3 ? QStringLiteral("Other") : QStringLiteral("Networking"),
                              i % 4 ? QString() : pieces[random.bounded(pieces.size())]);
    // About one in forty, so that pinned entries stay rare in a long list.
    entry.favorite = random.bounded(40) == 0 ? 1 : 0;
    if (random.bounded(5) == 0) entry.usage = 1 + random.bounded(4);  // ties on purpose
    list.Append(std::move(entry));
  }
  return list;
}

// Turns indices into commands, so that a failure can be read. Two entries with the same command
// look alike here, which is why tests that must tell them apart compare the sorted indices as
// well.
QStringList Commands(const ResultEntries& list, const std::vector<std::int32_t>& order) {
  QStringList commands;
  for (const std::int32_t i : order) commands << list[std::size_t(i)].command;
  return commands;
}

}  // namespace

// Many of these tests set a short way (a first page, a narrower scan, remembered or bounded fuzzy
// scores) against the full ordering of the same list. An entry's index is its place in the
// window's order, so a lower index means a newer entry and settles what is otherwise equal.
class RankingTest : public QObject {
  Q_OBJECT

 private slots:
  // Uses at given times, then the order read at later times from the stored keys alone,
  // never recomputed, against the decayed scores worked out at that moment.
  void UsageOrderHoldsAtLaterTimes_data() {
    QTest::addColumn<QList<Use>>("uses");
    // The expected scores are worked out for this day. The stored keys are not told of it, so the
    // order read from them has to be right for any later day.
    QTest::addColumn<double>("checkDay");
    QTest::addColumn<QStringList>("expected");
    // All six uses are from day 0, so the decay is the same factor for each, and the counts 1, 2
    // and 3 decide.
    QTest::newRow("more uses on the same day rank higher")
        << QList<Use>{{"a", 0}, {"b", 0}, {"b", 0}, {"c", 0}, {"c", 0}, {"c", 0}} << 1.0
        << QStringList{"c", "b", "a"};
    // Three uses 28 days ago are worth 3/4 today; one use today is worth 1.
    QTest::newRow("one fresh use beats three two half-lives old")
        << QList<Use>{{"old", 0}, {"old", 0}, {"old", 0}, {"new", 28}} << 28.0
        << QStringList{"new", "old"};
    // Five uses two half-lives ago are worth 5/4 against 1: still ahead, and the order is
    // the same a year later, when both are nearly nothing.
    QTest::newRow("five two half-lives old beat one fresh, a year on too")
        << QList<Use>{{"old", 0}, {"old", 0}, {"old", 0}, {"old", 0}, {"old", 0}, {"new", 28}}
        << 400.0 << QStringList{"old", "new"};
    // With a half-life of 14 days, six uses 71 days old are worth about 0.18 together; those 21,
    // 11 and 1 days old are worth 0.35 + 0.58 + 0.95, about 1.89.
    QTest::newRow("steady use beats a burst long ago")
        << QList<Use>{{"burst", 0}, {"burst", 0}, {"burst", 0}, {"burst", 0}, {"burst", 0},
                      {"burst", 0}, {"steady", 50}, {"steady", 60}, {"steady", 70}}
        << 71.0 << QStringList{"steady", "burst"};
    // x: 2^(-10/14) + 2^(-20/14) = 0.98 against y: 2 * 2^(-15/14) = 0.95, whichever use of
    // x was counted first.
    QTest::newRow("a use counted after a later one weighs as its time says")
        << QList<Use>{{"x", 10}, {"x", 0}, {"y", 5}, {"y", 5}} << 20.0
        << QStringList{"x", "y"};
  }
  void UsageOrderHoldsAtLaterTimes() {
    QFETCH(QList<Use>, uses);
    QFETCH(double, checkDay);
    QFETCH(QStringList, expected);
    TempLibrary library;
    QHash<QString, qint64> ids;
    QHash<QString, double> score;  // worked out at the check, use by use
    for (const Use& use : uses) {
      // A snippet is added at its first use, and later uses find its id here.
      if (!ids.contains(use.command)) {
        QVERIFY(InsertSnippet(library.db, {.command = use.command}));
        ids[use.command] = SnippetIdOf(library.db, use.command).value();
      }
      // Recorded in the order of the list and not of time, so the row with x on day 10 and then on
      // day 0 gives the key an earlier use after a later one.
      QVERIFY(RecordUse(library.db, ids[use.command], kStart + qint64(use.day * kDay)));
      // Each use weighs 2^(-age / half-life), so one of 28 days ago adds 2^-2 = 1/4. A command not
      // yet in the hash starts from 0.
      score[use.command] += std::exp2(-(checkDay - use.day) * kDay / kUsageHalfLifeSeconds);
    }
    // The stored order, read through the index.
    QStringList stored;
    // The rank alone orders the rows. Nothing in the query depends on the day of the check, which
    // is the property being tested.
    Statement rows = Query(library.db, "SELECT command FROM snippet_usage JOIN commands ON id = "
                                       "snippet_id ORDER BY rank DESC");
    while (rows.NextRow()) stored << rows.ColumnText(0);
    QCOMPARE(stored, expected);
    // The hash gives its keys in no set order, and the sort below puts them in order of score. The
    // expected order is thus checked against the arithmetic as well as against the stored keys.
    QStringList byScore = score.keys();
    std::sort(byScore.begin(), byScore.end(),
              [&](const QString& a, const QString& b) { return score[a] > score[b]; });
    QCOMPARE(byScore, expected);
    // The key stands for the score itself at any later time.
    const auto usage = ReadUsage(library.db);
    QVERIFY(usage);
    // The same day as in the scores above, now as a time in seconds, to turn the key back into a
    // score.
    const qint64 check = kStart + qint64(checkDay * kDay);
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
      const SnippetUsage& u = usage->value(it.value());
      // The tolerance is relative because old scores get tiny: five uses of day 0 are worth about
      // 1.25e-8 on day 400, and against that a fixed 1e-9 would let a large error pass.
      QVERIFY(std::abs(UsageScoreAt(u.rank, check) - score[it.key()]) < 1e-9 * score[it.key()]);
      // The count does not decay: it is the plain number of uses recorded.
      QCOMPARE(u.count, qint64(std::count_if(uses.cbegin(), uses.cend(),
                                             [&](const Use& use) { return use.command == it.key(); })));
    }
  }

  void UsageIsIndexedAndLeavesWithItsSnippet() {
    TempLibrary library;
    QCOMPARE(library.Scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_usage_rank'"), 1);
    // Asks SQLite how it would run the query that reads the order. Without the index it would sort
    // all rows on each reading.
    Statement plan = Query(library.db, "EXPLAIN QUERY PLAN SELECT snippet_id FROM snippet_usage "
                                       "ORDER BY rank DESC");
    QVERIFY(plan.NextRow());
    // Column 3 of a query plan is the text that describes the step, and it names the index used.
    QVERIFY2(plan.ColumnText(3).contains("idx_usage_rank"), qPrintable(plan.ColumnText(3)));
    // Ends the reading before the writes below; a statement stopped part way through its rows
    // would keep its read transaction open.
    plan.Finish();
    QVERIFY(InsertSnippet(library.db, {.command = "ls"}));
    QVERIFY(InsertSnippet(library.db, {.command = "pwd"}));
    for (const char* command : {"ls", "pwd"})
      QVERIFY(RecordUse(library.db, SnippetIdOf(library.db, command).value(), kStart));
    QVERIFY(DeleteSnippetRow(library.db, "ls"));
    // One row is left, that of pwd: deleting ls took its own use along and no other.
    QCOMPARE(library.Scalar("SELECT COUNT(*) FROM snippet_usage"), 1);
    QVERIFY(DeleteAllRows(library.db).rows);
    QCOMPARE(library.Scalar("SELECT COUNT(*) FROM snippet_usage"), 0);
  }

  void SearchResultsCarryTheirUsage() {
    TempLibrary library;
    QVERIFY(InsertSnippet(library.db, {.command = "ls"}));
    QVERIFY(InsertSnippet(library.db, {.command = "pwd"}));
    QVERIFY(RecordUse(library.db, SnippetIdOf(library.db, "pwd").value(), kStart));
    const auto list = LoadSearchResults(library.db, QString(), ResultEntries(), 0);
    QVERIFY(list);
    // The two flags are best matches first, and usage. An empty text in the category "All" lets
    // every entry through, so what is left to see is the order.
    const auto matches = OrderedMatches(*list, MakeMatchFilter("", "All"), {false, true});
    QCOMPARE(Commands(*list, matches), (QStringList{"pwd", "ls"}));
  }

  // (query, library in the window's order: newest first) -> the first rows shown.
  void BestMatchesFirst_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("library");
    QTest::addColumn<bool>("fuzzy");
    QTest::addColumn<QStringList>("expected");
    // "legit-check" is the newest and would come first by age, so the place of the match has to
    // move it down.
    const QStringList gits{"legit-check|", "digit git|", "cat .gitignore|", "git status|",
                           "ls|git helper"};
    // "digit git" holds "git" inside its first word too, and still counts by its better place, the
    // start of the second word. That puts it level with ".gitignore", and it goes first as the
    // newer of the two.
    QTest::newRow("start of command, of a word, elsewhere, description only")
        << "git" << gits << false
        << QStringList{"git status", "digit git", "cat .gitignore", "legit-check", "ls"};
    // "catalog" is the newest but has "log" inside a word. The other two are level and keep the
    // order of the list.
    QTest::newRow("a word starts after / and -")
        << "log" << QStringList{"catalog|", "tail -f /var/log/syslog|", "dmesg --log|"} << false
        << QStringList{"tail -f /var/log/syslog", "dmesg --log", "catalog"};
    // The pinned `ls` has "git" in its description alone, the weakest place, and still comes
    // before a command that starts with it.
    QTest::newRow("pinned above all")
        << "git" << QStringList{"git status|", "ls|git helper|p", "legit|"} << false
        << QStringList{"ls", "git status", "legit"};
    // Fifty uses do not lift "digit git" above commands that start with the word. Among those the
    // used "git push" goes first, and the two unused ones stay in the order of the list.
    QTest::newRow("usage only breaks ties")
        << "git" << QStringList{"git status|", "git log|", "digit git||u50", "git push||u2"} << false
        << QStringList{"git push", "git status", "git log", "digit git"};
    QTest::newRow("newest first among equals")
        << "make" << QStringList{"make test|", "make all|", "make clean|"} << false
        << QStringList{"make test", "make all", "make clean"};
    // The first entry lacks "progress" and the third lacks "rsync". The last has one word in the
    // command and the other in its description, and that is enough.
    QTest::newRow("several words, each anywhere")
        << "rsync progress"
        << QStringList{"rsync -a src dst|", "rsync -avh --progress src/ dst/|",
                       "pv file|shows progress", "rsync -P a b|with progress"}
        << false << QStringList{"rsync -avh --progress src/ dst/", "rsync -P a b"};
    // Both entries hold both words. "progress" starts the older command and stands further in in
    // the newer one, so the older goes first, although "rsync" starts the newer.
    QTest::newRow("the first word decides the place")
        << "progress rsync"
        << QStringList{"rsync -avh --progress src/ dst/|", "progress-bar rsync|"} << false
        << QStringList{"progress-bar rsync", "rsync -avh --progress src/ dst/"};
    // Spaces around and between the words are no part of them. "git stash" lacks "status" and
    // drops out.
    QTest::newRow("case and spaces do not count")
        << "  GIT   Status " << QStringList{"git stash|", "Git STATUS -s|"} << false
        << QStringList{"Git STATUS -s"};
    // With no text there are no places to compare: the pinned e leads, then three uses, then one,
    // then the unused a and d as listed.
    QTest::newRow("no text: pinned, most used, newest")
        << "" << QStringList{"a|", "b||u1", "c||u3", "d|", "e||p"} << false
        << QStringList{"e", "c", "b", "a", "d"};
    QTest::newRow("gitlog is no exact match")
        << "gitlog" << QStringList{"git log --oneline|", "echo gitlog|"} << false
        << QStringList{"echo gitlog"};
    // By the scores checked in FuzzyScoresAsFzf, both scattered commands get the same bonuses, and
    // the gaps decide: one at a cost of 3 gives 163, five of them give 151.
    QTest::newRow("gitlog finds git log in fuzzy mode, below every exact hit")
        << "gitlog" << QStringList{"git log --oneline|", "echo gitlog|", "g i t l o g|"} << true
        << QStringList{"echo gitlog", "git log --oneline", "g i t l o g"};
    // Pins and uses still count inside the scattered group, where the pinned "go lint" passes the
    // much used "git log". Neither gets ahead of an exact hit.
    QTest::newRow("fuzzy below exact whatever its usage or pin")
        << "gl" << QStringList{"git log||u40", "glances|", "ls -gl|", "go lint||p"} << true
        << QStringList{"glances", "ls -gl", "go lint", "git log"};
    // In "git log|status" the "st" stands in the description alone, so the entry is no scattered
    // match. "gl status" holds both words as they are and is an exact hit.
    QTest::newRow("fuzzy matches every word, in the command only")
        << "gl st" << QStringList{"git log --stat|", "git log|status", "gl status|"} << true
        << QStringList{"gl status", "git log --stat"};
  }
  void BestMatchesFirst() {
    QFETCH(QString, query);
    QFETCH(QStringList, library);
    QFETCH(bool, fuzzy);
    QFETCH(QStringList, expected);
    const ResultEntries list = MakeList(library);
    const MatchFilter filter = MakeMatchFilter(query, "All");
    // The exact hits come first, with best matches and usage both on. The scattered ones are added
    // behind them and not mixed in.
    std::vector<std::int32_t> order = OrderedMatches(list, filter, {true, true});
    if (fuzzy) {
      FuzzyMemory memory;
      // The exact order goes in so that its entries do not turn up again: "echo gitlog" would fit
      // as a scattered match too, and it is expected once.
      const auto scattered = FuzzyMatches(list, filter, order, memory);
      order.insert(order.end(), scattered.begin(), scattered.end());
    }
    QCOMPARE(Commands(list, order), expected);
    // A page's worth put in order gives the same first rows, and the same matches in all.
    const std::vector<std::int32_t> whole = OrderedMatches(list, filter, {true, true});
    // From a page of nothing up to all matches, so that both ends are covered.
    for (std::size_t page = 0; page <= whole.size(); ++page) {
      std::vector<std::int32_t> first = OrderedMatches(list, filter, {true, true}, MatchScan::Widest, page);
      QCOMPARE(Commands(list, {first.begin(), first.begin() + std::ptrdiff_t(page)}),
               Commands(list, {whole.begin(), whole.begin() + std::ptrdiff_t(page)}));
      // Beyond the page the order is not promised, so the rest is compared as a set: both sides
      // sorted by index.
      std::sort(first.begin(), first.end());
      std::vector<std::int32_t> all = whole;
      std::sort(all.begin(), all.end());
      QCOMPARE(first, all);
    }
    // Both vector widths find the same.
    QCOMPARE(Commands(list, OrderedMatches(list, filter, {true, true}, MatchScan::Narrow)),
             Commands(list, OrderedMatches(list, filter, {true, true})));
  }

  // Without best matches the window's rule stays: the whole text as one piece, and usage
  // alone reorders it.
  void MostUsedKeepsTheWindowsRule() {
    const ResultEntries list = MakeList({"git status|", "git log||u3", "rsync git|", "ls|"});
    QCOMPARE(Commands(list, OrderedMatches(list, MakeMatchFilter("git", "All"), {false, true})),
             (QStringList{"git log", "git status", "rsync git"}));
    // With both flags off the list's own order stays, and the three uses of "git log" move
    // nothing.
    QCOMPARE(Commands(list, OrderedMatches(list, MakeMatchFilter("git", "All"), {})),
             (QStringList{"git status", "git log", "rsync git"}));
    QVERIFY(OrderedMatches(list, MakeMatchFilter("rsync git status", "All"), {false, true}).empty());
  }

  void NonAsciiWordsArePlacedByTheirText() {
    const ResultEntries list =
        MakeList({"grüße ausgeben|", "echo Grüße|", "ausgeben|Grüße an alle", "grüxe|"});
    // ß has no other lower case form, so "GRÜSSE" becomes "grüsse", which is not "grüße", and
    // nothing is found.
    QCOMPARE(Commands(list, OrderedMatches(list, MakeMatchFilter("GRÜSSE", "All"), {true, true})),
             QStringList());
    // "grüxe" shares the first three letters and must not pass. The entry with the word in its
    // description comes last, as with plain letters.
    QCOMPARE(Commands(list, OrderedMatches(list, MakeMatchFilter("Grüße", "All"), {true, true})),
             (QStringList{"grüße ausgeben", "echo Grüße", "ausgeben"}));
  }

  // A query that grows rescores only what matched before, and finds what a fresh search
  // finds; one that shrinks or changes starts over.
  void FuzzyMemoryFollowsTheText() {
    const ResultEntries list =
        MakeList({"git log --oneline|", "gitk --all|", "grep -r todo .|", "go test ./...|"});
    // One memory for the whole loop, as while typing; `fresh` below is new for each text and shows
    // what a search without a past finds.
    FuzzyMemory memory;
    // The texts grow to "gilo", shrink to "gi", change to "gt" and grow again by a dot.
    for (const char* text : {"g", "gi", "gil", "gilo", "gi", "gt", "gt."}) {
      const MatchFilter filter = MakeMatchFilter(text, "All");
      // The exact hits change with the text and have to be found anew. "git log" is an exact hit
      // for "gi" but a scattered match for "gil", so the memory must not lose entries for having
      // been exact one letter earlier.
      const auto exact = OrderedMatches(list, filter, {true, true});
      FuzzyMemory fresh;
      QCOMPARE(Commands(list, FuzzyMatches(list, filter, exact, memory)),
               Commands(list, FuzzyMatches(list, filter, exact, fresh)));
    }
  }

  // Several words are looked for in one pass over the list: what it finds is what the match
  // rule finds word by word, wherever the words are, whatever they hold.
  void SeveralWordsFoundInOnePass_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("category");
    QTest::newRow("two words, any field") << QStringList{"git", "log"} << "all";
    QTest::newRow("a one-character word beside a longer one") << QStringList{"x", "rsync"} << "all";
    QTest::newRow("only one-character words") << QStringList{"x", "l"} << "all";
    QTest::newRow("the same word twice") << QStringList{"git", "git"} << "all";
    // Matched by the last entry that the test appends, whose notes end the list with this word.
    QTest::newRow("a word at the very end of the list")
        << QStringList{"tail", "the-last-words-of-all"} << "all";
    QTest::newRow("words longer than most entries")
        << QStringList{"abcdefghijklmnopqrstuvwxyz", "git"} << "all";
    QTest::newRow("other scripts") << QStringList{"grüße", "log"} << "all";
    // The appended "ťbc x" differs from "åbc" in its first letter alone and holds the x as well,
    // so a scan that goes by a shortened form of the text has to check the real letters before it
    // reports a match.
    QTest::newRow("an other character with the sketch byte of another")
        << QStringList{"åbc", "x"} << "all";
    QTest::newRow("five words, more than one pass takes")
        << QStringList{"g", "gi", "it", "lo", "og", "--"} << "all";
    // Put together from parts, because a literal would end at the null character. The appended
    // "echo a...b git" holds the same text, so there is something to find.
    QTest::newRow("a word holding the joining character")
        << QStringList{"git", QString("a") + QChar(0) + "b"} << "all";
    // Written in small letters, while the entries say "Networking".
    QTest::newRow("in a category") << QStringList{"git", "log"} << "networking";
    QTest::newRow("a category nobody has") << QStringList{"git", "log"} << "nowhere";
  }
  void SeveralWordsFoundInOnePass() {
    QFETCH(QStringList, words);
    QFETCH(QString, category);
    ResultEntries list = GeneratedList(300);
    // These three are made for single rows of the table above. The last has to stay last: its row
    // is about a match that ends where the list's text ends.
    list.Append(Entry(QString("echo a") + QChar(0) + "b git", "", "Other", ""));
    list.Append(Entry("ťbc x", "", "Other", ""));
    list.Append(Entry("tail -f", "", "Other", "the-last-words-of-all"));
    // The text stays empty because the words are handed over apart from it; the filter brings the
    // category alone.
    const MatchFilter filter = MakeMatchFilter(QString(), category);
    std::vector<std::int32_t> plain;
    // Going up through the indices gives the order in which FindMatchesOfEach has to return its
    // matches.
    for (std::int32_t i = 0; i < std::int32_t(list.size()); ++i) {
      // The slow rule to compare with: each word gets a filter of its own with the same category,
      // and an entry counts when it passes all of them.
      bool all = true;
      for (const QString& word : words)
        all = all && Matches(list[std::size_t(i)], MatchFilter{word, filter.category, filter.allCategories});
      if (all) plain.push_back(i);
    }
    for (const MatchScan scan : {MatchScan::Widest, MatchScan::Narrow})
      QCOMPARE(list.FindMatchesOfEach(words, filter, scan), plain);
  }

  // A long list with only a few pinned or used entries, whose places the first rows take
  // by looking them up among the matches: the same first rows as ordering every match.
  void FirstRowsWhenFewArePinnedOrUsed_data() {
    QTest::addColumn<QString>("query");
    // All five shapes hold "git" somewhere, so all 160 entries match.
    QTest::newRow("one word, every place") << "git";
    // Two shapes hold both words, 64 entries; "echo" has them in the description.
    QTest::newRow("two words") << "git log";
    // One shape in five, 32 entries. Of the pinned and used ones just 33 and 48 are among them, so
    // most of the entries set apart must not show up.
    QTest::newRow("a word few entries hold") << "ignore";
  }
  void FirstRowsWhenFewArePinnedOrUsed() {
    QFETCH(QString, query);
    QStringList rows;
    for (int i = 0; i < 160; ++i) {
      static const char* const shapes[] = {"git status %1|", "legit %1|", "echo %1|git log",
                                           "cat .gitignore %1|", "git log -%1|"};
      // The number makes each command different, so comparing commands here compares entries.
      QString row = QString::fromLatin1(shapes[i % 5]).arg(i);
      // The flags have to be the third part. "echo 7|git log" gets one bar and "cat .gitignore
      // 48|" ends up with two, and both come out right.
      if (i == 7 || i == 48) row += "|u3";  // a tie in usage
      else if (i == 33 || i == 104) row += "|u1";
      else if (i == 90) row += "|p";
      else if (i == 141) row += "|pu2";
      rows << row;
    }
    const ResultEntries list = MakeList(rows);
    const MatchFilter filter = MakeMatchFilter(query, "All");
    // Ordered without a page, this is the full order that each page below is held against.
    const std::vector<std::int32_t> whole = OrderedMatches(list, filter, {true, true});
    std::vector<std::int32_t> sortedWhole = whole;
    std::sort(sortedWhole.begin(), sortedWhole.end());
    for (const std::size_t page : {0, 1, 2, 3, 5, 8, 13, 40}) {
      std::vector<std::int32_t> first =
          OrderedMatches(list, filter, {true, true}, MatchScan::Widest, page);
      // A page can ask for more than there is: "ignore" has 32 matches and the largest page is 40.
      const std::size_t k = std::min(page, whole.size());
      QCOMPARE(Commands(list, {first.begin(), first.begin() + std::ptrdiff_t(k)}),
               Commands(list, {whole.begin(), whole.begin() + std::ptrdiff_t(k)}));
      std::sort(first.begin(), first.end());
      // The matches beyond the page may come in any order, but none may be missing or doubled.
      QCOMPARE(first, sortedWhole);
    }
  }

  // The order keeps up with every change to the list: pins, uses, removals, after an order
  // was already read from it.
  void OrderFollowsChangesToPinsAndUses() {
    ResultEntries list = MakeList({"git a|", "git b||u1", "git c|", "git d||p", "git e|"});
    const MatchFilter filter = MakeMatchFilter("git", "All");
    // The page must not be larger than the number of matches, since the end of the copied range is
    // not held back. With four entries left at the end, the loop below stops at 4.
    const auto firstRows = [&](const ResultEntries& from, std::size_t page) {
      const auto order = OrderedMatches(from, filter, {true, true}, MatchScan::Widest, page);
      return Commands(from, {order.begin(), order.begin() + std::ptrdiff_t(page)});
    };
    // Reads an order before anything changes. If the list keeps something from this for later, the
    // changes below have to renew it.
    QCOMPARE(firstRows(list, 2), (QStringList{"git d", "git b"}));
    // `git c` gets twice the usage of `git b`, so the two must change places.
    list.SetUsage(2, list[1].usage * 2);
    list.Edit(3)->favorite = 0;
    list.Edit(4)->favorite = 1;
    // Erasing comes last because it moves all later entries down by one; the indices 2, 3 and 4
    // above still count `git a`.
    list.Erase(0);
    // The same entries put into a new list, from which no order was read before the changes. Both
    // lists have to agree.
    ResultEntries fresh;
    for (const ResultEntry& e : list) fresh.Append(e);
    // e is pinned now, c has twice the usage of b, and d, no longer pinned, has neither and comes
    // last.
    const QStringList expected{"git e", "git c", "git b", "git d"};
    for (std::size_t page = 0; page <= 4; ++page) {
      QCOMPARE(firstRows(list, page), expected.mid(0, qsizetype(page)));
      QCOMPARE(firstRows(fresh, page), expected.mid(0, qsizetype(page)));
    }
  }

  // The bound that decides which entries are scored first is never below the score, and
  // tells as the score does whether the pattern is there at all: where the pattern's letters
  // touch, lie a gap apart, lie further apart than a gap can cost, repeat, or start words.
  void FuzzyBoundNeverUnderScores_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("touching") << "git log" << "gitlog";
    QTest::newRow("one apart") << "gxixtxlxoxg" << "gitlog";
    // Fifteen characters lie between the g and "log". The first of a gap costs 3 and each further
    // one 1, so this gap costs 17; the twenty in the next row cost 22.
    QTest::newRow("as far as a gap's cost") << "g123456789012345log" << "glog";
    QTest::newRow("further than a gap's cost") << "g12345678901234567890log" << "glog";
    QTest::newRow("a repeated letter") << "all ball l" << "lll";
    QTest::newRow("the pattern's pair only in the wrong order") << "ba ab" << "ab";
    QTest::newRow("word starts everywhere") << "A-B_C/D E;F" << "abcdef";
    QTest::newRow("camel and digits") << "fooBarBaz123" << "fbb1";
    QTest::newRow("one character") << "x" << "x";
    QTest::newRow("the whole text") << "gitlog" << "gitlog";
    // A pattern of 66 characters in a text of 80, far longer than the others.
    QTest::newRow("long pattern")
        << QString("ab").repeated(40) << QString("ab").repeated(33);
    // From here on the text does not hold the pattern in order, so score and bound must both be
    // empty. All the letters are there in this row, but the g comes last.
    QTest::newRow("not in order") << "log" << "gol";
    // The text has two l for the three asked for, so one letter must not be counted twice.
    QTest::newRow("a repeated letter once too few") << "l al" << "lll";
    // "gitlo" is there, but no g follows it, and those before it do not count.
    QTest::newRow("the last letter only before the rest") << "g gitlo" << "gitlog";
    QTest::newRow("long pattern not in order")
        << QString("ab").repeated(40) << QString("ab").repeated(40) + "c";
    QTest::newRow("one character not there") << "abc" << "x";
  }
  void FuzzyBoundNeverUnderScores() {
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    // Both are lowered beforehand, since the scoring compares the characters as they are. The text
    // as written goes along with the lowered one, to show where a capital starts a word.
    const std::string lowered = text.toLower().toStdString(), wanted = pattern.toLower().toStdString();
    const std::optional<int> score = FuzzyScore(lowered, text, wanted);
    // The bound sees the lowered text alone and cannot know of capitals, so it has to allow for
    // the bonus that a word start like the B in "fooBarBaz123" can bring.
    const std::optional<int> bound = FuzzyScoreBound(lowered, wanted);
    QCOMPARE(bound.has_value(), score.has_value());  // both say whether it is there in order
    if (score)
      QVERIFY2(*bound >= *score, qPrintable(QStringLiteral("bound %1, score %2").arg(*bound).arg(*score)));
  }

  // Scoring only what can reach the rows shown gives those rows exactly as scoring every
  // entry does, and leaves no scattered match out.
  void FuzzyFirstRowsAreTheWholeOrdersFirst_data() {
    QTest::addColumn<QString>("query");
    for (const char* query : {"gitlog", "gl", "glog", "dockps", "abc", "rsyncsrc", "gl st", "ťst",
                              "grüße", "cw", "a1c3", "zz"})
      QTest::newRow(query) << QString::fromUtf8(query);
  }
  void FuzzyFirstRowsAreTheWholeOrdersFirst() {
    QFETCH(QString, query);
    const ResultEntries list = GeneratedList(600);
    const MatchFilter filter = MakeMatchFilter(query, "All");
    // The exact hits do not depend on how many scattered ones are put in order, so they are found
    // once and used for all rounds.
    const std::vector<std::int32_t> exact = OrderedMatches(list, filter, {true, true});
    FuzzyMemory memory;
    // With no number given all scattered matches are put in order, which makes this the reference
    // for the shortened runs.
    const std::vector<std::int32_t> whole = FuzzyMatches(list, filter, exact, memory);
    std::vector<std::int32_t> sortedWhole = whole;
    std::sort(sortedWhole.begin(), sortedWhole.end());
    // Every entry scored: the bound holds for each word of each one.
    for (const std::int32_t i : whole) {
      // The list's own searchable form of the command, used here as the lowered text for both
      // functions.
      const std::string_view command = list.CommandSketch(std::size_t(i));
      for (const QString& word : SearchWords(filter.text)) {
        // The two encodings agree for ASCII alone: any other character takes at least two bytes in
        // UTF-8 and one in Latin-1. "ťst" and "grüße" are passed over here.
        if (word.toLatin1() != word.toUtf8()) continue;  // the bound is for ASCII words
        const std::string pattern = word.toStdString();
        // value() throws when there is none, so this also checks that each word of a scattered
        // match is found by both functions.
        QVERIFY(FuzzyScoreBound(command, pattern).value() >=
                FuzzyScore(command, list[std::size_t(i)].command, pattern).value());
      }
    }
    // From no rows in order up to all of them. Where a query has fewer matches than asked for, k
    // below keeps the comparison within them.
    for (const std::size_t ordered : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(10),
                                      std::size_t(40), whole.size()}) {
      // A new memory for each round: scores kept from the round before could hide a fault in
      // choosing what to score.
      FuzzyMemory fresh;
      std::vector<std::int32_t> first = FuzzyMatches(list, filter, exact, fresh, ordered);
      const std::size_t k = std::min(ordered, whole.size());
      QCOMPARE(Commands(list, {first.begin(), first.begin() + std::ptrdiff_t(k)}),
               Commands(list, {whole.begin(), whole.begin() + std::ptrdiff_t(k)}));
      std::sort(first.begin(), first.end());
      // Entries that were not scored still have to be in the result, each one once.
      QCOMPARE(first, sortedWhole);
    }
  }

  // fzf's own expectations for its second algorithm (case-insensitive cases).
  void FuzzyScoresAsFzf_data() {
    // The gap values are negative and are added. Bonuses go by what stands before a character:
    // white at the start of the text or after a space, delimiter after a slash, boundary after
    // other signs, camel at a capital or a digit after a letter. The bonus of the pattern's first
    // character counts firstChar times.
    constexpr int match = 16, gapStart = -3, gapExtension = -1, boundary = 8, nonWord = 8,
                  camel = 7, consecutive = 4, firstChar = 2, white = 10, delimiter = 9;
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("score");
    // The o before the B has no bonus, the B has the camel bonus, and four characters lie before
    // the z: 48 + 7 - 3 - 3 = 49.
    QTest::newRow("camel") << "fooBarbaz1" << "oBZ"
                           << match * 3 + camel + gapStart + gapExtension * 3;
    // Each letter starts a word, the f counting double, and each gap is three characters long, one
    // start and two extensions: 48 + 20 + 20 - 6 - 4 = 78.
    QTest::newRow("words") << "foo bar baz" << "fbb"
                           << match * 3 + white * firstChar + white * 2 + 2 * gapStart +
                                  4 * gapExtension;
    // The run starts at the r inside a word, which has no bonus to pass on. So the o and the c get
    // the plain 4 for following on, although the D between has its camel bonus: 64 + 7 + 8 = 79.
    QTest::newRow("consecutive") << "/AutomatorDocument.icns" << "rdoc"
                                 << match * 4 + camel + consecutive * 2;
    QTest::newRow("after a delimiter") << "/man1/zshcompctl.1" << "zshc"
                                       << match * 4 + delimiter * firstChar + delimiter * 3;
    // "zsh" follows a dash and passes its 8 along the run, the slash is a gap of one, and the c
    // after it gets the delimiter's 9: 64 + 16 + 16 - 3 + 9 = 102.
    QTest::newRow("boundary") << "/.oh-my-zsh/cache" << "zshc"
                              << match * 4 + boundary * firstChar + boundary * 2 + gapStart +
                                     delimiter;
    QTest::newRow("non-word at the start") << ".vimrc" << ".vimrc"
                                           << match * 6 + white * (firstChar + 5);
    // The dot inside the text brings a bonus of its own, 8, and the letters after it in the run
    // take it over: 96 + 8 * 7 = 152.
    QTest::newRow("non-word in a word") << "a.vimrc" << ".vimrc"
                                        << match * 6 + boundary * (firstChar + 5);
    // The 1 follows another digit and has no bonus. The 2, the 3 and the 6 each follow on for 4,
    // and the gap of two characters costs 4: 80 + 12 - 4 = 88.
    QTest::newRow("digits") << "ab0123 456" << "12356"
                            << match * 5 + consecutive * 3 + gapStart + gapExtension;
    // Here the 1 follows a letter and counts like a capital, doubled as the first character, and
    // the 2 and the 3 take over its 7: 80 + 14 + 14 + 4 - 4 = 108.
    QTest::newRow("digits after letters")
        << "abc123 456" << "12356"
        << match * 5 + camel * firstChar + camel * 2 + consecutive + gapStart + gapExtension;
    QTest::newRow("slashes") << "foo/bar/baz" << "fbb"
                             << match * 3 + white * firstChar + delimiter * 2 + 2 * gapStart +
                                    4 * gapExtension;
    QTest::newRow("camel words") << "fooBarBaz" << "fbb"
                                 << match * 3 + white * firstChar + camel * 2 + 2 * gapStart +
                                        2 * gapExtension;
    // The last b stands inside "barbaz" and gets no bonus, unlike in "foo bar baz": 48 + 20 + 10 -
    // 6 - 3 = 69.
    QTest::newRow("a run then a word") << "foo barbaz" << "fbb"
                                       << match * 3 + white * firstChar + white + gapStart * 2 +
                                              gapExtension * 3;
    // The run began at the start of the text, so the B takes over the run's 10 instead of its own
    // smaller 7: 64 + 20 + 30 = 114.
    QTest::newRow("a run over a camel") << "fooBar Baz" << "foob"
                                        << match * 4 + white * firstChar + white * 3;
    // The run begins with the 7 of the F, and where a character's own bonus is higher, as the 8 of
    // the dash and of the B after it, that one counts: 80 + 14 + 14 + 8 + 8 = 124.
    QTest::newRow("a run over a dash") << "xFoo-Bar Baz" << "foo-b"
                                       << match * 5 + camel * firstChar + camel * 2 + nonWord +
                                              boundary;
    // The pattern has one z more than the text. The -1 stands for no score, as value_or gives it
    // below.
    QTest::newRow("no match") << "fooBarbaz" << "fooBarbazz" << -1;
  }
  void FuzzyScoresAsFzf() {
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(int, score);
    const std::string lowered = text.toLower().toStdString();
    const std::optional<int> found = FuzzyScore(lowered, text, pattern.toLower().toStdString());
    QCOMPARE(found.value_or(-1), score);
    // The same scoring over UTF-16 units. These texts are ASCII, one unit a character in either
    // form, so both must give the same number.
    const std::u16string wide = text.toLower().toStdU16String();
    QCOMPARE(FuzzyScore(wide, text, pattern.toLower().toStdU16String()).value_or(-1), score);
  }
};

// No window is needed for the store's orders, so the tests run without a display.
QTEST_GUILESS_MAIN(RankingTest)
#include "test_store_ranking.moc"
