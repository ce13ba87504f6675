/*
 * Drives the main snippet window on real Qt widgets and checks what a user would see: its place,
 * texts, paging, searching, copying and colours. Each test builds a SnippetWindow, fills it with
 * snippets where rows matter, and opens it before it looks up controls by id. Input goes in as
 * posted program events or as Qt key and wheel events, and the results are read from the widgets,
 * the program's state or the clipboard. The colour tests change the palette of the whole
 * application, so they set it before the window is built and put the old one back afterwards.
 */
#include <QClipboard>
#include <QWheelEvent>
#include <QDir>
#include <QMenu>
#include <QtTest>
#include <cmath>

#include "app/menu_items.h"
#include "snippet_window_fixture.h"

// The tests with a _data slot run once for each row of its table; the others run once.
class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void placement_data();
  void placement();
  void fixedTexts();
  void categoryResetsToAll();
  void searchTextSurvivesCloseButtonOnly_data();
  void searchTextSurvivesCloseButtonOnly();
  void searchFieldLowerCasesAndLimits();
  void shortcutsReachDispatchFromSearchField_data();
  void shortcutsReachDispatchFromSearchField();
  void wheelPagesOverTheWholeList_data();
  void wheelPagesOverTheWholeList();
  void keysCopyARowShown_data();
  void keysCopyARowShown();
  void iconsShowOnTheThemeWithToolTips_data();
  void iconsShowOnTheThemeWithToolTips();
  void menuCheckMarksShowOnADarkTheme();
  void screenshot();
};

void MainWindowTest::placement_data() {
  QTest::addColumn<bool>("fromStatusItem");
  QTest::addColumn<int>("pointerX");
  QTest::addColumn<QPoint>("expected");
  QTest::addColumn<bool>("closable");
  // The expected places are worked out from the real screen size, so the rows hold on other
  // screens too, as long as the screen starts at 0,0 and is at least 714 pixels wide; on a
  // narrower one the first row would hit the right edge.
  const Rect screen = [] {
    const QRect g = QGuiApplication::primaryScreen()->geometry();
    return Rect{g.x(), g.y(), g.width(), g.height()};
  }();
  // The window is centred under the pointer: 400 less half of the 620 width gives 90.
  QTest::newRow("tray, pointer far from the edge") << true << 400 << QPoint(90, 0) << false;
  // The window with its frame stays inside the screen: the offscreen platform draws a 2-px
  // frame on every side, 624 in all.
  QTest::newRow("tray, pointer 100 from the right edge")
      << true << screen.w - 100 << QPoint(screen.w - 624, 0) << false;
  // The last pointer position that needs no shift: w - 314 - 310 is w - 624, exactly the limit.
  QTest::newRow("tray, window just fits") << true << screen.w - 314 << QPoint(screen.w - 624, 0)
                                          << false;
  // One pixel further right would give w - 623, so the window is held at w - 624.
  QTest::newRow("tray, one pixel short") << true << screen.w - 313 << QPoint(screen.w - 624, 0)
                                         << false;
  // Opened by hot key, the window ignores the pointer and is centred by its size without the
  // frame.
  QTest::newRow("hot key, centred") << false << 400
                                    << QPoint((screen.w - 620) / 2, (screen.h - 510) / 2) << true;
}

void MainWindowTest::placement() {
  QFETCH(bool, fromStatusItem);
  QFETCH(int, pointerX);
  QFETCH(QPoint, expected);
  QFETCH(bool, closable);
  SnippetWindow t;
  QCursor::setPos(pointerX, 300);
  // Makes sure the platform really moved the pointer, since the tray rows depend on it.
  QCOMPARE(QCursor::pos().x(), pointerX);
  t.Open(fromStatusItem ? WindowOrigin::FromStatusItem : WindowOrigin::FromHotKey);
  QWidget* w = t.Window();
  QVERIFY(w->isVisible());
  // From the tray: below the space a top panel reserves.
  const int topPanel = t.gui.AvailableScreenRect(0).y - t.gui.ScreenRect(0).y;
  // The flag counts as 0 or 1, so the panel's height is added for the tray only. pos() includes
  // the window frame while size() below leaves it out.
  QCOMPARE(w->pos(), expected + QPoint(0, topPanel * fromStatusItem));
  QCOMPARE(w->size(), QSize(620, 510));
  const Qt::WindowFlags flags = w->windowFlags();
  QCOMPARE(bool(flags & Qt::WindowCloseButtonHint), closable);
  QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
}

