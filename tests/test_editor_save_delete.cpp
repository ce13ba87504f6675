/*
 * Drives the snippet window and its editor as a user would, with clicks, keys and posted events,
 * then compares the outcome in the controls on screen, in the program's state and in the rows of
 * the commands table. Each test builds a SnippetWindow of its own, puts rows in the table, acts
 * and reads back, so no test relies on rows another one left. Order matters within a test: the
 * answer to a question is queued with AnswerNext before the action that raises it. Alerts collect
 * in t.alerts.shown, so a test can demand silence as well as a certain message.
 */
#include <QClipboard>
#include <QtTest>
#include <sqlite3.h>

#include "app/message_box.h"
#include "snippet_window_fixture.h"
#include "app/library.h"
#include "app/program_events.h"
#include "store/shell_draft.h"
#include "ui/editor.h"

namespace {
// Refuses every SELECT on the connection, so a search after a save cannot refill the list
// and the list shows exactly what the save left in it.
int RefuseSelect(void*, int action, const char*, const char*, const char*, const char*) {
  // SQLite asks the authorizer while it compiles a statement, and SQLITE_DENY makes that compile
  // fail with an error. Only the SELECT action is denied, so the UPDATE of a save still goes
  // through.
  return action == SQLITE_SELECT ? SQLITE_DENY : SQLITE_OK;
}

}  // namespace

// Qt Test calls a slot named X_data once to fill the table for X, then runs X once for each row,
// with QFETCH reading the columns by name. The names and types in QFETCH must therefore match
// those given to addColumn. A failed QVERIFY or QCOMPARE returns from the slot at once, so later
// checks may build on earlier ones.
class EditorSaveDeleteTest : public QObject {
  Q_OBJECT
 private slots:
  void editorOpensInMode_data();
  void editorOpensInMode();
  void editorLimitsAndCaption();
  void pinLimit_data();
  void pinLimit();
  void savedTexts_data();
  void savedTexts();
  void duplicateCommandWritesNothing_data();
  void duplicateCommandWritesNothing();
  void saveClosesOrKeepsWindow_data();
  void saveClosesOrKeepsWindow();
  void cancelChangesNothing_data();
  void cancelChangesNothing();
  void editorFromTheKeyboard();
  void updateMatchingNoRowLeavesList_data();
  void updateMatchingNoRowLeavesList();
  void vanishedRowKeepsTheEditor_data();
  void vanishedRowKeepsTheEditor();
  void deleteConfirmation_data();
  void deleteConfirmation();
  void deleteAll_data();
  void deleteAll();
  void deleteAllFailures_data();
  void deleteAllFailures();
  void shellDraftOpensTheEditor_data();
  void shellDraftOpensTheEditor();
};

void EditorSaveDeleteTest::editorOpensInMode_data() {
  QTest::addColumn<int>("row");  // -1: the add button
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("description");
  QTest::addColumn<QString>("category");
  QTest::addColumn<int>("pinned");
  // Doubles as the list of defaults for an empty form: no command, no description, the category
  // Administration and the pin off.
  QTest::newRow("add") << -1 << "Add Command Snippet" << "" << "" << "Administration" << 0;
  // Rows list pinned first, then in the order added: "pinned", "blank", "odd", "lower".
  QTest::newRow("edit pinned") << 0 << "Edit Command Snippet" << "pinned" << "keep me"
                               << "Hacking" << 1;
  // An empty category in the table has no entry to select, so the selector has to fall back to
  // Administration.
  QTest::newRow("no category") << 1 << "Edit Command Snippet" << "blank" << "d"
                               << "Administration" << 0;
  // The stored category is "Gardening", which the selector does not offer; it falls back to
  // Administration just as an empty one does.
  QTest::newRow("unknown category") << 2 << "Edit Command Snippet" << "odd" << "d"
                                    << "Administration" << 0;
  // Stored as "networking" and shown as "Networking": the match ignores case and the selector
  // shows its own spelling. The pinned row checks the same from the other side, with "HACKING"
  // shown as "Hacking".
  QTest::newRow("lower-case category") << 3 << "Edit Command Snippet" << "lower" << "d"
                                       << "Networking" << 0;
}

