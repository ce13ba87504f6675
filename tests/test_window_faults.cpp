// Faults a new user meets in the first hour with the window, each mended: the list that
// looks partly deleted, page counts of the whole list while filtering, typed input thrown
// away by a refused or failed save, long stored texts cut on the way, a stray `Login`
// value, a delete confirmed by a lone Return, and typing that trails behind or is not drawn
// until the list is.
#include <QClipboard>
#include <QElapsedTimer>
#include <QTimer>
#include <QGuiApplication>
#include <sqlite3.h>
#include <sys/stat.h>

#include "snippet_window_fixture.h"
#include "app/message_box.h"
#include "app/preferences.h"
#include "login/start_at_login.h"
#include "app/menu_items.h"
#include "app/menus.h"

class WindowFaultsTest : public QObject {
  Q_OBJECT
 private slots:
  void listKeepsEveryMatchAfterAChange_data();
  void listKeepsEveryMatchAfterAChange();
  void pagesFollowTheMatches();
  void refusedSaveKeepsWhatWasTyped_data();
  void refusedSaveKeepsWhatWasTyped();
  void openEditorHoldsTheWindow_data();
  void openEditorHoldsTheWindow();
  void longStoredTextsAreActedOnWhole();
  void strayLoginValueSwitchesOff();
  void deletionsDefaultToNo();
  void waitingSearchChangesAreOne();
  void fieldIsDrawnDuringThePause();
  void filesWrittenAreOwnerOnly();
  void failedExportLeavesNoFile();
};

void WindowFaultsTest::listKeepsEveryMatchAfterAChange_data() {
  QTest::addColumn<QString>("change");
  QTest::newRow("edit a result") << "edit";
  QTest::newRow("delete a result") << "delete";
  QTest::newRow("add a snippet") << "add";
  QTest::newRow("reopen with the remembered text") << "reopen";
}

void WindowFaultsTest::listKeepsEveryMatchAfterAChange() {
  QFETCH(QString, change);
  SnippetWindow t;
  t.AddMany(8);  // more than a save closes the window for
  t.Add("docker ps");
  t.Add("docker images");
  t.Add("kubectl get pods");
  t.Open();
  t.Type(control::SearchField, "docker");
  QCOMPARE(t.VisibleRows(), 2);
  if (change == "edit") {
    t.Click(control::RowEditButton);
    FillEditor(t, "docker ps -a", "d", "");
    t.Click(control::SaveButton);
  } else if (change == "delete") {
    t.alerts.AnswerNext(0);
    t.Click(control::RowDeleteButton);
  } else if (change == "add") {
    t.Click(control::AddSnippetButton);
    FillEditor(t, "docker run hello", "d", "");
    t.Click(control::SaveButton);
  } else {
    DismissMainWindow(t.app);
    t.app.state.SearchText = "docker";  // as a text kept from before would be
    t.Open();
  }
  QVERIFY(t.gui.WindowExists(window::Main));
  QCOMPARE(t.app.state.ResultList.size(), std::size_t(t.Count("SELECT COUNT(*) FROM commands")));
  t.gui.SetText(control::SearchField, "kubectl");
  HandleSearchFieldChanged(t.app);
  QCOMPARE(t.VisibleRows(), 1);
  QCOMPARE(t.gui.Text(control::RowCommandLabel), QString("kubectl get pods"));
}

void WindowFaultsTest::pagesFollowTheMatches() {
  SnippetWindow t;
  t.AddMany(40);
  t.Add("the only match");
  t.Open();
  QVERIFY(t.Status().endsWith("Viewing Page 1 of 9"));
  t.Type(control::SearchField, "only");
  QCOMPARE(t.Status(), QString("1 item found • Browsing items 1 - 1 • Viewing Page 1 of 1"));
  QVERIFY(!t.gui.Visible(control::PageScrollBar));
  // The page keys stay on the one page there is.
  t.gui.Post({MenuEvent, window_shortcut::LastPageShortcut, 0});
  t.Pump();
  QCOMPARE(t.app.state.CurrentPage, 0);
  QCOMPARE(t.VisibleRows(), 1);
  // Cleared again, the whole library pages as before.
  t.gui.SetText(control::SearchField, "");
  HandleSearchFieldChanged(t.app);
  QVERIFY(t.Status().endsWith("Viewing Page 1 of 9"));
  QVERIFY(t.gui.Visible(control::PageScrollBar));
}

