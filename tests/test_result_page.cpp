#include <QtTest>

#include "result_entry.h"
#include "snippet_window_fixture.h"

using namespace window_shortcut;

class ResultPageTest : public QObject {
  Q_OBJECT
 private slots:
  void pageKeys_data();
  void pageKeys();
  void scrollBarStops_data();
  void scrollBarStops();
  void narrowingSearchClampsPage();
  void matchRuleWhileTyping_data();
  void matchRuleWhileTyping();
  void categoryJumpsToFirstPage();
  void pinMarker_data();
  void pinMarker();
  void rowEditPassesEntryValues();
  void multiLineCommandKeepsFullText();
  void matchAgreesWithPlainSearch_data();
  void matchAgreesWithPlainSearch();
  void matchFollowsChangesToTheList();
  void editedListMatchesLikeFreshOne_data();
  void editedListMatchesLikeFreshOne();
  void listIsSketchedWhileTheWindowWaits();
  void listReadAgainKeepsItsSketch_data();
  void listReadAgainKeepsItsSketch();
};

void ResultPageTest::pageKeys_data() {
  QTest::addColumn<int>("snippets");
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<int>("page");
  QTest::addColumn<QString>("status");
  QTest::addColumn<int>("rows");
  QTest::addColumn<bool>("scrollBarShown");

  QTest::newRow("empty") << 0 << QList<int>{} << 0 << "No Snippets were found..." << 0 << false;
  QTest::newRow("one") << 1 << QList<int>{} << 0
                       << "1 item found • Browsing items 1 - 1 • Viewing Page 1 of 1" << 1 << false;
  QTest::newRow("five fill one page")
      << 5 << QList<int>{NextPageShortcut} << 0
      << "5 items found • Browsing items 1 - 5 • Viewing Page 1 of 1" << 5 << false;
  QTest::newRow("down pages forward")
      << 12 << QList<int>{NextPageShortcut} << 1
      << "12 items found • Browsing items 6 - 10 • Viewing Page 2 of 3" << 5 << true;
  QTest::newRow("right goes to last")
      << 12 << QList<int>{LastPageShortcut} << 2
      << "12 items found • Browsing items 11 - 12 • Viewing Page 3 of 3" << 2 << true;
  QTest::newRow("down on last page does nothing")
      << 12 << QList<int>{LastPageShortcut, NextPageShortcut} << 2
      << "12 items found • Browsing items 11 - 12 • Viewing Page 3 of 3" << 2 << true;
  QTest::newRow("up on first page does nothing")
      << 12 << QList<int>{PreviousPageShortcut} << 0
      << "12 items found • Browsing items 1 - 5 • Viewing Page 1 of 3" << 5 << true;
  QTest::newRow("up pages back")
      << 12 << QList<int>{LastPageShortcut, PreviousPageShortcut} << 1
      << "12 items found • Browsing items 6 - 10 • Viewing Page 2 of 3" << 5 << true;
  QTest::newRow("left goes to first")
      << 12 << QList<int>{LastPageShortcut, FirstPageShortcut} << 0
      << "12 items found • Browsing items 1 - 5 • Viewing Page 1 of 3" << 5 << true;
  QTest::newRow("six make two pages")
      << 6 << QList<int>{NextPageShortcut} << 1
      << "6 items found • Browsing items 6 - 6 • Viewing Page 2 of 2" << 1 << true;
}

void ResultPageTest::pageKeys() {
  QFETCH(int, snippets);
  QFETCH(QList<int>, keys);
  QFETCH(int, page);
  QFETCH(QString, status);
  QFETCH(int, rows);
  QFETCH(bool, scrollBarShown);

  SnippetWindow t;
  t.AddMany(snippets);
  t.Open();
  for (int key : keys) {
    t.gui.Post({MenuEvent, key, 0});
    t.Pump();
  }
  QCOMPARE(t.app.state.CurrentPage, page);
  QCOMPARE(t.Status(), status);
  QCOMPARE(t.VisibleRows(), rows);
  for (int r = rows; r < 5; ++r) {
    for (int base : {control::RowDeleteButton, control::RowEditButton, control::RowCopyButton,
                     control::RowDescriptionLabel}) {
      QVERIFY(!t.gui.Visible(base + r));
    }
  }
  if (rows > 0) {  // the first row of the page shows the first match of the page
    QCOMPARE(t.gui.Text(control::RowCommandLabel), QString("cmd %1").arg(page * 5));
    QCOMPARE(t.gui.State(control::PageScrollBar), page);
  }
  QCOMPARE(t.gui.Visible(control::PageScrollBar), scrollBarShown);
}