void MainWindowTest::fixedTexts() {
  SnippetWindow t;
  t.Open();
  QCOMPARE(t.Window()->windowTitle(), QString("Quorvil v1.01"));
  auto* field = qobject_cast<QLineEdit*>(ControlWidget(t.gui, control::SearchField));
  QCOMPARE(field->placeholderText(), QString("Search for Snippets..."));
  auto* combo = qobject_cast<QComboBox*>(ControlWidget(t.gui, control::CategorySelector));
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  // The order matters as well as the names: other tests choose a category by its index, such as 3
  // for Networking.
  QCOMPARE(items, QStringList({"All", "Administration", "Development", "Networking", "Hacking",
                               "Analytics", "Other"}));
  QCOMPARE(t.gui.Text(control::AddSnippetButton), QString("Add New Snippet (Ctrl+A)"));
  QVERIFY(t.gui.FontLoaded(font::StatusFont));
  QVERIFY(ControlWidget(t.gui, control::StatusLine)->font().bold());
  QVERIFY(!ControlWidget(t.gui, control::AddSnippetButton)->font().bold());
  QCOMPARE(ControlWidget(t.gui, control::StatusLine)->geometry(), QRect(0, 430, 620, 25));
}

void MainWindowTest::categoryResetsToAll() {
  SnippetWindow t;
  t.Add("a", "d", "Networking");
  t.Add("b", "d", "Other");
  t.Open();
  // Index 3 is Networking, which leaves one of the two snippets.
  t.ChooseCategory(control::CategorySelector, 3);
  QCOMPARE(t.VisibleRows(), 1);
  t.gui.Post({CloseWindowEvent, window::Main, 0});
  t.Pump();
  QVERIFY(!t.gui.WindowExists(window::Main));
  t.Open();
  // The selector, the filter in the state and the rows are checked apart, because a reset of one
  // alone would leave the window showing something other than it says.
  QCOMPARE(t.gui.State(control::CategorySelector), 0);
  QCOMPARE(t.app.state.CategoryFilter, QString("all"));
  QCOMPARE(t.VisibleRows(), 2);
}

// `how` holds the type of the event that closes the window, and `nextField` the search text
// expected at the next opening.
void MainWindowTest::searchTextSurvivesCloseButtonOnly_data() {
  QTest::addColumn<int>("how");
  QTest::addColumn<QString>("nextField");
  QTest::newRow("close button") << int(CloseWindowEvent) << "ssh";
  QTest::newRow("escape") << int(MenuEvent) << "";
  QTest::newRow("hot key") << int(HotKeyEvent) << "";
}

void MainWindowTest::searchTextSurvivesCloseButtonOnly() {
  QFETCH(int, how);
  QFETCH(QString, nextField);
  SnippetWindow t;
  t.Add("ssh host");
  t.Add("ls");
  t.Open();
  t.Type(control::SearchField, "ssh");
  // Escape arrives as a menu event that carries the shortcut's id, while the other two ways carry
  // the window's id.
  if (how == MenuEvent) t.gui.Post({MenuEvent, window_shortcut::DismissShortcut, 0});
  else t.gui.Post({how, window::Main, 0});
  t.Pump();
  QVERIFY(!t.gui.WindowExists(window::Main));
  // The results are dropped on closing in all three cases, even when the search text is kept.
  QVERIFY(t.app.state.ResultList.empty());
  t.Open();
  QCOMPARE(t.gui.Text(control::SearchField), nextField);
  // The next opening shows the matches of that text: fewer rows when it was kept.
  QCOMPARE(t.VisibleRows(), nextField.isEmpty() ? 2 : 1);
}

void MainWindowTest::searchFieldLowerCasesAndLimits() {
  SnippetWindow t;
  t.Add("grep");
  t.Open();
  t.Type(control::SearchField, "GREP");
  QCOMPARE(t.gui.Text(control::SearchField), QString("grep"));
  QCOMPARE(t.VisibleRows(), 1);
  // The new text goes in behind "grep" and the field stops at 70 characters: 4 + 66, so the last
  // four of the 70 x's are dropped.
  t.Type(control::SearchField, QString(70, 'x'));
  QCOMPARE(t.gui.Text(control::SearchField).size(), 70);
  QCOMPARE(t.app.state.SearchText, "grep" + QString(66, 'x'));
}