void WindowFaultsTest::refusedSaveKeepsWhatWasTyped_data() {
  QTest::addColumn<QString>("why");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("textStart");
  QTest::newRow("notes over 1024") << "notes" << "Snippet Too Long"
                                   << "The notes are 1500 characters long; a snippet can keep at most 1024.";
  QTest::newRow("description over 70") << "description" << "Snippet Too Long"
                                       << "The description is 75 characters long;";
  QTest::newRow("database gone read-only") << "readonly" << "Error!" << "Failed to save snippet: ";
}

void WindowFaultsTest::refusedSaveKeepsWhatWasTyped() {
  QFETCH(QString, why);
  QFETCH(QString, title);
  QFETCH(QString, textStart);
  SnippetWindow t;
  t.AddMany(3);
  t.Open();
  t.Click(control::AddSnippetButton);
  const QString command = "typed command";
  const QString notes = why == "notes" ? QString(1500, 'n') : QString("typed notes");
  const QString description = why == "description" ? QString(75, 'd') : QString("typed description");
  FillEditor(t, command, "typed description", notes);
  // A paste can bring more than the field takes when typing; set it as such a paste would.
  if (why == "description") {
    qobject_cast<QLineEdit*>(ControlWidget(t.gui, control::DescriptionField))->setMaxLength(100);
    t.gui.SetText(control::DescriptionField, description);
  }
  if (why == "readonly") {
    Close(t.app.state.Database);
    QVERIFY(Open(t.app.state.Database, t.DatabasePath(), OpenMode::ReadOnly));
  }
  t.Click(control::SaveButton);
  QCOMPARE(t.alerts.shown.size(), std::size_t(1));
  QCOMPARE(t.alerts.shown[0].title, title);
  QVERIFY2(t.alerts.shown[0].text.startsWith(textStart), qPrintable(t.alerts.shown[0].text));
  QVERIFY(t.gui.WindowVisible(window::Editor));
  QCOMPARE(t.gui.Text(control::CommandEditor), command);
  QCOMPARE(t.gui.Text(control::DescriptionField), description);
  QCOMPARE(t.gui.Text(control::NotesEditor), notes);
  QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), 3);
}

void WindowFaultsTest::openEditorHoldsTheWindow_data() {
  QTest::addColumn<int>("clicked");
  QTest::newRow("a row's edit button") << int(control::RowEditButton + 1);
  QTest::newRow("a row's delete button") << int(control::RowDeleteButton);
  QTest::newRow("a row's copy button") << int(control::RowCopyButton);
  QTest::newRow("the add button") << int(control::AddSnippetButton);
}

// The editor is a sheet on the snippet window: while it is up, a click on the window
// beneath reaches nothing, so what was typed is never replaced by another snippet.
void WindowFaultsTest::openEditorHoldsTheWindow() {
  QFETCH(int, clicked);
  SnippetWindow t;
  t.AddMany(3);
  t.Open();
  t.Activate();
  t.Click(control::AddSnippetButton);
  QVERIFY(t.gui.WindowVisible(window::Editor));
  FillEditor(t, "typed command", "typed description", "typed notes");
  QGuiApplication::clipboard()->clear();
  // Through the window system, as a pointer's click comes, so that the sheet can hold it.
  QWidget* button = ControlWidget(t.gui, clicked);
  QVERIFY(button && button->isVisible());
  QTest::mouseClick(t.Window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    button->mapTo(t.Window(), button->rect().center()));
  t.Pump();
  QVERIFY(t.gui.WindowVisible(window::Editor));
  QCOMPARE(t.gui.Text(control::EditorTitle), QString("Add Command Snippet"));
  QCOMPARE(t.gui.Text(control::CommandEditor), QString("typed command"));
  QCOMPARE(t.gui.Text(control::NotesEditor), QString("typed notes"));
  QVERIFY(t.alerts.shown.empty());
  QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
  QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), 3);
}