// Two pages give the bar three stops, the last two both showing page 2; more pages give
// one stop each.
void ResultPageTest::scrollBarStops_data() {
  QTest::addColumn<int>("snippets");
  QTest::addColumn<int>("stops");
  QTest::addColumn<QList<int>>("pageAtStop");
  for (int n = 6; n <= 10; ++n)
    QTest::addRow("%d snippets", n) << n << 3 << QList<int>{0, 1, 1};
  QTest::newRow("11 snippets") << 11 << 3 << QList<int>{0, 1, 2};
  QTest::newRow("16 snippets") << 16 << 4 << QList<int>{0, 1, 2, 3};
}

void ResultPageTest::scrollBarStops() {
  QFETCH(int, snippets);
  QFETCH(int, stops);
  QFETCH(QList<int>, pageAtStop);

  SnippetWindow t;
  t.AddMany(snippets);
  t.Open();
  auto* bar = qobject_cast<QScrollBar*>(ControlWidget(t.gui, control::PageScrollBar));
  QCOMPARE(bar->minimum(), 0);
  QCOMPARE(bar->maximum(), stops - 1);
  for (int stop = 1; stop < stops; ++stop) {
    t.MoveScrollBar(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(bar->value(), stop);
    QCOMPARE(t.app.state.CurrentPage, pageAtStop[stop]);
  }
  t.MoveScrollBar(QAbstractSlider::SliderToMinimum);
  QCOMPARE(t.app.state.CurrentPage, 0);
  QCOMPARE(t.gui.Text(control::RowCommandLabel), QString("cmd 0"));
}

void ResultPageTest::narrowingSearchClampsPage() {
  SnippetWindow t;
  for (int i = 0; i < 12; ++i) t.Add(i % 4 == 0 ? QString("zip %1").arg(i) : QString("cmd %1").arg(i));
  t.Open();
  t.gui.Post({MenuEvent, LastPageShortcut, 0});
  t.Pump();
  QCOMPARE(t.app.state.CurrentPage, 2);

  t.Type(control::SearchField, "z");
  QCOMPARE(t.app.state.SearchText, QString("z"));
  QCOMPARE(t.app.state.CurrentPage, 0);
  QCOMPARE(t.Status(), QString("3 items found • Browsing items 1 - 3 • Viewing Page 1 of 1"));
  QCOMPARE(t.VisibleRows(), 3);
  QVERIFY(!t.gui.Visible(control::PageScrollBar));  // pages count the matches: one page

  // The page keys stay on the only page there is.
  t.gui.Post({MenuEvent, NextPageShortcut, 0});
  t.Pump();
  QCOMPARE(t.gui.State(control::PageScrollBar), 0);
  QCOMPARE(t.app.state.CurrentPage, 0);
  QCOMPARE(t.gui.Text(control::RowCommandLabel), QString("zip 0"));
  QCOMPARE(t.app.state.ResultList.size(), std::size_t(12));  // typing never searches again
}

void ResultPageTest::matchRuleWhileTyping_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QStringList>("shown");
  QTest::newRow("command") << "ssh" << QStringList{"ssh host"};
  QTest::newRow("description") << "disk" << QStringList{"du -sh"};
  QTest::newRow("notes") << "tip" << QStringList{"tar xf a.tar"};
  QTest::newRow("upper case typed") << "SSH" << QStringList{"ssh host"};
  QTest::newRow("percent is literal") << "%" << QStringList{"printf %s"};
  QTest::newRow("quote") << "o'b" << QStringList{"grep o'brien"};
  QTest::newRow("spaces trimmed") << "  ssh  " << QStringList{"ssh host"};
  QTest::newRow("nothing") << "qqq" << QStringList{};
}

