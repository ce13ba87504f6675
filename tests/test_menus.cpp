// The gear menu on a real QMenu: items, texts, labels, check marks, enabled states and the
// handlers that keep marks and stored settings in step.
#include <QMenu>
#include <QSettings>
#include <QtTest>

#include "app/menu_items.h"
#include "app/menus.h"
#include "app/preferences.h"
#include "fakes/test_app.h"
#include "ui/identifiers.h"

namespace {
// Checks the gear menu and the tray menu by driving the program's own functions and reading back
// what a user would see. Each test that runs the program makes its own TestApp, writes any
// settings before Start, and then builds the menu. From there it either calls a handler directly
// or puts an event in the queue, which reaches its handler only at Pump. Results are read from up
// to three places that must agree: the QMenu, the preferences in memory and the settings file.
constexpr int M = menu_item::GearMenu;

// "text" for items, "-" for separators, "> title" and "  text" for a submenu and its items.
QStringList Layout(QMenu* menu, const QString& indent = {}) {
  // One row per action, in menu order. A submenu adds its own title row followed by its items, so
  // "Select Terminal..." becomes "> Select Terminal...", "  Apple Terminal", "  iTerm". The indent
  // is a fixed two spaces and title rows get none, so a submenu inside a submenu would look like
  // one at the top level.
  QStringList rows;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) rows << indent + "-";
    else if (a->menu()) rows << "> " + a->text() << Layout(a->menu(), "  ");
    else rows << indent + a->text();
  }
  return rows;
}

// Reads through a separate QSettings on the same path, so it reports what was stored and not the
// preferences in memory. A missing key gives an invalid QVariant whose toInt() is 0, so comparing
// with 0 cannot tell a stored 0 from a key that was never written.
QVariant Stored(TestApp& t, const char* key) {
  QSettings store(t.SettingsPath(), QSettings::IniFormat);
  return store.value(key);
}
}  // namespace

// QtTest runs the private slots in the order declared and calls each name once per row of the slot
// with the same name plus _data. A renamed test therefore needs its _data slot renamed with it.
class MenusTest : public QObject {
  Q_OBJECT
 private slots:
  void shortcutMenuLabel_data();
  void shortcutMenuLabel();
  void layout_data();
  void layout();
  void checkMarks_data();
  void checkMarks();
  void enabledStatesFollowTheResultList();
  void alwaysPasteToggles_data();
  void alwaysPasteToggles();
  void offerValuesFromOtherSnippetsToggles();
  void choosingATerminal();
  void shortcutItemFollowsTheSavedShortcut();
  void chosenItemReachesItsHandler();
  void desktopOwnedShortcut();
  void keyEquivalentChoosesItemWhileOpen_data();
  void keyEquivalentChoosesItemWhileOpen();
  void quitKeyWorksFromTheWindow();
  void trayItemMenu_data();
  void trayItemMenu();
  void trayItemPicture();
  void trayWaitEndsOnce();
};

void MenusTest::shortcutMenuLabel_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("label");
  // Linux names in one notation; the order a Linux desktop uses: Ctrl, Alt, Shift, Super.
  QTest::newRow("command K") << u"⌘K"_qs << "Ctrl+K";
  // The symbols come with Shift first, yet the label starts with Ctrl: the output order is fixed
  // and does not follow the input.
  QTest::newRow("shift command K") << u"⇧⌘K"_qs << "Ctrl+Shift+K";
  QTest::newRow("three modifiers") << u"⌥⇧⌘K"_qs << "Ctrl+Alt+Shift+K";
  // Command becomes Ctrl, so the Control symbol needs another name and becomes Super. It is typed
  // first here and still lands last of the modifiers.
  QTest::newRow("control is Super") << u"⌃⌥K"_qs << "Alt+Super+K";
  QTest::newRow("a key name stays whole") << u"⌘F1"_qs << "Ctrl+F1";
  QTest::newRow("all four") << u"⌃⌥⇧⌘F5"_qs << "Ctrl+Alt+Shift+Super+F5";
  QTest::newRow("command space") << u"⌘Space"_qs << "Ctrl+Space";
  QTest::newRow("arrow") << u"⌘←"_qs << "Ctrl+Left";
  QTest::newRow("return and escape") << u"⇧↩"_qs << "Shift+Return";
  QTest::newRow("escape") << u"⌘⎋"_qs << "Ctrl+Esc";
  QTest::newRow("page keys") << u"⌥⇞"_qs << "Alt+PgUp";
  // The first plus joins and the second is the key itself, so code that splits a label at "+"
  // would lose this key.
  QTest::newRow("plus key") << u"⌘+"_qs << "Ctrl++";
  QTest::newRow("one character") << u"K"_qs << "K";
  // With no key after the modifiers the label must not end in a joining plus.
  QTest::newRow("modifiers only") << u"⌥⌘"_qs << "Ctrl+Alt";
  QTest::newRow("empty") << QString() << QString();
  QTest::newRow("quit") << u"⌘Q"_qs << "Ctrl+Q";
  // Named as the keys are grabbed: a doubled symbol adds its bit twice.
  QTest::newRow("doubled Ctrl") << u"⌘⌘K"_qs << "Shift+K";
  // Adding the Shift bit to itself carries into a bit the label has no name for, so only the key
  // is left.
  QTest::newRow("doubled Shift") << u"⇧⇧K"_qs << "K";
  // Two Command symbols add up to the Shift bit, as in the doubled row above, and the third sets
  // the Command bit again, which gives both Ctrl and Shift.
  QTest::newRow("tripled Ctrl") << u"⌘⌘⌘K"_qs << "Ctrl+Shift+K";
}

