// "Import..." in the gear menu on real widgets: the open dialog (a fake), the one message
// with the counts, and the list and page showing the library afterwards.
#include <QMenu>
#include <QtTest>

#include "app/menu_items.h"
#include "app/menus.h"
#include "snippet_window_fixture.h"
#include "store/snippets.h"

namespace {

// Triggers the import from the gear menu of a real window and checks the message, the list and the
// database afterwards. A case queues a path in openPaths as the user's answer to the open dialog,
// then Choose picks the menu item and lets the window handle its events. With nothing queued, the
// dialog counts as cancelled.
QString Fixture(const QString& name) {
  return QFINDTESTDATA(QStringLiteral("fixtures/import/") + name);
}

void Choose(SnippetWindow& t, const QString& text) {
  // Items are matched by their exact text, and a text no item has triggers nothing.
  for (QAction* a : MenuOf(t.gui, menu_item::GearMenu)->actions())
    if (a->text() == text) a->trigger();
  // Events still waiting are handled here, so the checks see the finished state.
  t.Pump();
}

}  // namespace

class ImportWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void importRefreshesTheListAndTellsTheCounts() {
    SnippetWindow t;
    t.Add("already there", "d", "Other", "", 1);
    t.Open();
    QCOMPARE(t.VisibleRows(), 1);
    t.alerts.openPaths.push_back(Fixture("duplicates_pins.csv"));
    Choose(t, "Import...");
    QCOMPARE(t.alerts.openDialogTitles.size(), std::size_t(1));
    QVERIFY(t.alerts.openPatterns.at(0).contains("*.cheat"));
    QCOMPARE(t.alerts.shown.size(), std::size_t(1));
    QCOMPARE(t.alerts.shown[0].title, QString("Import Complete!"));
    QCOMPARE(t.alerts.shown[0].text, QString("Imported: 8\nDuplicates skipped: 2\n"
                                             "Pins dropped: 3\nInvalid records: 0"));
    QCOMPARE(t.alerts.shown[0].icon, AlertIcon::Note);
    QCOMPARE(t.sound.played, std::vector<SoundKind>{SoundKind::Done});
    // One snippet was there and eight came in: 1 + 8 = 9.
    QCOMPARE(t.app.state.ResultList.size(), std::size_t(9));
    QVERIFY(t.VisibleRows() > 1);
    // Favorites fill up to the limit and no further, which goes with the three pins reported as
    // dropped.
    QCOMPARE(t.Count("SELECT COUNT(*) FROM commands WHERE favorite = 1"), kPinLimit);
  }

  void invalidLinesAreListed() {
    SnippetWindow t;
    t.Open();
    // Eight records are invalid and five reasons are shown, so the last line counts 8 - 5 = 3.
    t.alerts.openPaths.push_back(Fixture("invalid.csv"));
    Choose(t, "Import...");
    QCOMPARE(t.alerts.shown.size(), std::size_t(1));
    // The first five with their reasons; the rest counted.
    QVERIFY2(t.alerts.shown[0].text.endsWith(
                 "Invalid records: 8\nline 3: a quote stands inside a field\n"
                 "line 4: it has 4 fields, not the export's 7\nline 5: it is not UTF-8 text\n"
                 "line 6: it has no command\nline 7: the description is 71 characters long; a "
                 "snippet can keep at most 70\n... and 3 more"),
             qPrintable(t.alerts.shown[0].text));
  }

  void failureIsAnErrorAndChangesNothing() {
    SnippetWindow t;
    t.Add("mine");
    t.Open();
    t.alerts.openPaths.push_back(Fixture("snippets.toml"));
    // The trigger comes after the first snippet is added, so that one is stored and the inserts of
    // the import abort.
    QVERIFY(t.Sql("CREATE TRIGGER refuse BEFORE INSERT ON commands "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    Choose(t, "Import...");
    QCOMPARE(t.alerts.shown.size(), std::size_t(1));
    QCOMPARE(t.alerts.shown[0].title, QString("Error!"));
    QVERIFY2(t.alerts.shown[0].text.contains("Nothing was imported"),
             qPrintable(t.alerts.shown[0].text));
    // The count is still the one snippet from before, with no part of the import left.
    QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), 1);
  }

  void cancelledDialogDoesNothing() {
    SnippetWindow t;
    t.Open();
    Choose(t, "Import...");
    // The dialog did open, so the missing message comes from the cancelling and not from a menu
    // item that was not found.
    QCOMPARE(t.alerts.openDialogTitles.size(), std::size_t(1));
    QVERIFY(t.alerts.shown.empty());
  }
};

QTEST_MAIN(ImportWindowTest)
#include "test_import_window.moc"