void ResultPageTest::matchRuleWhileTyping() {
  QFETCH(QString, typed);
  QFETCH(QStringList, shown);
  SnippetWindow t;
  t.Add("ssh host", "log in");
  t.Add("du -sh", "disk usage");
  t.Add("tar xf a.tar", "unpack", "Other", "a tip");
  t.Add("printf %s", "format");
  t.Add("grep o'brien", "quote");
  t.Open();
  t.Type(control::SearchField, typed);
  QStringList rows;
  for (int r = 0; r < t.VisibleRows(); ++r) rows << t.gui.Text(control::RowCommandLabel + r);
  QCOMPARE(rows, shown);
  if (shown.isEmpty()) QCOMPARE(t.Status(), QString("No Snippets were found..."));
}

void ResultPageTest::categoryJumpsToFirstPage() {
  SnippetWindow t;
  for (int i = 0; i < 12; ++i) t.Add(QString("cmd %1").arg(i), "d", i < 7 ? "Networking" : "hacking");
  t.Open();
  t.gui.Post({MenuEvent, NextPageShortcut, 0});
  t.Pump();
  QCOMPARE(t.app.state.CurrentPage, 1);

  t.ChooseCategory(control::CategorySelector, 4);  // "Hacking" matches a stored "hacking"
  QCOMPARE(t.app.state.CategoryFilter, QString("Hacking"));
  QCOMPARE(t.app.state.CurrentPage, 0);
  QCOMPARE(t.gui.State(control::PageScrollBar), 0);
  QCOMPARE(t.Status(), QString("5 items found • Browsing items 1 - 5 • Viewing Page 1 of 1"));
  QCOMPARE(t.gui.Text(control::RowCommandLabel), QString("cmd 7"));

  t.ChooseCategory(control::CategorySelector, 6);  // "Other": none
  QCOMPARE(t.Status(), QString("No Snippets were found..."));
  QCOMPARE(t.VisibleRows(), 0);
}

void ResultPageTest::pinMarker_data() {
  QTest::addColumn<int>("favorite");
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QString>("listed");
  QTest::newRow("pinned") << 1 << "restart nginx" << "📌restart nginx" << "restart nginx";
  QTest::newRow("pinned, empty") << 1 << "" << "📌" << "";
  QTest::newRow("unpinned") << 0 << "restart nginx" << "restart nginx" << "restart nginx";
  QTest::newRow("unpinned with typed marker") << 0 << "📌a 📌b" << "a b" << "a b";
}

void ResultPageTest::pinMarker() {
  QFETCH(int, favorite);
  QFETCH(QString, stored);
  QFETCH(QString, shown);
  QFETCH(QString, listed);
  SnippetWindow t;
  t.Add("cmd", stored, "Other", "", favorite);
  t.Open();
  QCOMPARE(t.gui.Text(control::RowDescriptionLabel), shown);
  QCOMPARE(t.app.state.ResultList.at(0).description, listed);
  // A second render does not stack markers.
  RenderPage(t.app);
  QCOMPARE(t.gui.Text(control::RowDescriptionLabel), shown);
}

void ResultPageTest::rowEditPassesEntryValues() {
  SnippetWindow t;
  t.Add("first", "one", "Networking", "n1", 0);
  t.Add("second", "two", "development", "n2", 1);
  t.Open();
  // Pinned first: row 0 is "second".
  t.Click(control::RowEditButton + 0);
  QVERIFY(t.gui.WindowVisible(window::Editor));
  QCOMPARE(t.app.state.EditorState.mode, EditorMode::Edit);
  QCOMPARE(t.app.state.EditorState.editingKey, QString("second"));
  QCOMPARE(t.gui.Text(control::CommandEditor), QString("second"));
  QCOMPARE(t.gui.Text(control::DescriptionField), QString("two"));
  QCOMPARE(t.gui.Text(control::EditorCategorySelector), QString("Development"));
  QCOMPARE(t.gui.Text(control::NotesEditor), QString("n2"));
  QCOMPARE(t.gui.State(control::PinToggle), 1);
}

void ResultPageTest::multiLineCommandKeepsFullText() {
  SnippetWindow t;
  const QString command = "for f in *; do\n  echo \"$f\"\ndone";
  t.Add(command);
  t.Open();
  QCOMPARE(t.gui.Text(control::RowCommandLabel), command);
  t.Click(control::RowEditButton);
  QCOMPARE(t.gui.Text(control::CommandEditor), command);
}