void MenusTest::shortcutMenuLabel() {
  QFETCH(QString, text);
  QFETCH(QString, label);
  QCOMPARE(ShortcutMenuLabel(text), label);
}

void MenusTest::layout_data() {
  const QString kOfferValues = QStringLiteral("Offer Placeholder Values From Other Snippets");
  QTest::addColumn<bool>("iTerm");
  QTest::addColumn<QString>("shortcut");
  QTest::addColumn<QStringList>("rows");
  // The rows that follow the offer-values item are the same with and without iTerm, so both data
  // rows share them; only what stands before them and the shortcut label differ.
  const QStringList tail = {"-", "Best Matches First", "Most Used First", "-", "Export to CSV...", "Export Database...", "Import...", "Restore Database...",
                            "Sync Folder...", "Sync History...", "-",
                            "Delete all Snippets", "-"};
  const QStringList end = {"-", "Buy me a Coffee!", "-", "Give me feedback", "-",
                           "Start at Login", "-", "About", "-", "Quit\tCtrl+Q"};
  // With no shortcut the item still ends in its tab, with an empty label after it.
  QTest::newRow("no iTerm, no shortcut")
      << false << QString()
      << QStringList{"Always paste Snippet into Terminal", kOfferValues} + tail +
             QStringList{"Set Global Shortcut...\t"} + end;
  QTest::newRow("iTerm present, shortcut set")
      << true << u"⇧⌘K"_qs
      << QStringList{"Always paste Snippet into Terminal", "> Select Terminal...",
                     "  Apple Terminal", "  iTerm", kOfferValues} +
             tail + QStringList{"Set Global Shortcut...\tCtrl+Shift+K"} + end;
}

void MenusTest::layout() {
  QFETCH(bool, iTerm);
  QFETCH(QString, shortcut);
  QFETCH(QStringList, rows);
  TestApp t;
  QVERIFY(t.Start());
  // Set in memory after Start and before the build, because the label is made from the preference
  // as it stands when the menu is built.
  t.app.state.Preferences.ShortcutText = shortcut;
  BuildPopupMenu(t.app, iTerm);
  QCOMPARE(Layout(MenuOf(t.gui, M)), rows);
  // Items 6 and 7 are left out because they are the two terminals, which exist only in the iTerm
  // row. The result list plays no part yet: nothing here has called UpdateMenuEnabledStates.
  for (int item : {2, 3, 4, 5, 8, 9, 10, 11, 12, 13}) {
    QVERIFY(t.gui.MenuItemEnabled(M, item));
  }
  QCOMPARE(t.gui.MenuItemText(M, 13), u"Quit\tCtrl+Q"_qs);
  // Built once: a second call only sets the marks again.
  QMenu* first = MenuOf(t.gui, M);
  // The opposite iTerm value would add or drop the terminal submenu if the menu were built anew,
  // so equal rows and the same pointer show that the first build stands.
  BuildPopupMenu(t.app, !iTerm);
  QCOMPARE(MenuOf(t.gui, M), first);
  QCOMPARE(Layout(MenuOf(t.gui, M)), rows);
}