void EditorSaveDeleteTest::editorOpensInMode() {
  QFETCH(int, row);
  QFETCH(QString, title);
  QFETCH(QString, command);
  QFETCH(QString, description);
  QFETCH(QString, category);
  QFETCH(int, pinned);
  // The pinned row is added last but expected as row 0, so the case also fails if pinned rows stop
  // being listed first.
  SnippetWindow t;
  t.Add("blank", "d", "");
  t.Add("odd", "d", "Gardening");
  t.Add("lower", "d", "networking");
  t.Add("pinned", "keep me", "HACKING", "", 1);
  t.Open();
  // Controls of the list rows are numbered consecutively, so row 2's edit button is RowEditButton
  // + 2.
  t.Click(row < 0 ? control::AddSnippetButton : control::RowEditButton + row);

  QVERIFY(t.gui.WindowVisible(window::Editor));
  // The editor has to be a child of the snippet window, not a top-level window of its own.
  QCOMPARE(WindowWidget(t.gui, window::Editor)->parentWidget(), t.Window());
  QCOMPARE(t.gui.Text(control::EditorTitle), title);
  QCOMPARE(t.gui.Text(control::CommandEditor), command);
  QCOMPARE(t.gui.Text(control::DescriptionField), description);  // no pin marker
  QCOMPARE(t.gui.Text(control::EditorCategorySelector), category);
  QCOMPARE(t.gui.State(control::PinToggle), pinned);
  // On opening, the caption is the same whether the pin is on or off; the other caption appears
  // only after a click, see editorLimitsAndCaption.
  QCOMPARE(t.gui.Text(control::PinToggle), QString("📌 Pin this Snippet"));
  // Accepts either real keyboard focus or the window's remembered focus widget, because hasFocus()
  // is false while the editor is not the active window, which a test run cannot count on.
  QCOMPARE(ControlWidget(t.gui, control::CommandEditor)->hasFocus() ||
               WindowWidget(t.gui, window::Editor)->focusWidget() ==
                   ControlWidget(t.gui, control::CommandEditor),
           true);
  QCOMPARE(t.app.state.EditorState.mode, row < 0 ? EditorMode::Add : EditorMode::Edit);
  // The key is the command as it stood when the editor opened, and it is how a save finds its row.
  // In add mode it is empty, which the empty `command` of the "add" row covers.
  QCOMPARE(t.app.state.EditorState.editingKey, command);
}

void EditorSaveDeleteTest::editorLimitsAndCaption() {
  SnippetWindow t;
  t.Open();
  // Takes the shortcut's event instead of the button, so this path to the editor is covered too. A
  // Pump follows each Post in these tests before anything is checked.
  t.gui.Post({MenuEvent, window_shortcut::AddSnippetShortcut, 0});
  t.Pump();
  QVERIFY(t.gui.WindowVisible(window::Editor));

  // Types 75 characters one by one, so the limit has to act during typing: the last 5 are dropped
  // and 70 remain.
  QTest::keyClicks(ControlWidget(t.gui, control::DescriptionField), QString(75, 'd'));
  QCOMPARE(t.gui.Text(control::DescriptionField), QString(70, 'd'));

  // The first click changes the caption from "Pin this Snippet" to "Pin Snippet", and the second
  // click leaves it so. Only the state goes back to 0.
  t.Click(control::PinToggle);
  QCOMPARE(t.gui.State(control::PinToggle), 1);
  QCOMPARE(t.gui.Text(control::PinToggle), QString("📌 Pin Snippet"));
  t.Click(control::PinToggle);
  QCOMPARE(t.gui.State(control::PinToggle), 0);
  QCOMPARE(t.gui.Text(control::PinToggle), QString("📌 Pin Snippet"));

  // The command has no limit while typing or saving.
  const QString longCommand = QString(5000, 'x');
  FillEditor(t, longCommand, "long", "");
  t.Click(control::SaveButton);
  // The table started empty, so the one command in it must be the one just saved, in its full 5000
  // characters.
  QCOMPARE(t.Text("SELECT command FROM commands"), longCommand);
}

void EditorSaveDeleteTest::pinLimit_data() {
  QTest::addColumn<int>("pinnedBefore");
  QTest::addColumn<int>("row");  // -1: add; 5 and on are on the second page
  QTest::addColumn<bool>("toggleEnabled");
  QTest::addColumn<bool>("growsWhileOpen");  // another pinned snippet arrives meanwhile
  QTest::addColumn<bool>("refused");
  // Rows list pinned first, so row 0 is pinned when any are and row 5 never is.
  QTest::newRow("add, 4 pinned") << 4 << -1 << true << false << false;
  // At the limit the toggle is disabled as soon as the editor opens, so the test ends there and
  // nothing is saved.
  QTest::newRow("add, 5 pinned") << 5 << -1 << false << false << false;
  // The toggle was enabled with 4 pinned, so only a fresh count at save time can notice the fifth.
  // This is the one case that expects a refusal.
  QTest::newRow("add, count grew to 5") << 4 << -1 << true << true << true;
  // A snippet that is pinned already keeps a working toggle at the limit; otherwise it could not
  // be unpinned here to make room.
  QTest::newRow("edit pinned, 5 pinned") << 5 << 0 << true << false << false;
  QTest::newRow("edit unpinned, 5 pinned") << 5 << 5 << false << false << false;
  // The same late fifth pin as in the add case, but an edit is expected to save without an alert.
  QTest::newRow("edit unpinned, count grew to 5") << 4 << 5 << true << true << false;
}

