// The window's orders: the gear menu's "Best Matches First" and "Most Used First" switches,
// each remembered under a key of its own, and the uses the most-used order counts (a copy
// or a paste from the window; not viewing or editing).
#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>
#include <QtTest>
#include <cmath>

#include "app/menu_items.h"
#include "app/menus.h"
#include "app/preferences.h"
#include "paste/fill_sheet.h"
#include "paste/paste.h"
#include "snippet_window_fixture.h"
#include "ui/editor.h"

namespace {

// Newest first as added; the oldest, "rsync -a", was used three times in 2020.
void AddLibrary(SnippetWindow& t) {
  for (const char* command : {"digit git", "legit", "git status"}) t.Add(command, "desc");
  t.Add("ls -la", "list with git info");
  t.Add("rsync -a src dst", "desc");
  const qint64 used = 1'600'000'000;
  QVERIFY(Execute(t.app.state.Database,
                  "INSERT INTO snippet_usage (snippet_id, use_count, last_used, rank) SELECT id, "
                  "3, ?1, ?2 FROM commands WHERE command = 'rsync -a src dst'",
                  {used, used / kUsageHalfLifeSeconds + std::log2(3.0)}));
}

QStringList Shown(SnippetWindow& t) {
  QStringList rows;
  for (int row = 0; row < t.VisibleRows(); ++row) rows << t.gui.Text(control::RowCommandLabel + row);
  return rows;
}

int Uses(SnippetWindow& t, const QString& command) {
  t.app.state.RecordingUse->Finish();
  return t.Count(QStringLiteral("SELECT COALESCE(SUM(use_count), 0) FROM snippet_usage JOIN "
                                "commands ON id = snippet_id WHERE command = '%1'")
                     .arg(command));
}

}  // namespace

class MatchOrderTest : public QObject {
  Q_OBJECT
 private slots:
  // Each row: the switches chosen in the gear menu, the search text, the rows shown.
  void switchesReorderTheWindow_data() {
    QTest::addColumn<QList<int>>("chosen");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("shown");
    const int best = menu_item::BestMatchesFirst, used = menu_item::MostUsedFirst;
    QTest::newRow("both off: the window's rule and order")
        << QList<int>{} << "git" << QStringList{"digit git", "legit", "git status", "ls -la"};
    QTest::newRow("best matches first")
        << QList<int>{best} << "git" << QStringList{"git status", "digit git", "legit", "ls -la"};
    QTest::newRow("best matches: every word")
        << QList<int>{best} << "rsync dst" << QStringList{"rsync -a src dst"};
    QTest::newRow("the window's rule: the text as one piece")
        << QList<int>{used} << "rsync dst" << QStringList{};
    QTest::newRow("most used first, nothing typed")
        << QList<int>{used} << ""
        << QStringList{"rsync -a src dst", "digit git", "legit", "git status", "ls -la"};
    QTest::newRow("both off, nothing typed: newest first")
        << QList<int>{} << ""
        << QStringList{"digit git", "legit", "git status", "ls -la", "rsync -a src dst"};
    QTest::newRow("switched on and off again")
        << QList<int>{best, best} << "git" << QStringList{"digit git", "legit", "git status", "ls -la"};
  }
  void switchesReorderTheWindow() {
    QFETCH(QList<int>, chosen);
    QFETCH(QString, search);
    QFETCH(QStringList, shown);
    SnippetWindow t;
    AddLibrary(t);
    t.Open();
    BuildPopupMenu(t.app, false);
    t.app.state.SearchText = search;
    RenderPage(t.app);
    for (const int item : chosen) {
      t.gui.Post({MenuEvent, item, 0});
      t.Pump();
    }
    QCOMPARE(Shown(t), shown);
    QCOMPARE(t.app.state.MatchCount, qint64(shown.size()));
    // Marked, and remembered under its own key for the next start.
    QSettings store(t.SettingsPath(), QSettings::IniFormat);
    for (const int item : {menu_item::BestMatchesFirst, menu_item::MostUsedFirst}) {
      const bool on = chosen.count(item) % 2 == 1;
      QCOMPARE(t.gui.MenuItemMarked(menu_item::GearMenu, item), on);
      const char* key = item == menu_item::BestMatchesFirst ? "BestMatchesFirst" : "MostUsedFirst";
      if (chosen.contains(item)) QCOMPARE(store.value(key).toInt(), on ? 1 : 0);
      else QVERIFY(!store.contains(key));  // both off by default, nothing written
    }
    PreferenceValues before = t.app.state.Preferences;
    t.app.state.Preferences = PreferenceValues();
    LoadPreferences(t.app);
    QCOMPARE(t.app.state.Preferences.BestMatchesFirst, before.BestMatchesFirst);
    QCOMPARE(t.app.state.Preferences.MostUsedFirst, before.MostUsedFirst);
  }