void MenusTest::checkMarks_data() {
  QTest::addColumn<int>("alwaysPaste");
  QTest::addColumn<int>("login");
  QTest::addColumn<int>("terminal");
  QTest::addColumn<bool>("iTerm");
  QTest::addColumn<bool>("mark4");
  QTest::addColumn<bool>("mark12");
  QTest::addColumn<bool>("mark6");
  QTest::addColumn<bool>("mark7");
  QTest::addColumn<int>("terminalAfter");
  QTest::newRow("defaults") << 0 << 0 << 0 << true << false << false << true << false << 0;
  QTest::newRow("all on, iTerm") << 1 << 1 << 1 << true << true << true << false << true << 1;
  QTest::newRow("any non-zero value marks") << 7 << 3 << 0 << true << true << true << true << false << 0;
  // Value 2 names no terminal in the menu: neither item is marked, and the value is kept in memory
  // instead of being corrected to 0.
  QTest::newRow("terminal 2 marks neither") << 0 << 0 << 2 << true << false << false << false << false << 2;
  // Stored 1 with no iTerm becomes 0 in memory while the file keeps 1, so the choice returns if
  // iTerm does. Neither terminal mark is set, since without iTerm the submenu is not there at all.
  QTest::newRow("iTerm gone: choice falls back in memory")
      << 0 << 0 << 1 << false << false << false << false << false << 0;
}

void MenusTest::checkMarks() {
  QFETCH(int, alwaysPaste);
  QFETCH(int, login);
  QFETCH(int, terminal);
  QFETCH(bool, iTerm);
  TestApp t;
  // Written before Start so that the program loads these values itself. The key spelling
  // "PasteSnippit" is the one the program reads and writes; changing it here alone would make the
  // test use a key nobody reads.
  t.WriteSettings({{"NoWelcome", 1}, {"PasteSnippit", alwaysPaste}, {"Login", login},
                   {"Terminal", terminal}});
  QVERIFY(t.Start());
  BuildPopupMenu(t.app, iTerm);
  QTEST(t.gui.MenuItemMarked(M, menu_item::AlwaysPaste), "mark4");
  QTEST(t.gui.MenuItemMarked(M, menu_item::StartAtLogin), "mark12");
  QTEST(t.gui.MenuItemMarked(M, menu_item::AppleTerminal), "mark6");
  QTEST(t.gui.MenuItemMarked(M, menu_item::ITerm), "mark7");
  QTEST(int(t.app.state.Preferences.TerminalChoice), "terminalAfter");
  QCOMPARE(Stored(t, "Terminal").toInt(), terminal);  // never written here
}

void MenusTest::enabledStatesFollowTheResultList() {
  TestApp t;
  QVERIFY(t.Start());
  BuildPopupMenu(t.app, false);
  UpdateMenuEnabledStates(t.app);
  // These items need at least one entry in the result list, and the list is empty after a plain
  // Start.
  for (int item : {menu_item::AlwaysPaste, menu_item::ExportCsv, menu_item::ExportDatabase,
                   menu_item::DeleteAll})
    QVERIFY2(!t.gui.MenuItemEnabled(M, item), qPrintable(QString::number(item)));
  for (int item : {2, 9, 10, 11, 12, 13}) QVERIFY(t.gui.MenuItemEnabled(M, item));
  // One default entry is enough, since only the presence of a row counts. The states do not follow
  // the list by themselves: the update has to be called again after the change.
  t.app.state.ResultList.Append(ResultEntry{});
  UpdateMenuEnabledStates(t.app);
  for (int item : {2, 3, 4, 5, 8, 9, 10, 11, 12, 13}) QVERIFY(t.gui.MenuItemEnabled(M, item));
}

void MenusTest::alwaysPasteToggles_data() {
  QTest::addColumn<int>("stored");
  QTest::addColumn<int>("after");
  QTest::newRow("off to on") << 0 << 1;
  QTest::newRow("on to off") << 1 << 0;
  // A stray stored value shows the mark; choosing the item must switch it off.
  QTest::newRow("stray value to off") << 2 << 0;
}