void EditorSaveDeleteTest::pinLimit() {
  QFETCH(int, pinnedBefore);
  QFETCH(int, row);
  QFETCH(bool, toggleEnabled);
  QFETCH(bool, growsWhileOpen);
  QFETCH(bool, refused);
  SnippetWindow t;
  // The first `pinnedBefore` snippets are pinned. With 4 those are "cmd 0" to "cmd 3", which
  // leaves "cmd 5" and "cmd 6" unpinned in both set-ups. Seven snippets at five to a page also
  // give the second page that row 5 needs.
  for (int i = 0; i < 7; ++i) t.Add(QString("cmd %1").arg(i), "d", "Other", "", i < pinnedBefore);
  t.Open();
  if (row >= 5) {
    t.gui.Post({MenuEvent, window_shortcut::NextPageShortcut, 0});
    t.Pump();
  }
  // Button numbers start again on each page: row 5 is the first row of the second page, 5 % 5 = 0.
  t.Click(row < 0 ? control::AddSnippetButton : control::RowEditButton + row % 5);
  QCOMPARE(t.gui.Enabled(control::PinToggle), toggleEnabled);
  if (!toggleEnabled) {
    // The greyed toggle says why.
    QCOMPARE(t.gui.Text(control::PinToggle), QString("📌 5 of 5 pinned"));
    QVERIFY(ControlWidget(t.gui, control::PinToggle)->toolTip().contains("5 snippets are pinned"));
    return;
  }

  if (row < 0) FillEditor(t, "new one", "d", "");
  // A pinned snippet opens with the toggle on already, and a click would unpin it, so only an
  // unset toggle is clicked. Either way the save asks for a pinned snippet.
  if (t.gui.State(control::PinToggle) == 0) t.Click(control::PinToggle);
  // Pins "cmd 6" straight in the table while the editor is open, which takes the count from 4 to
  // 5. It is neither the new snippet nor "cmd 5", the one edited as row 5.
  if (growsWhileOpen) QVERIFY(t.Sql("UPDATE commands SET favorite = 1 WHERE command = 'cmd 6'"));
  const int before = t.Count("SELECT COUNT(*) FROM commands");
  t.Click(control::SaveButton);

  if (refused) {
    QCOMPARE(t.alerts.shown.size(), std::size_t(1));
    QCOMPARE(t.alerts.shown[0].title, QString("Favorite Limit Reached!"));
    QCOMPARE(t.alerts.shown[0].text, QString("You can only have up to 5 favorite Snippets.\n"));
    QCOMPARE(t.alerts.shown[0].icon, AlertIcon::Stop);
    QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), before);
    // The refusal keeps the editor up with what was typed.
    QVERIFY(t.gui.WindowVisible(window::Editor));
    QCOMPARE(t.gui.Text(control::CommandEditor), QString("new one"));
    return;
  } else {
    QVERIFY(t.alerts.shown.empty());
    // Only an add may change the number of rows; an edit has to update its row in place.
    QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), before + (row < 0 ? 1 : 0));
    if (row < 0) QCOMPARE(t.Count("SELECT favorite FROM commands WHERE command = 'new one'"), 1);
  }
  QVERIFY(!t.gui.WindowVisible(window::Editor));
}

void EditorSaveDeleteTest::savedTexts_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("description");
  QTest::addColumn<QString>("notes");
  QTest::addColumn<QString>("storedCommand");
  QTest::addColumn<QString>("storedDescription");
  QTest::addColumn<QString>("storedNotes");
  QTest::newRow("quotes everywhere") << "echo 'hi'" << "it's" << "O'Brien's" << "echo 'hi'"
                                     << "it's" << "O'Brien's";
  QTest::newRow("lone and doubled quotes") << "'" << "''" << "a'b'c" << "'" << "''" << "a'b'c";
  // The value closes a string literal and goes on as SQL. It must be stored as plain text, and the
  // row count of 8 in savedTexts shows that the table is still there.
  QTest::newRow("statement in a value") << "x'); DROP TABLE commands; --" << "d" << ""
                                        << "x'); DROP TABLE commands; --" << "d" << "";
  // The fields are trimmed differently: the command loses only its leading spaces ("   cd "
  // becomes "cd "), while description and notes lose them at both ends ("  desc  " becomes
  // "desc").
  QTest::newRow("leading spaces go, trailing stay") << "   cd " << "  desc  " << "  n  "
                                                     << "cd " << "desc" << "n";
  QTest::newRow("empty description") << "ls" << "" << "" << "ls" << "" << "";
  // Only the space character is trimmed. A leading tab or a closing line break belongs to the text
  // and has to come back unchanged.
  QTest::newRow("tabs and line breaks stay") << "\tgrep\n" << "d" << "\tn\n" << "\tgrep\n"
                                             << "d" << "\tn\n";
}