// Stored by the command line, an import or another program: longer than the editor takes.
void WindowFaultsTest::longStoredTextsAreActedOnWhole() {
  SnippetWindow t;
  const QString command = "echo " + QString(5000, 'x');
  const QString notes = QString(1500, 'n');
  t.Add(command, "long one", "Other", notes);
  t.Open();
  // Copy takes the whole command.
  t.Click(control::RowCopyButton);
  QCOMPARE(QGuiApplication::clipboard()->text(), command);
  // Edit opens with everything and, saving only a new description, leaves the rest as stored.
  t.Click(control::RowEditButton);
  QCOMPARE(t.gui.Text(control::CommandEditor), command);
  QCOMPARE(t.gui.Text(control::NotesEditor), notes);
  auto* field = qobject_cast<QLineEdit*>(ControlWidget(t.gui, control::DescriptionField));
  field->selectAll();
  field->insert("renamed");
  t.Click(control::SaveButton);
  QVERIFY(t.alerts.shown.empty());
  QCOMPARE(t.Text("SELECT description FROM commands WHERE command = ?1", {command}), QString("renamed"));
  QCOMPARE(t.Text("SELECT notes FROM commands WHERE command = ?1", {command}), notes);
  // Delete finds the row by the whole command.
  t.Open();
  t.alerts.AnswerNext(0);
  t.Click(control::RowDeleteButton);
  QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), 0);
}

void WindowFaultsTest::strayLoginValueSwitchesOff() {
  TestApp t;
  t.WriteSettings({{"NoWelcome", 1}, {"Login", 2}});
  QVERIFY(t.Start());
  QCOMPARE(int(t.app.state.Preferences.StartAtLogin), 2);
  ToggleStartAtLogin(t.app);
  QCOMPARE(int(t.app.state.Preferences.StartAtLogin), 0);
  ToggleStartAtLogin(t.app);
  QCOMPARE(int(t.app.state.Preferences.StartAtLogin), 1);
}

void WindowFaultsTest::deletionsDefaultToNo() {
  SnippetWindow t;
  t.AddMany(2);
  t.Open();
  t.alerts.AnswerNext(1);
  t.Click(control::RowDeleteButton);
  t.alerts.AnswerNext(1);
  DeleteAllSnippets(t.app);
  QCOMPARE(t.alerts.shown.size(), std::size_t(2));
  for (const AlertRequest& asked : t.alerts.shown) {
    QCOMPARE(asked.buttons, QStringList({"Yes", "No"}));
    QCOMPARE(asked.defaultButton, 1);  // Return means No
    QCOMPARE(asked.escapeButton, 1);
  }
  QCOMPARE(t.Count("SELECT COUNT(*) FROM commands"), 2);
}

void WindowFaultsTest::waitingSearchChangesAreOne() {
  SnippetWindow t;
  t.AddMany(3);
  t.Open();
  // Keys typed during the last pause arrive as a run of changes; the field already holds
  // the text of the last one.
  t.gui.SetText(control::SearchField, "cmd 2");
  for (int i = 0; i < 6; ++i) t.gui.Post({ControlEvent, control::SearchField, ChangedSubKind});
  Event first;
  QVERIFY(t.gui.TakeEvent(first));
  Dispatch(t.app, first);
  Event next;
  QVERIFY(!t.gui.TakeEvent(next));  // the other five went with the first
  QCOMPARE(t.VisibleRows(), 1);
}

namespace {
// Counts the paints a widget receives.
struct PaintCount : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint;
    return false;
  }
};
}  // namespace