void MenusTest::alwaysPasteToggles() {
  QFETCH(int, stored);
  QFETCH(int, after);
  TestApp t;
  t.WriteSettings({{"NoWelcome", 1}, {"PasteSnippit", stored}});
  QVERIFY(t.Start());
  BuildPopupMenu(t.app, false);
  ToggleAlwaysPaste(t.app);
  // Memory, mark and file are checked separately because the toggle has to change all three. For a
  // stored 2 all of them must end at off; a flip that computed 1 minus the value would not give 0.
  QCOMPARE(int(t.app.state.Preferences.AlwaysPaste), after);
  QCOMPARE(t.gui.MenuItemMarked(M, menu_item::AlwaysPaste), after != 0);
  QCOMPARE(Stored(t, "PasteSnippit").toInt(), after);
}

// Off by default; the item switches it and the settings file keeps it for the next start.
void MenusTest::offerValuesFromOtherSnippetsToggles() {
  TestApp t;
  t.WriteSettings({{"NoWelcome", 1}});
  QVERIFY(t.Start());
  BuildPopupMenu(t.app, false);
  QVERIFY(!t.app.state.Preferences.OfferValuesFromOtherSnippets);
  QVERIFY(!t.gui.MenuItemMarked(M, menu_item::OfferValuesFromOtherSnippets));
  // Goes through the event queue as a menu choice does, so this also covers the dispatch from item
  // number to handler; the second switch below calls the handler directly.
  t.gui.Post({MenuEvent, menu_item::OfferValuesFromOtherSnippets, 0});
  t.Pump();
  QVERIFY(t.app.state.Preferences.OfferValuesFromOtherSnippets);
  QVERIFY(t.gui.MenuItemMarked(M, menu_item::OfferValuesFromOtherSnippets));
  QCOMPARE(Stored(t, "OfferValuesFromOtherSnippets").toInt(), 1);
  // Reads the settings again as the next start would, so the value has to survive the trip through
  // the file.
  LoadPreferences(t.app);
  QVERIFY(t.app.state.Preferences.OfferValuesFromOtherSnippets);
  ToggleOfferValuesFromOtherSnippets(t.app);
  QCOMPARE(Stored(t, "OfferValuesFromOtherSnippets").toInt(), 0);
}

void MenusTest::choosingATerminal() {
  TestApp t;
  // Starts from iTerm so that the first choice of 0 is a real change and the second a repeat.
  // Choosing sets a value and does not toggle it, so the repeat must leave everything as it was.
  t.WriteSettings({{"NoWelcome", 1}, {"Terminal", 1}});
  QVERIFY(t.Start());
  BuildPopupMenu(t.app, true);
  for (int round = 0; round < 2; ++round) {  // twice in a row: same marks, 0 stored both times
    ChooseTerminal(t.app, 0);
    QVERIFY(t.gui.MenuItemMarked(M, menu_item::AppleTerminal));
    QVERIFY(!t.gui.MenuItemMarked(M, menu_item::ITerm));
    QCOMPARE(Stored(t, "Terminal").toInt(), 0);
    QCOMPARE(int(t.app.state.Preferences.TerminalChoice), 0);
  }
  ChooseTerminal(t.app, 1);
  QVERIFY(!t.gui.MenuItemMarked(M, menu_item::AppleTerminal));
  QVERIFY(t.gui.MenuItemMarked(M, menu_item::ITerm));
  QCOMPARE(Stored(t, "Terminal").toInt(), 1);
}

void MenusTest::shortcutItemFollowsTheSavedShortcut() {
  TestApp t;
  QVERIFY(t.Start());
  t.app.state.Preferences.ShortcutText = u"⌘J"_qs;
  UpdateShortcutMenuItem(t.app);  // no menu: nothing happens
  QVERIFY(!t.gui.MenuExists(M));
  BuildPopupMenu(t.app, false);
  QCOMPARE(t.gui.MenuItemText(M, 9), u"Set Global Shortcut...\tCtrl+J"_qs);
  t.app.state.Preferences.ShortcutText = u"⌥⇧⌘F"_qs;
  // Changes the text of the existing item. Calling BuildPopupMenu again would not be a substitute
  // to rely on, as the menu is built only once.
  UpdateShortcutMenuItem(t.app);
  QCOMPARE(t.gui.MenuItemText(M, 9), u"Set Global Shortcut...\tCtrl+Alt+Shift+F"_qs);
}