// What is typed reaches the table as typed (trimmed of spaces), can be found, edited and
// deleted again.
void EditorSaveDeleteTest::savedTexts() {
  QFETCH(QString, command);
  QFETCH(QString, description);
  QFETCH(QString, notes);
  QFETCH(QString, storedCommand);
  QFETCH(QString, storedDescription);
  QFETCH(QString, storedNotes);
  SnippetWindow t;
  t.AddMany(7);  // more than 6, so the window stays open after each save
  t.Open();
  t.Click(control::AddSnippetButton);
  FillEditor(t, command, description, notes);
  // Entry 2 of the selector is Networking, as the category check below expects. It differs from
  // the default, so the check proves that the choice was saved.
  t.ChooseCategory(control::EditorCategorySelector, 2);
  t.Click(control::SaveButton);

  // Bound as ?1 in the queries below, so the quotes in the test data need no escaping in the
  // test's own SQL.
  const QVariantList key{storedCommand};
  QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), 8);
  QCOMPARE(t.Text("SELECT description FROM commands WHERE command = ?1", key), storedDescription);
  QCOMPARE(t.Text("SELECT notes FROM commands WHERE command = ?1", key), storedNotes);
  QCOMPARE(t.Text("SELECT category FROM commands WHERE command = ?1", key), QString("Networking"));
  QCOMPARE(t.Count("SELECT favorite FROM commands WHERE command = 'cmd 0'"), 0);
  QVERIFY(t.gui.WindowExists(window::Main));
  QVERIFY(!t.gui.WindowExists(window::Editor));
  QCOMPARE(t.gui.Text(control::RowCommandLabel), storedCommand);  // newest first

  // Edit it through its row: the change lands on that row only.
  t.Click(control::RowEditButton);
  // The key must be the stored, trimmed command and not the typed one, or the save that follows
  // would match no row.
  QCOMPARE(t.app.state.EditorState.editingKey, storedCommand);
  // Enters the same command again: keeping one's own command must not count as a duplicate.
  FillEditor(t, storedCommand, "changed", storedNotes);
  t.Click(control::SaveButton);
  QCOMPARE(t.Text("SELECT description FROM commands WHERE command = ?1", key), QString("changed"));
  // Counting across the whole table catches an update that reached more rows than the edited one.
  QCOMPARE(t.Count("SELECT COUNT(*) FROM commands WHERE description = 'changed'"), 1);

  // Delete it through its row.
  QCOMPARE(t.gui.Text(control::RowCommandLabel), storedCommand);
  // Queued before the click, because the question is raised and answered within it; 0 picks the
  // first button, "Yes".
  t.alerts.AnswerNext(0);
  t.Click(control::RowDeleteButton);
  QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), 7);
  QCOMPARE(t.Text("SELECT command FROM commands WHERE command = ?1", key), QString("<none>"));
}

void EditorSaveDeleteTest::duplicateCommandWritesNothing_data() {
  QTest::addColumn<int>("row");  // -1: add
  QTest::addColumn<QString>("command");
  QTest::newRow("add existing") << -1 << "cmd 3";
  // Row 0 is "cmd 0", so this edit would give two rows the same command.
  QTest::newRow("edit into another's command") << 0 << "cmd 3";
  // The typed text differs from "cmd 3" until its leading spaces are trimmed, so trimming has to
  // come before the duplicate check. The alert then names the trimmed command.
  QTest::newRow("add with leading spaces") << -1 << "  cmd 3";
}

void EditorSaveDeleteTest::duplicateCommandWritesNothing() {
  QFETCH(int, row);
  QFETCH(QString, command);
  SnippetWindow t;
  t.AddMany(8);
  t.Open();
  t.Click(row < 0 ? control::AddSnippetButton : control::RowEditButton + row);
  FillEditor(t, command, "dup", "typed notes");
  t.Click(control::SaveButton);
  // Said, and the form is kept with everything typed, so nothing is lost.
  QCOMPARE(t.alerts.shown.size(), std::size_t(1));
  QCOMPARE(t.alerts.shown[0].title, QString("Duplicate Snippet"));
  QCOMPARE(t.alerts.shown[0].text, QString("A snippet with this command exists already:\ncmd 3"));
  QVERIFY(t.gui.WindowVisible(window::Editor));
  QCOMPARE(t.gui.Text(control::DescriptionField), QString("dup"));
  QCOMPARE(t.gui.Text(control::NotesEditor), QString("typed notes"));
  QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), 8);
  QCOMPARE(t.Count("SELECT COUNT(*) FROM commands WHERE description = 'dup'"), 0);
  // The list in memory is checked apart from the table: a refused save must neither add an entry
  // nor change the one being edited.
  QCOMPARE(t.app.state.ResultList.size(), std::size_t(8));
  QCOMPARE(t.app.state.ResultList.at(0).command, QString("cmd 0"));
}

void EditorSaveDeleteTest::saveClosesOrKeepsWindow_data() {
  QTest::addColumn<int>("snippets");
  QTest::addColumn<QString>("command");  // empty: nothing is written
  QTest::addColumn<bool>("windowStays");
  // What decides is the number of snippets after the save: with 6 or fewer the whole window
  // closes, with 7 or more it stays. Here 5 + 1 = 6, so it closes.
  QTest::newRow("5 + 1 closes") << 5 << "new" << false;
  QTest::newRow("6 + 1 stays") << 6 << "new" << true;
  // A command of spaces alone counts as empty. Nothing is written and no alert is shown, yet the
  // window still follows the rule for its count, here 6.
  QTest::newRow("empty command, 6 closes") << 6 << "   " << false;
  QTest::newRow("empty command, 7 stays") << 7 << "" << true;
}

void EditorSaveDeleteTest::saveClosesOrKeepsWindow() {
  QFETCH(int, snippets);
  QFETCH(QString, command);
  QFETCH(bool, windowStays);
  SnippetWindow t;
  t.AddMany(snippets);
  t.Open();
  t.Click(control::AddSnippetButton);
  FillEditor(t, command, "d", "");
  t.Click(control::SaveButton);
  // Mirrors the rule for an empty command, so the expected row count goes up only when something
  // was saved.
  const bool written = !command.trimmed().isEmpty();
  QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), snippets + (written ? 1 : 0));
  QVERIFY(t.alerts.shown.empty());
  QCOMPARE(t.gui.WindowExists(window::Main), windowStays);
  if (windowStays) {
    const int n = snippets + (written ? 1 : 0);
    QCOMPARE(t.app.state.ResultList.size(), std::size_t(n));
    // Both cases that stay end with 7 snippets, which fill two pages of five. The status line must
    // be back on page 1.
    QCOMPARE(t.Status(), QString("%1 items found • Browsing items 1 - 5 • Viewing Page 1 of 2").arg(n));
    QVERIFY(!t.gui.WindowVisible(window::Editor));
  } else {
    // Closing the window also empties the result list and takes the editor down with it.
    QVERIFY(t.app.state.ResultList.empty());
    QVERIFY(!t.gui.WindowExists(window::Editor));
  }
}