// The redraw's search over the joined texts of the whole list must give what a plain
// per-field search of each entry gives: never a hit that spans two fields or two entries.
void ResultPageTest::matchAgreesWithPlainSearch_data() {
  QTest::addColumn<QString>("needle");
  QTest::addColumn<QString>("category");
  for (const char* n : {"g", "zq", "restart", "t n", "xf", "e", "k", "ptk", "tar xf a.tar",
                        "a.tar ", "%", "uNPACK", "itssh", "diskrestart", "ARDÉ", "ǅ", "ß", "ss",
                        "👍", "\U0001D400", "\U0001D41A"})
    QTest::newRow(n) << QString::fromUtf8(n) << "All";
  // The sketch joins fields with zero bytes, so a needle holding a NUL finds places where two
  // fields meet ("ssh" then "disk", "run" then the next field); only a NUL in a text matches.
  const QString nul(QChar(0));
  QTest::newRow("sh NUL d, across fields") << "sh" + nul + "d" << "All";
  QTest::newRow("n NUL, at a field's end") << "n" + nul << "All";
  QTest::newRow("a NUL b, inside a text") << "a" + nul + "B" << "All";
  QTest::newRow("NUL b") << nul + "b" << "All";
  QTest::newRow("emoji") << "📌" << "All";
  // Longer texts: lowered sixteen characters at a time up to their first non-ASCII character.
  for (const char* n : {"docker compose up --build", "build ärger", "ärger x", "🚀 ok", "ok q",
                        "@", "?", "#", "~", "q", "Q", "ä", "--build äRGER", "ok q @?",
                        // First, last and inner characters in place, the second one not.
                        "tbr", "rxstart", "ox q @?", "dxcker compose"})
    QTest::newRow(n) << QString::fromUtf8(n) << "All";
  // Characters that share a sketch byte with one in the list (ũ and é, ŋ and ë) must not match.
  QTest::newRow("sketch twin of é") << "rũgard" << "All";
  QTest::newRow("sketch twin, end") << "gardũ" << "All";
  QTest::newRow("non-ASCII, real") << "régardé" << "All";
  QTest::newRow("lone high surrogate") << QString(QChar(0xD800 + 0x35)) << "All";
  QTest::newRow("non-ASCII, one category") << "é" << "Analytics";
  QTest::newRow("nul alone") << QString(QChar(0)) << "All";
  QTest::newRow("empty, all") << "" << "all";
  QTest::newRow("empty, one category") << "" << "Networking";
  QTest::newRow("text, one category") << "e" << "other";
  QTest::newRow("category of other case") << "" << "ANALYTICS";
  QTest::newRow("category nobody has") << "" << "Hacking";
  QTest::newRow("empty category only") << "" << "";
}

void ResultPageTest::matchAgreesWithPlainSearch() {
  QFETCH(QString, needle);
  QFETCH(QString, category);
  ResultEntries list;
  list.Append(Entry("tar xf a.tar", "unpack", "Other", "keep it"));
  list.Append(Entry("ssh", "disk", "Networking", ""));
  list.Append(Entry("restart", "", "networking", "📌 pinned in notes"));
  list.Append(Entry("", "", "Other", ""));
  list.Append(Entry("grep RÉGARDÉ", "Straße ǅ", "analytics", "👍 ok"));
  list.Append(Entry(QString::fromUcs4(U"echo \U0001D400"), "math bold", "Analytics", ""));
  list.Append(Entry("ssh", "", "", ""));
  list.Append(Entry("", "", "Other", ""));
  list.Append(Entry("Docker Compose UP --Build ÄRGER X", "#~ 0123456789abcdefghij", "Other", ""));
  list.Append(Entry("", "", "Other", QString::fromUtf8("abcdefghijklmnopqrst🚀 OK Q @?")));
  list.Append(Entry(QString("printf a") + QChar(0) + "b", "run", "Other", ""));
  const MatchFilter filter = MakeMatchFilter(needle, category);
  // Twice: the second run with the narrower scan that processors without the widest vector
  // instructions run.
  for (const MatchScan scan : {MatchScan::Widest, MatchScan::Narrow}) {
    std::vector<std::int32_t> plain;
    for (std::int32_t i = 0; i < std::int32_t(list.size()); ++i) {
      const ResultEntry& e = list[std::size_t(i)];
      // Lowered from the needle itself, so a filter that lost part of it shows.
      const QString s = TrimSpaces(needle).toLower();
      const bool text = s.isEmpty() || e.command.toLower().contains(s) ||
                        e.description.toLower().contains(s) || e.notes.toLower().contains(s);
      const bool inCategory = filter.allCategories || e.category.toLower() == filter.category;
      QCOMPARE(Matches(e, filter), text && inCategory);
      if (text && inCategory) plain.push_back(i);
    }
    QCOMPARE(list.FindMatches(filter, scan), plain);
  }
}