// Where the desktop owns the key, its name for it is the label, and the menu item opens the
// desktop's dialog instead of the program's capture sheet.
void MenusTest::desktopOwnedShortcut() {
  TestApp t;
  QVERIFY(t.Start());
  t.app.state.Preferences.ShortcutText = u"⌘J"_qs;
  BuildPopupMenu(t.app, false);
  // The program must have installed this callback by now; the test calls it in the desktop's
  // place. The label then shows "Super+J" although the stored shortcut would read "Ctrl+J".
  QVERIFY(t.hotKeys.describe);
  t.hotKeys.describe(u"Super+J"_qs);
  QCOMPARE(t.gui.MenuItemText(M, 9), u"Set Global Shortcut...\tSuper+J"_qs);
  // The desktop's key chooses the item while the menu is open, as the program's own does.
  QMenu* menu = MenuOf(t.gui, M);
  menu->popup(QPoint(10, 10));
  QTest::keyClick(menu, Qt::Key_J, Qt::MetaModifier);
  Event chosen;
  // The event is taken from the queue before any Pump, so only the choice is checked and item 9
  // does not yet open anything.
  QVERIFY(t.gui.TakeEvent(chosen));
  QCOMPARE(chosen.id, 9);
  menu->close();
  t.hotKeys.desktopChooses = true;
  t.gui.Post({MenuEvent, 9, 0});
  t.Pump();
  QCOMPARE(t.hotKeys.chooseCalls, 1);
  QVERIFY(!t.gui.WindowExists(window::CaptureSheet));
  t.hotKeys.describe(QString());  // unbound: the stored shortcut's own label again
  QVERIFY(!t.gui.MenuItemText(M, 9).contains("Super"));
}

void MenusTest::chosenItemReachesItsHandler() {
  TestApp t;
  QVERIFY(t.Start());
  BuildPopupMenu(t.app, true);
  // Triggering the real action covers the whole route from QAction through the queue to the
  // handler, where alwaysPasteToggles calls the handler itself.
  for (QAction* a : MenuOf(t.gui, M)->actions())
    if (a->text() == "Always paste Snippet into Terminal") a->trigger();
  t.Pump();
  QCOMPARE(int(t.app.state.Preferences.AlwaysPaste), 1);
  QCOMPARE(Stored(t, "PasteSnippit").toInt(), 1);
}

void MenusTest::keyEquivalentChoosesItemWhileOpen_data() {
  QTest::addColumn<QString>("shortcut");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<int>("chosen");  // 0: nothing
  const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, meta = Qt::MetaModifier;
  QTest::newRow("Ctrl+Q quits") << "" << int(Qt::Key_Q) << ctrl << 13;
  QTest::newRow("Ctrl+Shift+K") << "\u21E7\u2318K" << int(Qt::Key_K) << (ctrl | shift) << 9;
  QTest::newRow("Super is the Control key") << "\u2303K" << int(Qt::Key_K) << meta << 9;
  QTest::newRow("Ctrl+F1: a key name stays whole") << "\u2318F1" << int(Qt::Key_F1) << ctrl << 9;
  QTest::newRow("all four modifiers") << "\u2303\u2325\u21E7\u2318F5" << int(Qt::Key_F5)
                                      << int(ctrl | shift | meta | Qt::AltModifier) << 9;
  QTest::newRow("Ctrl+Return") << "\u2318\u21A9" << int(Qt::Key_Return) << ctrl << 9;
  QTest::newRow("Ctrl+Home: a key a capture writes as its symbol")
      << "\u2318\u2196" << int(Qt::Key_Home) << ctrl << 9;
  // The item's key is Ctrl+K, so Ctrl+J must leave the queue empty; 0 in the last column stands
  // for that.
  QTest::newRow("other keys choose nothing") << "\u2318K" << int(Qt::Key_J) << ctrl << 0;
}

