/*
 * Builds on TestApp so that window tests run against real widgets and a real database.
 * Constructing the fixture runs start-up; a test then adds snippets, calls Open and makes its
 * gestures. The gestures send Qt events or signals to the widgets and then call Pump, so the
 * application has handled the queued events before the test looks at the result. Checks read
 * either the widgets or the database through the program's own connection.
 */
#pragma once
// A started application with snippets in its database and the snippet window open, and the
// few user gestures the window tests share.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

#include "fakes/test_app.h"
#include "app/library.h"
#include "ui/identifiers.h"
#include "ui/result_page.h"

struct SnippetWindow : TestApp {
  SnippetWindow() { Start(); }

  // Snippet i has command "cmd i" unless given; snippet 0 is the newest, so it lists first.
  void Add(const QString& command, const QString& description = "desc",
           const QString& category = "Other", const QString& notes = "", int favorite = 0) {
    // The row count before the insert sets the minute, so each later snippet is older: with 0 rows
    // it is 00:59:00, with 3 rows 00:56:00. Minutes stay in range for the first 60 rows.
    const int n = Count("SELECT COUNT(*) FROM commands");
    QVERIFY(Execute(app.state.Database,
                    "INSERT INTO commands (command, description, category, notes, favorite, "
                    "modification_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                    {command, description, category, notes, favorite,
                     QString("2020-01-01 00:%1:00").arg(59 - n, 2, 10, QChar('0'))}));
  }
  void AddMany(int count) {
    for (int i = 0; i < count; ++i) Add(QString("cmd %1").arg(i));
  }
  int Count(const QString& sql) {
    SnippetDatabase& db = app.state.Database;
    // Stays -1 when the query fails or yields no row, which no COUNT can return.
    int n = -1;
    if (Statement row = Query(db, sql); row && row.NextRow()) n = row.ColumnInteger(0);
    return n;
  }
  QString Text(const QString& sql, const QVariantList& params = {}) {
    SnippetDatabase& db = app.state.Database;
    QString text = "<none>";
    if (Statement row = Query(db, sql, params); row && row.NextRow()) text = row.ColumnText(0);
    return text;
  }

  void Open(WindowOrigin origin = WindowOrigin::FromHotKey) {
    ShowMainWindow(app, origin);
    Pump();
  }
  QWidget* Window() { return WindowWidget(gui, window::Main); }
  // Makes the window the active one, so its focused field receives the keys.
  void Activate() {
    QWidget* w = Window();
    w->show();
    QApplication::setActiveWindow(w);
    // On failure QVERIFY leaves only this function, so the search field does not get the focus and
    // the caller runs on.
    QVERIFY(QTest::qWaitForWindowActive(w));
    gui.Focus(control::SearchField);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    // Focus may be nowhere or in another window; the key then goes to the main window itself.
    if (!target || target->window() != Window()) target = Window();
    QTest::keyClick(target, key, modifiers);
    Pump();
  }
  void Click(int id) {
    auto* button = qobject_cast<QAbstractButton*>(ControlWidget(gui, id));
    QVERIFY2(button, qPrintable(QString("no button %1").arg(id)));
    QTest::mouseClick(button, Qt::LeftButton);
    Pump();
  }
  void Type(int id, const QString& text) {
    QTest::keyClicks(ControlWidget(gui, id), text);
    Pump();
  }
  void ChooseCategory(int id, int position) {
    auto* combo = qobject_cast<QComboBox*>(ControlWidget(gui, id));
    combo->setCurrentIndex(position);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is raised by
    // hand.
    emit combo->activated(position);
    Pump();
  }
  void MoveScrollBar(QAbstractSlider::SliderAction action) {
    auto* bar = qobject_cast<QScrollBar*>(ControlWidget(gui, control::PageScrollBar));
    bar->triggerAction(action);
    Pump();
  }
  QString Status() { return gui.Text(control::StatusLine); }
  int VisibleRows() {
    int rows = 0;
    while (gui.Visible(control::RowCommandLabel + rows)) ++rows;
    return rows;
  }
};

// Types into the open editor as a user would, replacing what its fields hold.
inline void FillEditor(SnippetWindow& t, const QString& command, const QString& description,
                const QString& notes) {
  auto* commandEditor = qobject_cast<QPlainTextEdit*>(ControlWidget(t.gui, control::CommandEditor));
  // Selecting everything first makes the insertion replace the old text. Nothing is pumped here:
  // events the edits queue wait for the next Pump.
  commandEditor->selectAll();
  commandEditor->insertPlainText(command);
  auto* field = qobject_cast<QLineEdit*>(ControlWidget(t.gui, control::DescriptionField));
  field->selectAll();
  field->insert(description);
  auto* notesEditor = qobject_cast<QPlainTextEdit*>(ControlWidget(t.gui, control::NotesEditor));
  notesEditor->selectAll();
  notesEditor->insertPlainText(notes);
}