namespace {

// Makes the open editor the active window, with the focus in `control`.
void ActivateEditor(SnippetWindow& t, int control) {
  // Key presses sent to the focused widget need an active window, so this waits for the activation
  // before it sets the focus and checks that the focus arrived.
  QWidget* editor = WindowWidget(t.gui, window::Editor);
  QApplication::setActiveWindow(editor);
  QVERIFY(QTest::qWaitForWindowActive(editor));
  t.gui.Focus(control);
  QVERIFY(ControlWidget(t.gui, control)->hasFocus());
}

}  // namespace

// Cancel, Escape and the window manager's close button on the editor all end it the same
// way: nothing written, the snippet window as it was.
void EditorSaveDeleteTest::cancelChangesNothing_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("Cancel") << "Cancel";
  QTest::newRow("Escape") << "Escape";
  QTest::newRow("close request") << "close";
}

void EditorSaveDeleteTest::cancelChangesNothing() {
  QFETCH(QString, how);
  SnippetWindow t;
  t.AddMany(12);
  t.Open();
  // Goes to the second page first, so a cancel that reset the list to page 1 would show in the
  // status, the page number and the row texts.
  t.gui.Post({MenuEvent, window_shortcut::NextPageShortcut, 0});
  t.Pump();
  const QString status = t.Status();
  // The second row of page 2 is entry 5 + 1 = 6 counted from 0, which is "cmd 6".
  t.Click(control::RowEditButton + 1);
  FillEditor(t, "something else", "x", "y");
  // Changes the pin as well, so the `favorite = 0` below proves that the toggle was dropped along
  // with the texts.
  t.Click(control::PinToggle);
  if (how == "Cancel") {
    t.Click(control::CancelButton);
  } else if (how == "Escape") {
    ActivateEditor(t, control::DescriptionField);
    QTest::keyClick(ControlWidget(t.gui, control::DescriptionField), Qt::Key_Escape);
    t.Pump();
  } else {
    // close() returns false when the widget turns the close event down. The window has to stay
    // until the program has handled the request, which happens in the Pump that follows.
    QVERIFY(WindowWidget(t.gui, window::Editor)->close() == false);  // the program decides
    t.Pump();
  }
  QVERIFY(!t.gui.WindowExists(window::Editor));
  QVERIFY(t.gui.WindowExists(window::Main));
  QCOMPARE(t.Status(), status);
  // Pages count from 0 in the state, so 1 is the page the status line calls 2.
  QCOMPARE(t.app.state.CurrentPage, 1);
  QCOMPARE(t.gui.Text(control::RowCommandLabel + 1), QString("cmd 6"));
  QCOMPARE(t.Count("SELECT COUNT(*) FROM commands WHERE command = 'cmd 6' AND "
                   "description = 'desc' AND favorite = 0"), 1);
  QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), 12);
}

// Tab goes on to the next field, Ctrl+Tab types a tab and a pasted one is kept, Ctrl+Return
// saves from any field.
void EditorSaveDeleteTest::editorFromTheKeyboard() {
  SnippetWindow t;
  t.Open();
  t.Click(control::AddSnippetButton);
  ActivateEditor(t, control::CommandEditor);
  // Looks the focused widget up on each call, so the typing follows the focus when Tab moves it to
  // another field.
  auto typeInFocus = [](const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); };
  auto key = [&t](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, m);
    t.Pump();
  };
  typeInFocus("ls");
  key(Qt::Key_Tab, Qt::ControlModifier);
  typeInFocus("-la");
  // The pasted text starts with a tab, to show that a tab from the clipboard is inserted and not
  // taken as a move to the next field.
  QGuiApplication::clipboard()->setText("\t.");
  key(Qt::Key_V, Qt::ControlModifier);
  key(Qt::Key_Tab);
  QVERIFY(ControlWidget(t.gui, control::DescriptionField)->hasFocus());
  typeInFocus("list");
  key(Qt::Key_Return, Qt::ControlModifier);
  QVERIFY(!t.gui.WindowVisible(window::Editor));
  QVERIFY(t.alerts.shown.empty());
  // Put together from "ls", the tab of Ctrl+Tab, "-la" and the pasted tab with a dot. The plain
  // Tab only moved the focus and left nothing in the text.
  QCOMPARE(t.Text("SELECT command FROM commands"), QString("ls\t-la\t."));
  QCOMPARE(t.Text("SELECT description FROM commands"), QString("list"));
}