void MenusTest::keyEquivalentChoosesItemWhileOpen() {
  QFETCH(QString, shortcut);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(int, chosen);
  TestApp t;
  t.WriteSettings({{"NoWelcome", 1}, {"ShortKey1", shortcut}});
  QVERIFY(t.Start());
  BuildPopupMenu(t.app, false);
  QMenu* menu = MenuOf(t.gui, M);
  menu->popup(QPoint(10, 10));
  QTest::keyClick(menu, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  Event event;
  // Taken without Pump, so the chosen item is known but its handler never runs; the Ctrl+Q row
  // would otherwise ask the program to quit.
  const bool got = t.gui.TakeEvent(event);
  QCOMPARE(got, chosen != 0);
  if (got) QCOMPARE(event.id, chosen);
  menu->close();
}

// What the menu shows beside Quit works with the menu closed, from the snippet window.
void MenusTest::quitKeyWorksFromTheWindow() {
  TestApp t;
  QVERIFY(t.Start());
  ShowMainWindow(t.app, WindowOrigin::FromHotKey);
  // No test code built the menu here, so showing the main window must have done it.
  QCOMPARE(t.gui.MenuItemText(M, menu_item::Quit), u"Quit\tCtrl+Q"_qs);
  // Key shortcuts go to the active window, and both activation and focus arrive through the event
  // loop, so the test waits for each before it presses the key.
  QVERIFY(QTest::qWaitForWindowActive(WindowWidget(t.gui, window::Main)));
  QWidget* field = ControlWidget(t.gui, control::SearchField);
  QTRY_VERIFY(field->hasFocus());
  QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
  t.Pump();
  QVERIFY(t.app.state.QuitRequested);
}

// A right click on the tray item opens Show Snippets, Add New Snippet and Quit.
void MenusTest::trayItemMenu_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<bool>("windowOpen");
  QTest::addColumn<bool>("editorOpen");
  QTest::addColumn<bool>("quit");
  QTest::newRow("Show Snippets") << "Show Snippets" << true << false << false;
  QTest::newRow("Add New Snippet") << "Add New Snippet" << true << true << false;
  QTest::newRow("Quit") << "Quit" << false << false << true;
}

void MenusTest::trayItemMenu() {
  QFETCH(QString, item);
  TestApp t;
  QVERIFY(t.Start());
  QVERIFY(t.gui.CreateStatusItem(QIcon(":/icons/tray.full.fill.svg")));
  AttachTrayMenu(t.gui);
  QMenu* menu = MenuOf(t.gui, menu_item::TrayMenu);
  QVERIFY(menu);
  // The extra parentheses keep the commas of the braced list from being read as separate macro
  // arguments.
  QCOMPARE(Layout(menu), (QStringList{"Show Snippets", "Add New Snippet\tCtrl+A", "-",
                                      "Quit\tCtrl+Q"}));
  // Compares only the part before the tab, so "Quit" matches "Quit\tCtrl+Q" and the data rows need
  // no key labels.
  for (QAction* a : menu->actions())
    if (a->text().section('\t', 0, 0) == item) a->trigger();
  t.Pump();
  QTEST(t.gui.WindowVisible(window::Main), "windowOpen");
  QTEST(t.gui.WindowExists(window::Editor), "editorOpen");
  QTEST(t.app.state.QuitRequested, "quit");
}

void MenusTest::trayItemPicture() {
  TestApp t;
  QVERIFY(t.Start());
  QVERIFY(!t.app.state.StatusItemImage.isNull());
  // A QIcon can be non-null and still fail to draw, for example when its file cannot be read, so a
  // pixmap is asked for as well.
  QVERIFY(!t.app.state.StatusItemImage.pixmap(22, 22).isNull());
  RemoveStatusItem(t.app);  // also ends any wait for a tray to appear
  QVERIFY(!t.gui.StatusItemExists());
  QVERIFY(!t.gui.findChild<QTimer*>());
}

// Without a tray the wait gives up once, after its last look; a stopped wait ends silently.
void MenusTest::trayWaitEndsOnce() {
  TestApp t;
  QVERIFY(t.Start());
  QVERIFY(!t.gui.TrayAvailable());  // offscreen
  int appeared = 0, gaveUp = 0;
  // The callbacks hold references to the counters on this stack, so every wait has to be over
  // before the test returns.
  t.gui.WaitForTray(1, 3, [&] { ++appeared; }, [&] { ++gaveUp; });
  QTRY_COMPARE(gaveUp, 1);
  QTest::qWait(20);  // a wait that went on would look again within this
  QCOMPARE(gaveUp, 1);
  QCOMPARE(appeared, 0);
  QVERIFY(!t.gui.findChild<QTimer*>());
  t.gui.WaitForTray(1, 3, [&] { ++appeared; }, [&] { ++gaveUp; });
  // Stopped before the event loop runs again, so this wait never gets a look. The count of 1 below
  // is still the one from the first wait.
  t.gui.StopWaitingForTray();
  QTest::qWait(20);
  QCOMPARE(gaveUp, 1);
  QVERIFY(!t.gui.findChild<QTimer*>());
}

// Supplies main with the application object the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MenusTest)
#include "test_menus.moc"