// Changing an entry after a redraw must show in the next one: the sketch follows each change.
void ResultPageTest::matchFollowsChangesToTheList() {
  ResultEntries list;
  list.Append(Entry("alpha", "", "Other", ""));
  list.Append(Entry("beta", "", "Other", ""));
  const auto find = [&](const char* text, const char* category = "All") {
    return list.FindMatches(MakeMatchFilter(text, category));
  };
  QCOMPARE(find("beta"), (std::vector<std::int32_t>{1}));
  SetEntryTexts(*list.Edit(0), "beta too", "", "Other", "");
  QCOMPARE(find("beta"), (std::vector<std::int32_t>{0, 1}));
  list.Erase(0);
  QCOMPARE(find("beta"), (std::vector<std::int32_t>{0}));
  list.Append(Entry("gamma", "", "Other", ""));
  QCOMPARE(find("gamma"), (std::vector<std::int32_t>{1}));
  SetEntryDescription(*list.Edit(0), "now beta is also gamma");
  QCOMPARE(find("gamma"), (std::vector<std::int32_t>{0, 1}));
  list.Edit(1)->category = "Networking";
  QCOMPARE(find("", "networking"), (std::vector<std::int32_t>{1}));
  QCOMPARE(find("", "other"), (std::vector<std::int32_t>{0}));
  list.Clear();
  QVERIFY(find("").empty());
  QVERIFY(find("", "other").empty());
}

// A list changed entry by entry finds what a list made afresh from the same entries finds,
// for needles at field and entry edges, in the entries before and after the change.
void ResultPageTest::editedListMatchesLikeFreshOne_data() {
  QTest::addColumn<int>("edited");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("category");
  QTest::addColumn<bool>("erase");
  QTest::newRow("first longer") << 0 << "a much longer first command" << "Other" << false;
  QTest::newRow("middle shorter") << 2 << "x" << "Other" << false;
  QTest::newRow("last emptied") << 4 << "" << "Other" << false;
  QTest::newRow("same length") << 1 << "ECHO" << "Other" << false;
  QTest::newRow("non-ASCII, new category") << 3 << "größe ÄRGER" << "Hacking" << false;
  QTest::newRow("first erased") << 0 << "" << "" << true;
  QTest::newRow("middle erased") << 2 << "" << "" << true;
  QTest::newRow("last erased") << 4 << "" << "" << true;
}

void ResultPageTest::editedListMatchesLikeFreshOne() {
  QFETCH(int, edited);
  QFETCH(QString, command);
  QFETCH(QString, category);
  QFETCH(bool, erase);
  const std::vector<ResultEntry> original = {
      Entry("tar xf a.tar", "unpack", "Other", "keep it"), Entry("echo", "say", "Other", "ha"),
      Entry("ssh host", "log in", "Networking", "edge"), Entry("grep é", "find", "Other", ""),
      Entry("last one", "end", "Analytics", "tail")};
  // Not sketched before the change, sketched in turns up to before or after the changed
  // entry (a budget of one unit sketches one entry a turn), and sketched whole.
  for (const std::size_t sketchedFirst : {0, 2, 3, 5}) {
    std::vector<ResultEntry> entries = original;
    ResultEntries changed;
    for (const ResultEntry& e : entries) changed.Append(e);
    for (std::size_t k = 0; k < sketchedFirst; ++k)
      QCOMPARE(changed.PrepareMatching(1), k + 1 == entries.size());
    if (erase) {
      changed.Erase(std::size_t(edited));
      entries.erase(entries.begin() + edited);
    } else {
      auto entry = changed.Edit(std::size_t(edited));
      entry->command = command;
      entry->category = category;
      entries[std::size_t(edited)].command = command;
      entries[std::size_t(edited)].category = category;
    }
    ResultEntries fresh;
    for (const ResultEntry& e : entries) fresh.Append(e);
    QCOMPARE(changed.size(), fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) QCOMPARE(changed[i].command, fresh[i].command);
    for (const char* needle : {"a", "e", "end", "ha", "ssh", "edge", "longer", "tail", "x", "é",
                               "ärger", "echo", "keep it", "t", "z"}) {
      for (const char* in : {"All", "Other", "Hacking", "Networking", "Analytics"}) {
        const MatchFilter filter = MakeMatchFilter(needle, in);
        QCOMPARE(changed.FindMatches(filter), fresh.FindMatches(filter));
      }
    }
  }
}