void EditorSaveDeleteTest::updateMatchingNoRowLeavesList_data() {
  QTest::addColumn<bool>("renamedElsewhere");
  QTest::addColumn<QString>("listedDescription");
  QTest::newRow("key still matches") << false << "edited";
}

void EditorSaveDeleteTest::updateMatchingNoRowLeavesList() {
  QFETCH(bool, renamedElsewhere);
  QFETCH(QString, listedDescription);
  SnippetWindow t;
  t.AddMany(8);
  t.Open();
  t.Click(control::RowEditButton);  // "cmd 0"
  if (renamedElsewhere) QVERIFY(t.Sql("UPDATE commands SET command = 'moved' WHERE command = 'cmd 0'"));
  FillEditor(t, "cmd 0", "edited", "");
  // The refusal covers just the click on Save: the new description can then reach the list only
  // from the save itself, not from the search after it. It is lifted before the test's own SELECT
  // below.
  sqlite3_set_authorizer(t.app.state.Database.connection, RefuseSelect, nullptr);
  t.Click(control::SaveButton);
  sqlite3_set_authorizer(t.app.state.Database.connection, nullptr, nullptr);

  QCOMPARE(t.app.state.ResultList.at(0).command, QString("cmd 0"));
  QCOMPARE(t.app.state.ResultList.at(0).description, listedDescription);
  // The refused reads make the search after the save fail, which is said; the save itself
  // reports nothing.
  QCOMPARE(t.alerts.shown.size(), std::size_t(1));
  QVERIFY(t.alerts.shown[0].text.startsWith("Failed to load snippets: "));
  QCOMPARE(t.Count("SELECT COUNT(*) FROM commands WHERE description = 'edited'"),
           renamedElsewhere ? 0 : 1);
  QVERIFY(!t.gui.WindowExists(window::Editor));
}

// The row being edited went away under the editor (a restore, another Quorvil, a sync):
// Save writes nothing, says so and offers to save the text as a new snippet; declined, the
// editor stays up with everything typed.
void EditorSaveDeleteTest::vanishedRowKeepsTheEditor_data() {
  QTest::addColumn<QString>("elsewhere");
  QTest::addColumn<int>("answer");  // 0: save as new, 1: no
  QTest::newRow("deleted, kept in the editor") << "DELETE FROM commands WHERE command = 'cmd 0'" << 1;
  QTest::newRow("renamed, kept in the editor")
      << "UPDATE commands SET command = 'moved' WHERE command = 'cmd 0'" << 1;
  QTest::newRow("deleted, saved as new") << "DELETE FROM commands WHERE command = 'cmd 0'" << 0;
}

void EditorSaveDeleteTest::vanishedRowKeepsTheEditor() {
  QFETCH(QString, elsewhere);
  QFETCH(int, answer);
  SnippetWindow t;
  t.AddMany(8);
  t.Open();
  t.Click(control::RowEditButton);  // "cmd 0"
  // Changes the table only after the editor has taken "cmd 0" as its key, so that key matches no
  // row when Save runs.
  QVERIFY(t.Sql(elsewhere));
  // The command differs from the old key, so what is kept or saved below must come from the typed
  // text and not from the list.
  FillEditor(t, "cmd 0 typed", "edited", "long notes typed");
  // Button 0 saves the text as a new snippet, button 1 declines.
  t.alerts.AnswerNext(answer);
  t.Click(control::SaveButton);
  QCOMPARE(t.alerts.shown.size(), std::size_t(1));
  QCOMPARE(t.alerts.shown[0].title, QString("Snippet No Longer Exists"));
  QVERIFY(t.alerts.shown[0].text.endsWith("Save what you typed as a new snippet?"));
  if (answer == 1) {
    QVERIFY(t.gui.WindowVisible(window::Editor));
    QCOMPARE(t.gui.Text(control::CommandEditor), QString("cmd 0 typed"));
    QCOMPARE(t.gui.Text(control::NotesEditor), QString("long notes typed"));
    // A declined offer must leave no trace in the table, neither a new row nor a change to the
    // renamed one.
    QCOMPARE(t.Count("SELECT COUNT(*) FROM commands WHERE description = 'edited'"), 0);
  } else {
    // The saved text makes 7 + 1 = 8 snippets again after the deletion, so by the count alone the
    // main window would stay; the editor has to go in any case.
    QVERIFY(!t.gui.WindowExists(window::Editor));
    QCOMPARE(t.Count("SELECT COUNT(*) FROM commands WHERE command = 'cmd 0 typed' AND "
                     "description = 'edited' AND notes = 'long notes typed'"), 1);
  }
}

void EditorSaveDeleteTest::deleteConfirmation_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("answer");
  QTest::addColumn<int>("shownLength");  // of the command part of the question
  QTest::addColumn<bool>("deleted");
  // 70 is the longest command shown whole. From 71 on, the question holds the first 70 characters
  // and three dots, 73 in all, so a command of 71 is shown longer than it is.
  QTest::newRow("70 shown whole") << 70 << 0 << 70 << true;
  QTest::newRow("71 cut") << 71 << 0 << 73 << true;
  QTest::newRow("100 cut") << 100 << 0 << 73 << true;
  QTest::newRow("short") << 5 << 0 << 5 << true;
  QTest::newRow("answered no") << 100 << 1 << 73 << false;
}