// The pause after a change held the whole program in a sleep: a character typed meanwhile
// was not even drawn in the field until the list was. Now the field takes and draws it at
// once; the list is still redrawn only after the pause, the loop handles nothing in
// between, and the change typed meanwhile waits for it as one.
void WindowFaultsTest::fieldIsDrawnDuringThePause() {
  SnippetWindow t;
  t.AddMany(3);
  t.Open();
  t.Activate();
  auto* field = qobject_cast<QLineEdit*>(ControlWidget(t.gui, control::SearchField));
  QVERIFY(field);
  t.gui.SetText(control::SearchField, "cmd ");
  field->setCursorPosition(4);
  t.gui.Post({ControlEvent, control::SearchField, ChangedSubKind});
  t.gui.Post({ControlEvent, control::GearButton, 0});  // a click queued before the pause
  Event change;
  QVERIFY(t.gui.TakeEvent(change));
  PaintCount count;
  field->installEventFilter(&count);
  int paintsBeforeKey = -1;
  QString fieldAfterKey;
  QTimer::singleShot(30, field, [&] {
    paintsBeforeKey = count.paints;
    QTest::keyClick(field, Qt::Key_2);
    fieldAfterKey = field->text();
  });
  QElapsedTimer handling;
  handling.start();
  Dispatch(t.app, change);
  QVERIFY(handling.elapsed() >= 149);  // the pause itself stays
  QCOMPARE(fieldAfterKey, QString("cmd 2"));
  QVERIFY(count.paints > paintsBeforeKey);  // drawn before the pause was over
  QCOMPARE(t.app.state.SearchText, QString("cmd"));
  QCOMPARE(t.VisibleRows(), 3);
  // Nothing else was handled in between: the click comes next, then the key as one change.
  Event next;
  QVERIFY(t.gui.TakeEvent(next));
  QCOMPARE(next.kind, int(ControlEvent));
  QCOMPARE(next.id, int(control::GearButton));
  QVERIFY(t.gui.TakeEvent(next));
  QCOMPARE(next.id, int(control::SearchField));
  Dispatch(t.app, next);
  QCOMPARE(t.app.state.SearchText, QString("cmd 2"));
  QCOMPARE(t.VisibleRows(), 1);
  field->removeEventFilter(&count);
}

namespace {
int Mode(const QString& path) {
  struct stat info = {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}
}  // namespace

void WindowFaultsTest::filesWrittenAreOwnerOnly() {
  const mode_t umaskBefore = ::umask(0022);
  SnippetWindow t;
  t.AddMany(2);
  t.Open();
  t.alerts.savePaths.push_back(t.home.filePath("export.csv"));
  ExportCsv(t.app);
  BackupDatabase(t.app);
  ToggleAlwaysPaste(t.app);  // any change writes the settings
  ::umask(umaskBefore);
  QCOMPARE(t.alerts.shown.at(0).title, QString("Export Complete!"));
  QCOMPARE(t.alerts.shown.at(1).title, QString("Success!"));
  QCOMPARE(Mode(t.home.filePath("export.csv")), 0600);
  QCOMPARE(Mode(t.home.filePath("Quorvil_Backup_02272025.db")), 0600);
  QCOMPARE(Mode(t.DatabasePath()), 0600);
  QCOMPARE(Mode(t.SettingsPath()), 0600);
}

void WindowFaultsTest::failedExportLeavesNoFile() {
  SnippetWindow t;
  t.AddMany(2);
  t.Open();
  const QString path = t.home.filePath("export.csv");
  // Another process holds the file: the rows fail to read once the export has begun.
  sqlite3_busy_timeout(t.app.state.Database.connection, 100);
  sqlite3* other = nullptr;
  QCOMPARE(sqlite3_open(QFile::encodeName(t.DatabasePath()).constData(), &other), SQLITE_OK);
  QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO commands (command, description) "
                               "VALUES ('x', '')", nullptr, nullptr, nullptr), SQLITE_OK);
  t.alerts.savePaths.push_back(path);
  ExportCsv(t.app);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  QCOMPARE(t.alerts.shown.back().title, QString("Error!"));
  QVERIFY(!QFile::exists(path));
  QCOMPARE(QDir(t.home.path()).entryList({"*export*"}, QDir::Files | QDir::Hidden), QStringList());
}

QTEST_MAIN(WindowFaultsTest)
#include "test_window_faults.moc"