// The opening does not wait for the sketch: it is made in idle turns while the window waits
// for the user, so the first keystroke has only the scan left. The turns end with the
// window and begin again at the next opening.
void ResultPageTest::listIsSketchedWhileTheWindowWaits() {
  SnippetWindow t;
  for (int i = 0; i < 300; ++i) t.Add(QString("cmd %1 ").arg(i) + QString(1000, u'x'));
  const ResultEntries& list = t.app.state.ResultList;
  ShowMainWindow(t.app, WindowOrigin::FromHotKey);
  QCOMPARE(list.size(), std::size_t(300));
  QVERIFY(!list.MatchingPrepared());
  Event turn;
  QVERIFY(t.gui.TakeEvent(turn));
  Dispatch(t.app, turn);  // one turn is not the whole list
  QVERIFY(!list.MatchingPrepared());
  CloseMainWindow(t.app);
  t.Pump();
  QVERIFY(!t.app.state.MatchPreparationQueued);
  t.Open();
  QVERIFY(list.MatchingPrepared());
  t.Type(control::SearchField, "cmd 29");
  QCOMPARE(t.Status(), "11 items found • Browsing items 1 - 5 • Viewing Page 1 of 3");
}

// A search that reads the rows the list held copies their sketch instead of making it again:
// the list it gives finds what a list made afresh finds, whether the previous one was
// sketched whole, in part or not at all, with a new row among the repeated ones and a
// repeated row whose category changed.
void ResultPageTest::listReadAgainKeepsItsSketch_data() {
  QTest::addColumn<std::size_t>("previousSketched");
  QTest::newRow("previous not sketched") << std::size_t(0);
  QTest::newRow("previous sketched in part") << std::size_t(2);
  QTest::newRow("previous sketched whole") << std::size_t(4);
}

void ResultPageTest::listReadAgainKeepsItsSketch() {
  QFETCH(std::size_t, previousSketched);
  const std::vector<ResultEntry> before = {
      Entry("tar xf a.tar", "unpack", "Other", "keep it"), Entry("grep é", "find", "Other", ""),
      Entry("ssh host", "log in", "Networking", "edge"), Entry("last one", "end", "Analytics", "tail")};
  ResultEntries previous;
  for (const ResultEntry& e : before) previous.Append(e);
  for (std::size_t k = 0; k < previousSketched; ++k) previous.PrepareMatching(1);
  std::vector<ResultEntry> after = {before[0], Entry("brand new", "ärger", "Hacking", "x"),
                                    before[1], before[2], before[3]};
  after[3].category = "Development";
  ResultEntries read;
  read.AppendAlike(after[0], previous, 0);
  read.Append(after[1]);
  if (previous.MatchingPrepared()) read.PrepareMatching();  // as a search reading along does
  read.AppendAlike(after[2], previous, 1);
  read.AppendAlike(after[3], previous, 2);
  read.AppendAlike(after[4], previous, 3);
  QCOMPARE(read.MatchingPrepared(), previous.MatchingPrepared());
  ResultEntries fresh;
  for (const ResultEntry& e : after) fresh.Append(e);
  for (const char* needle : {"", "a", "e", "é", "ärger", "ssh", "edge", "tail", "new", "t", "z",
                             "keep it"}) {
    for (const char* in : {"All", "Other", "Hacking", "Networking", "Development", "Analytics"}) {
      const MatchFilter filter = MakeMatchFilter(needle, in);
      QCOMPARE(read.FindMatches(filter), fresh.FindMatches(filter));
    }
  }
}

QTEST_MAIN(ResultPageTest)
#include "test_result_page.moc"