void EditorSaveDeleteTest::deleteConfirmation() {
  QFETCH(int, length);
  QFETCH(int, answer);
  QFETCH(int, shownLength);
  QFETCH(bool, deleted);
  SnippetWindow t;
  QString command;
  // Runs through the alphabet instead of repeating one letter, so a cut that starts or ends in the
  // wrong place changes the text.
  for (int i = 0; i < length; ++i) command += QChar('a' + i % 26);
  t.AddMany(2);
  t.Add(command);
  t.Open();
  // Makes sure that row 2, below the two from AddMany, is the long command before its delete
  // button is pressed.
  QCOMPARE(t.gui.Text(control::RowCommandLabel + 2), command);
  t.alerts.AnswerNext(answer);
  t.Click(control::RowDeleteButton + 2);

  QCOMPARE(t.alerts.shown.size(), std::size_t(1));
  const AlertRequest& asked = t.alerts.shown[0];
  QCOMPARE(asked.title, QString("Confirm Snippet Deletion"));
  const QString shown = length > 70 ? command.left(70) + "..." : command;
  QCOMPARE(shown.size(), shownLength);
  QCOMPARE(asked.text, "Are you sure you want to delete '" + shown + "'?\n\r");
  QCOMPARE(asked.buttons, QStringList({"Yes", "No"}));
  QCOMPARE(asked.icon, AlertIcon::Application);
  // Table, result list and visible rows must agree: 3 - 1 = 2 after "Yes", and still 3 after "No".
  QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), deleted ? 2 : 3);
  QCOMPARE(t.app.state.ResultList.size(), std::size_t(deleted ? 2 : 3));
  QCOMPARE(t.VisibleRows(), deleted ? 2 : 3);
}

void EditorSaveDeleteTest::deleteAll_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<int>("remaining");
  QTest::newRow("yes") << 0 << 0;
  // The window listed 3 snippets when it opened and a fourth was added behind it. A list of 4
  // after "No" shows that the search ran again although nothing was deleted.
  QTest::newRow("no, still searches again") << 1 << 4;
}

void EditorSaveDeleteTest::deleteAll() {
  QFETCH(int, answer);
  QFETCH(int, remaining);
  SnippetWindow t;
  t.AddMany(3);
  t.Open();
  t.Add("added behind the window's back");
  t.alerts.AnswerNext(answer);
  DeleteAllSnippets(t.app);

  QCOMPARE(t.alerts.shown.size(), std::size_t(1));
  QCOMPARE(t.alerts.shown[0].title, QString("Confirm Deletion"));
  QCOMPARE(t.alerts.shown[0].text,
           QString("Are you sure you want to delete all of your saved Command Snippets? This "
                   "action cannot be undone!\n"));
  QCOMPARE(t.alerts.shown[0].icon, AlertIcon::Caution);
  QCOMPARE(t.alerts.shown[0].buttons.size(), 2);
  QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), remaining);
  QCOMPARE(t.app.state.ResultList.size(), std::size_t(remaining));
  QCOMPARE(t.VisibleRows(), remaining);
  if (remaining == 0) {
    QCOMPARE(t.Status(), QString("No Snippets were found..."));
    // The key keeps counting up after the table was emptied and compacted.
    t.Add("after");
    // The three rows of AddMany and the one added later used the ids 1 to 4, so the next is 5; a
    // key that started over would give 1.
    QCOMPARE(t.Count("SELECT id FROM commands WHERE command = 'after'"), 5);
  }
}

void EditorSaveDeleteTest::deleteAllFailures_data() {
  QTest::addColumn<QString>("sabotage");
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("remaining");
  // The trigger aborts the DELETE, and its text "kept" comes back as SQLite's error message, which
  // the alert has to pass on. Both rows survive.
  QTest::newRow("delete refused")
      << "CREATE TRIGGER keep BEFORE DELETE ON commands BEGIN SELECT RAISE(ABORT, 'kept'); END"
      << "Failed to delete records: kept" << 2;
  // Not SQL but a marker that deleteAllFailures looks for. Here the DELETE has taken effect before
  // VACUUM fails, so no rows remain although an error is reported.
  QTest::newRow("vacuum refused") << "read in progress"
                                  << "Failed to vacuum database: cannot VACUUM - SQL statements "
                                     "in progress\n"
                                  << 0;
}

void EditorSaveDeleteTest::deleteAllFailures() {
  QFETCH(QString, sabotage);
  QFETCH(QString, message);
  QFETCH(int, remaining);
  SnippetWindow t;
  t.AddMany(2);
  t.Open();
  sqlite3_stmt* reading = nullptr;
  if (sabotage == "read in progress") {
    // A statement left running on the connection makes VACUUM fail after the DELETE.
    QCOMPARE(sqlite3_prepare_v2(t.app.state.Database.connection, "SELECT 1 UNION ALL SELECT 2",
                                -1, &reading, nullptr),
             SQLITE_OK);
    // The query has two rows and only the first is fetched, so the statement stays active;
    // stepping it to the end would let VACUUM run.
    QCOMPARE(sqlite3_step(reading), SQLITE_ROW);
  } else {
    QVERIFY(t.Sql(sabotage));
  }
  t.alerts.AnswerNext(0);
  DeleteAllSnippets(t.app);
  // Called in both cases: finalizing the null pointer of the trigger case does nothing.
  sqlite3_finalize(reading);

  // The first alert is the question answered above, the second the error.
  QCOMPARE(t.alerts.shown.size(), std::size_t(2));
  QCOMPARE(t.alerts.shown[1].title, QString("Error!"));
  QCOMPARE(t.alerts.shown[1].text, message);
  QCOMPARE(t.alerts.shown[1].icon, AlertIcon::Stop);
  QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), remaining);
  // The list has to match the table even after a failure: still 2 when the delete was refused,
  // empty when only VACUUM failed.
  QCOMPARE(t.app.state.ResultList.size(), std::size_t(remaining));
}