void MainWindowTest::shortcutsReachDispatchFromSearchField_data() {
  QTest::addColumn<QList<int>>("keys");  // Qt keys, Ctrl+A as Qt::CTRL | Qt::Key_A
  QTest::addColumn<int>("page");
  QTest::addColumn<bool>("editorShown");
  QTest::addColumn<bool>("windowOpen");
  // Twelve snippets at five rows a page give pages 0 to 2, the last with two rows. Down moves one
  // page, and Right lands on the last.
  QTest::newRow("down") << QList<int>{Qt::Key_Down} << 1 << false << true;
  QTest::newRow("down, up") << QList<int>{Qt::Key_Down, Qt::Key_Up} << 0 << false << true;
  QTest::newRow("right") << QList<int>{Qt::Key_Right} << 2 << false << true;
  QTest::newRow("right, left") << QList<int>{Qt::Key_Right, Qt::Key_Left} << 0 << false << true;
  QTest::newRow("ctrl+a") << QList<int>{(Qt::CTRL | Qt::Key_A).toCombined()} << 0 << true << true;
  // The page given here is not compared, because the test ends once the window is seen to be gone.
  QTest::newRow("escape") << QList<int>{Qt::Key_Escape} << 0 << false << false;
  // The paging keys do what the arrows do.
  QTest::newRow("page down") << QList<int>{Qt::Key_PageDown} << 1 << false << true;
  QTest::newRow("page down, page up") << QList<int>{Qt::Key_PageDown, Qt::Key_PageUp} << 0 << false << true;
  QTest::newRow("end") << QList<int>{Qt::Key_End} << 2 << false << true;
  QTest::newRow("end, home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0 << false << true;
}

void MainWindowTest::shortcutsReachDispatchFromSearchField() {
  QFETCH(QList<int>, keys);
  QFETCH(int, page);
  QFETCH(bool, editorShown);
  QFETCH(bool, windowOpen);
  SnippetWindow t;
  t.AddMany(12);
  t.Open();
  t.Activate();
  // The text matches all twelve commands, so the page count stays at three, and it gives the keys
  // something to edit if they reached the field as ordinary input.
  t.Type(control::SearchField, "cmd");
  QVERIFY(ControlWidget(t.gui, control::SearchField)->hasFocus());
  for (int key : keys) {
    // Splits the stored number back into key and modifiers: Ctrl+A was put in the table as one
    // int.
    const QKeyCombination combined = QKeyCombination::fromCombined(key);
    t.Key(combined.key(), combined.keyboardModifiers());
  }
  QCOMPARE(t.gui.WindowExists(window::Main), windowOpen);
  if (!windowOpen) return;
  QCOMPARE(t.app.state.CurrentPage, page);
  QCOMPARE(t.gui.WindowVisible(window::Editor), editorShown);
  QCOMPARE(t.gui.Text(control::SearchField), QString("cmd"));  // the keys did not edit it
}

// The wheel pages wherever it turns over the window, not only over the narrow scroll bar;
// the category pop-up keeps its own.
void MainWindowTest::wheelPagesOverTheWholeList_data() {
  QTest::addColumn<int>("over");
  QTest::addColumn<int>("notches");  // down is positive
  QTest::addColumn<int>("page");
  QTest::newRow("row label, down") << control::RowCommandLabel << 1 << 1;
  // The ids of a row's controls follow one another, so + 2 is the copy button of the third row.
  QTest::newRow("copy button, down twice") << control::RowCopyButton + 2 << 2 << 2;
  // Zero notches stands for one down and one up, which must end on the first page again.
  QTest::newRow("status line, down then up") << control::StatusLine << 0 << 0;
  QTest::newRow("search field, down") << control::SearchField << 1 << 1;
  QTest::newRow("scroll bar, down") << control::PageScrollBar << 1 << 1;
}

void MainWindowTest::wheelPagesOverTheWholeList() {
  QFETCH(int, over);
  QFETCH(int, notches);
  QFETCH(int, page);
  SnippetWindow t;
  t.AddMany(12);
  t.Open();
  QWidget* target = ControlWidget(t.gui, over);
  QVERIFY(target);
  // An angle of 120 is one notch of a usual wheel, and a negative one turns down. The event is
  // delivered at once; Pump then lets the program handle what it set off.
  auto turn = [&](int delta) {
    QWheelEvent wheel(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
    t.Pump();
  };
  if (notches == 0) {
    turn(-120);
    turn(120);
  }
  for (int i = 0; i < notches; ++i) turn(-120);
  QCOMPARE(t.app.state.CurrentPage, page);
}

// Return in the search field copies the first row shown, Ctrl+1 to Ctrl+5 the row of that
// number; a number past the rows shown copies nothing.
void MainWindowTest::keysCopyARowShown_data() {
  QTest::addColumn<QString>("search");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("copied");
  QTest::newRow("Return, all shown") << "" << int(Qt::Key_Return) << "cmd 0";
  QTest::newRow("keypad Enter") << "" << int(Qt::Key_Enter) << "cmd 0";
  QTest::newRow("Return, matches of a search") << "cmd 7" << int(Qt::Key_Return) << "cmd 7";
  // "older" is what the clipboard held before the key, so finding it there afterwards means that
  // nothing was copied.
  QTest::newRow("Return, no match") << "nothing" << int(Qt::Key_Return) << "older";
  QTest::newRow("Ctrl+1") << "" << (Qt::CTRL | Qt::Key_1).toCombined() << "cmd 0";
  // Key numbers start at 1 and the commands at 0, so the fifth row holds "cmd 4".
  QTest::newRow("Ctrl+5") << "" << (Qt::CTRL | Qt::Key_5).toCombined() << "cmd 4";
  QTest::newRow("Ctrl+2 of one match") << "cmd 7" << (Qt::CTRL | Qt::Key_2).toCombined() << "older";
}

void MainWindowTest::keysCopyARowShown() {
  QFETCH(QString, search);
  QFETCH(int, key);
  QFETCH(QString, copied);
  SnippetWindow t;
  t.AddMany(8);
  t.Open();
  t.Activate();
  if (!search.isEmpty()) t.Type(control::SearchField, search);
  // Set after opening and typing, just before the key, so that a change can only come from the
  // key.
  QGuiApplication::clipboard()->setText("older");
  const QKeyCombination combined = QKeyCombination::fromCombined(key);
  t.Key(combined.key(), combined.keyboardModifiers());
  QCOMPARE(QGuiApplication::clipboard()->text(), copied);
  QCOMPARE(t.gui.Text(control::SearchField), search);  // the keys did not edit the field
}

// Renders the window with a few snippets and the editor for a look; not compared.
namespace {

// Relative luminance as WCAG defines it: each channel is scaled to 0..1 and made linear, then
// weighted by how bright it looks. Black gives 0 and white 1.
double Luminance(QColor c) {
  auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The order of the colours does not matter. The result runs from 1 for equal colours to 21 for
// black and white, (1 + 0.05) / (0 + 0.05).
double Contrast(QColor a, QColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast any pixel of the symbol in the middle of a button reaches against
// the button's own face.
double SymbolContrast(QWidget* button) {
  // grab() draws the widget into a pixmap, so the colours measured are those really painted, not
  // those the palette promises.
  const QImage image = button->grab().toImage();
  const QColor face = button->palette().color(QPalette::Button);
  const QPoint centre = image.rect().center();
  // 1.0 is the lowest contrast there can be. The maximum is taken because smoothed edges blend
  // into the face, and only the solid parts of a symbol show its true colour.
  double best = 1.0;
  // Looks at 21 by 21 pixels around the centre, which keeps the button's border out; the button
  // must be at least that large.
  for (int y = centre.y() - 10; y <= centre.y() + 10; ++y)
    for (int x = centre.x() - 10; x <= centre.x() + 10; ++x)
      best = std::max(best, Contrast(image.pixelColor(x, y), face));
  return best;
}

QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor("#2b2b2b"));
  dark.setColor(QPalette::WindowText, QColor("#eeeeee"));
  dark.setColor(QPalette::Base, QColor("#1e1e1e"));
  dark.setColor(QPalette::Text, QColor("#eeeeee"));
  // Against this face the text colour #eeeeee reaches about 9.8:1, while a symbol left black would
  // reach about 1.8:1 and miss the 3:1 asked for.
  dark.setColor(QPalette::Button, QColor("#3a3a3a"));
  dark.setColor(QPalette::ButtonText, QColor("#eeeeee"));
  // Must follow the line above, which sets the role for all colour groups and would overwrite this
  // one.
  dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#7a7a7a"));
  return dark;
}

}  // namespace

// The copy, delete and gear symbols are drawn in the palette's text colour: on a dark theme
// they stand out from the buttons as on a light one (3:1, the contrast asked of graphics),
// and each says what it does when pointed at.
void MainWindowTest::iconsShowOnTheThemeWithToolTips_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("light theme") << false;
  QTest::newRow("dark theme") << true;
}

void MainWindowTest::iconsShowOnTheThemeWithToolTips() {
  QFETCH(bool, dark);
  const QPalette before = QApplication::palette();
  if (dark) QApplication::setPalette(DarkPalette());
  {
    // The inner block destroys the window before the old palette returns, so it lives under one
    // palette from start to end.
    SnippetWindow t;
    t.Add("uptime", "How long the machine has been up");
    t.Open();
    const struct {
      int id;
      const char* toolTip;
    } buttons[] = {{control::RowCopyButton, "Copy"},
                   {control::RowDeleteButton, "Delete"},
                   {control::RowEditButton, "Edit"},
                   {control::GearButton, "Menu"}};
    for (const auto& b : buttons) {
      QWidget* button = ControlWidget(t.gui, b.id);
      QVERIFY(button);
      QCOMPARE(button->toolTip(), QString(b.toolTip));
      if (b.id == control::RowEditButton) continue;  // a text button, drawn by the style
      // Without an offset the row ids mean the first row, here the only snippet.
      const double contrast = SymbolContrast(button);
      QVERIFY2(contrast >= 3.0, qPrintable(QString("%1: contrast %2").arg(b.toolTip).arg(contrast)));
    }
  }
  QApplication::setPalette(before);
}

// The gear menu's check marks are drawn in the dark palette's text colour as well.
void MainWindowTest::menuCheckMarksShowOnADarkTheme() {
  const QPalette before = QApplication::palette();
  QApplication::setPalette(DarkPalette());
  {
    SnippetWindow t;
    t.Add("uptime");
    t.Open();
    // The marked item has to be the first of the menu, because the first action's rectangle is the
    // one measured below.
    t.gui.SetMenuItemMark(menu_item::GearMenu, menu_item::AlwaysPaste, true);
    QMenu* menu = MenuOf(t.gui, menu_item::GearMenu);
    // popup() returns at once, where exec() would wait for a choice; the next line gives the menu
    // time to appear.
    menu->popup(QPoint(10, 10));
    QTRY_VERIFY(menu->isVisible());
    const QImage image = menu->grab().toImage();
    const QRect item = menu->actionGeometry(menu->actions().first());
    const QColor face = menu->palette().color(QPalette::Window);
    double best = 1.0;
    // Scans a square as wide as the item is high at its left end, where the mark is drawn. A wider
    // area would take in the label, whose contrast would hide a missing mark.
    for (int y = item.top(); y <= item.bottom(); ++y)
      for (int x = item.left(); x < item.left() + item.height(); ++x)
        best = std::max(best, Contrast(image.pixelColor(x, y), face));
    // Closed before the check, so that a failure does not leave the menu open.
    menu->close();
    QVERIFY2(best >= 3.0, qPrintable(QString("check mark contrast %1").arg(best)));
  }
  QApplication::setPalette(before);
}

void MainWindowTest::screenshot() {
  SnippetWindow t;
  t.Add("docker ps -a --format '{{.Names}}\\t{{.Status}}'", "List every container with its status",
        "Development", "", 1);
  // A command of several lines, to show how a row and the editor present it.
  t.Add("for f in *.log; do\n  gzip \"$f\"\ndone", "Compress every log file here", "Administration");
  t.Add("ss -tulpn", "Listening sockets and the programs behind them", "Networking");
  t.Add("git log --graph --oneline --decorate --all --date-order --color=always | less -R",
        "A readable history of every branch", "Development");
  t.Add("du -sh * | sort -h", "", "Analytics");
  // Makes nine snippets in all, more than the five rows of one page.
  for (int i = 0; i < 4; ++i) t.Add(QString("echo %1").arg(i));
  t.Open();
  const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
  // save() does not create folders and would return false without this one.
  QDir().mkpath(folder);
  QVERIFY(t.Window()->grab().save(folder + "/main_window.png"));
  // The main window's picture is already taken; the click opens the first row's snippet in the
  // editor for the second.
  t.Click(control::RowEditButton);
  QVERIFY(WindowWidget(t.gui, window::Editor)->grab().save(folder + "/editor.png"));
}

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