  void copiesArePastesAreUsesViewingIsNot() {
    SnippetWindow t;
    AddLibrary(t);
    t.Add("ssh <host>", "with a placeholder");
    t.Open();
    // Copied by its row's button and by Return in the search field.
    const QString first = t.gui.Text(control::RowCommandLabel);
    t.Click(control::RowCopyButton);
    QCOMPARE(Uses(t, first), 1);
    CopyShownRow(t.app, 0);
    QCOMPARE(Uses(t, first), 2);
    // The list knows at once: with most used first it leads.
    t.app.state.Preferences.MostUsedFirst = 1;
    RenderPage(t.app);
    QCOMPARE(t.gui.Text(control::RowCommandLabel), first);
    // Opened in the editor and saved unchanged: no use.
    OpenEditor(t.app, EditorMode::Edit, {.command = "legit", .description = "desc"});
    SaveSnippet(t.app);
    QCOMPARE(Uses(t, "legit"), 0);
    // With placeholders: cancelled, no use; filled and copied, one; the template, one. (The
    // save of a short library closes the window: open it again to hold the sheet.)
    if (!t.gui.WindowExists(window::Main)) t.Open();
    CopySnippet(t.app, "ssh <host>");
    CloseFillSheet(t.app);
    QCOMPARE(Uses(t, "ssh <host>"), 0);
    CopySnippet(t.app, "ssh <host>");
    AcceptFill(t.app);
    QCOMPARE(Uses(t, "ssh <host>"), 1);
    CopySnippet(t.app, "ssh <host>");
    CopyFillTemplate(t.app);
    QCOMPARE(Uses(t, "ssh <host>"), 2);
    // Pasted into the terminal: one more.
    t.app.state.Preferences.AlwaysPaste = 1;
    CopySnippet(t.app, "legit");
    QCOMPARE(Uses(t, "legit"), 1);
  }

  // A library that failed its check at start-up is kept read-only for its rescue: a copy
  // still works, but neither its use nor the values given to its placeholders are written.
  void aLibraryKeptForItsRescueIsNotWritten() {
    SnippetWindow t;
    t.Add("ls -la", "plain");
    t.Add("ssh <host>", "with a placeholder");
    t.Open();
    QVERIFY(Open(t.app.state.Database, t.app.state.DatabasePath, OpenMode::ReadOnly));
    CopySnippet(t.app, "ls -la");
    CopySnippet(t.app, "ssh <host>");
    t.Pump();
    QVERIFY(t.gui.WindowExists(window::FillSheet));
    t.gui.SetText(control::FillField, QStringLiteral("db1"));
    AcceptFill(t.app);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ssh db1"));
    t.app.state.RecordingUse->Finish();
    t.app.state.Remembering->Finish();
    QVERIFY(Open(t.app.state.Database, t.app.state.DatabasePath));
    QCOMPARE(t.Count(QStringLiteral("SELECT COUNT(*) FROM snippet_usage")), 0);
    QCOMPARE(t.Count(QStringLiteral("SELECT COUNT(*) FROM placeholder_values")), 0);
  }
};

QTEST_MAIN(MatchOrderTest)
#include "test_match_order.moc"