// The shell's save key hands the window a draft: the editor opens on it with the focus in
// the description, or on the snippet that holds the command already. An editor in use is
// never replaced.
void EditorSaveDeleteTest::shellDraftOpensTheEditor_data() {
  QTest::addColumn<QString>("before");  // "hidden", "shown", "editing"
  QTest::addColumn<bool>("existing");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("title");  // empty: no editor opened for the draft
  QTest::addColumn<QString>("description");
  QTest::addColumn<QString>("category");
  QTest::addColumn<int>("focus");
  // Quotes, a dollar sign, a backslash before a line break and two spaces in a row: anything that
  // unquoted, joined or tidied the lines on the way to the editor would change it.
  const QString multi = "printf '%s\\n' \"$HOME\" \\\n  'a  b'";
  QTest::newRow("new, window hidden") << "hidden" << false << multi << "Add Command Snippet" << ""
                                      << "Administration" << int(control::DescriptionField);
  QTest::newRow("new, window shown") << "shown" << false << "uptime -p" << "Add Command Snippet" << ""
                                     << "Administration" << int(control::DescriptionField);
  QTest::newRow("kept already: edited") << "hidden" << true << "kept" << "Edit Command Snippet"
                                        << "stored" << "Networking" << int(control::CommandEditor);
  // The draft says the command is kept already, but no such row is in the table. The table
  // decides, so the editor opens to add it.
  QTest::newRow("kept, deleted since: added") << "shown" << true << "gone" << "Add Command Snippet"
                                              << "" << "Administration" << int(control::DescriptionField);
  // The empty title makes the test return early, so the remaining columns of this row are only
  // fillers.
  QTest::newRow("an editor in use stays") << "editing" << false << "uptime -p" << "" << "" << "" << 0;
}

void EditorSaveDeleteTest::shellDraftOpensTheEditor() {
  QFETCH(QString, before);
  QFETCH(bool, existing);
  QFETCH(QString, command);
  QFETCH(QString, title);
  SnippetWindow t;
  t.Add("kept", "stored", "Networking");
  // In the hidden cases nothing opens the window beforehand, so the draft's event must bring it up
  // by itself, as checked further down.
  if (before != "hidden") t.Open();
  if (before == "editing") {
    t.Click(control::AddSnippetButton);
    FillEditor(t, "typed by hand", "half done", "");
  }
  const int number = 4242;
  // The draft travels in a file, and the event carries only the number that leads to it. The file
  // therefore has to be written before the event is posted.
  QVERIFY(WriteShellDraft(number, {existing, command}, nullptr));
  t.gui.Post({ProgramEvent, program_event::ShellDraft, number});
  t.Pump();
  // Taken once.
  QVERIFY(!QFile::exists(ShellDraftPath(number)));
  QVERIFY(t.gui.WindowExists(window::Main));
  if (title.isEmpty()) {
    QCOMPARE(t.gui.Text(control::CommandEditor), QString("typed by hand"));
    QCOMPARE(t.gui.Text(control::DescriptionField), QString("half done"));
    QCOMPARE(t.alerts.shown.size(), std::size_t(1));
    QCOMPARE(t.alerts.shown[0].title, QString("Snippet Not Opened"));
    return;
  }
  QVERIFY(t.alerts.shown.empty());
  QVERIFY(t.gui.WindowVisible(window::Editor));
  QCOMPARE(t.gui.Text(control::EditorTitle), title);
  QCOMPARE(t.gui.Text(control::CommandEditor), command);
  // QTEST compares with the data column of that name directly, so the column needs no QFETCH.
  QTEST(t.gui.Text(control::DescriptionField), "description");
  QTEST(t.gui.Text(control::EditorCategorySelector), "category");
  QFETCH(int, focus);
  // Asks the editor window for its focus widget, which is set even when the window is not the
  // active one.
  QCOMPARE(WindowWidget(t.gui, window::Editor)->focusWidget(), ControlWidget(t.gui, focus));
  // Saved as the editor saves: the command exactly as the shell gave it.
  if (!existing || command == "gone") {
    // Puts the same command in again with a description, then looks the row up by the exact
    // command, so a change to its spaces or line breaks would find nothing. The snippet stored
    // already is left out.
    FillEditor(t, command, "from the shell", "");
    t.Click(control::SaveButton);
    QCOMPARE(t.Text("SELECT description FROM commands WHERE command = ?1", {command}),
             QString("from the shell"));
  }
}

QTEST_MAIN(EditorSaveDeleteTest)
#include "test_editor_save_delete.moc"
