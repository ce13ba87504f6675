// The "Set Global Shortcut" sheet driven with real key presses into its capture field while
// its own loop runs; Save and Cancel checked in the settings file, the registrations and
// the gear menu.
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include "app/menu_items.h"
#include "app/program_events.h"
#include "app/menus.h"
#include "app/application.h"
#include "fakes/test_app.h"
#include "shortcut/capture_sheet.h"
#include "ui/identifiers.h"

namespace {

using Step = std::function<void(TestApp&)>;

// The snippet window with its gear menu, as the sheet always finds it.
void OpenSnippetWindow(TestApp& t) {
  t.gui.OpenWindow(window::Main, "Quorvil v1.01", {100, 100, 620, 510}, WindowStyle::Closable);
  t.gui.ShowWindow(window::Main);
  BuildPopupMenu(t.app, false);
}

// Runs the sheet; each step runs from inside its loop, one per turn of the Qt event loop.
void RunSheet(TestApp& t, std::vector<Step> steps) {
  auto timer = new QTimer(&t.gui);
  timer->setInterval(0);
  auto left = std::make_shared<std::deque<Step>>(steps.begin(), steps.end());
  QObject::connect(timer, &QTimer::timeout, timer, [&t, left, timer] {
    if (left->empty()) {
      timer->stop();
      return;
    }
    Step step = left->front();
    left->pop_front();
    step(t);
  });
  timer->start();
  RunCaptureSheet(t.app);
  delete timer;
}

Step Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return [=](TestApp& t) {
    QWidget* field = ControlWidget(t.gui, control::CaptureField);
    QVERIFY(field);
    field->setFocus();
    QTest::keyClick(field, key, modifiers);
  };
}

Step Click(int button) {
  return [=](TestApp& t) {
    QVERIFY(ControlWidget(t.gui, button));
    QTest::mouseClick(ControlWidget(t.gui, button), Qt::LeftButton);
  };
}

QString StoredShortcut(TestApp& t) {
  QSettings store(t.SettingsPath(), QSettings::IniFormat);
  return store.value("ShortKey1").toString();
}

// (key code, Carbon mask) of what the system holds.
QList<QPair<uint, uint>> Held(TestApp& t) {
  QList<QPair<uint, uint>> held;
  for (const auto& r : t.hotKeys.registered) held << qMakePair(r.keyCode, r.modifiers);
  return held;
}

}  // namespace

class CaptureSheetTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void sheetLayout();
  void placeholderShowsInTheFocusedField();
  void capturedShortcutWorksAtOnceAndSaveKeepsIt();
  void saveWithoutTouchingStoresTheSameAgain();
  void emptiedFieldRemovesTheShortcut();
  void arrowShortcutIsStoredButNotRegistered();
  void refusedCaptureLeavesNoHotKey();
  void bareKeyIsRefusedWithANote_data();
  void bareKeyIsRefusedWithANote();
  void cancelGivesBackTheStoredShortcut();
  void otherEventsAreDroppedWhileOpen();
  void programEventsOutliveTheSheet_data();
  void programEventsOutliveTheSheet();
  void quitRequestEndsTheSheetAndThenQuits();
  void noSnippetWindowNoSheet();
  void desktopWithoutGlobalShortcuts_data();
  void desktopWithoutGlobalShortcuts();

 private:
  std::unique_ptr<TestApp> t;
};

void CaptureSheetTest::init() {
  t = std::make_unique<TestApp>();
  t->WriteSettings({{"NoWelcome", 1}, {"ShortKey1", u"⌘K"_qs}});
  QVERIFY(t->Start());
  OpenSnippetWindow(*t);
  QCOMPARE(Held(*t), (QList<QPair<uint, uint>>{{40u, 256u}}));
}

void CaptureSheetTest::cleanup() { t.reset(); }

void CaptureSheetTest::sheetLayout() {
  bool checked = false;
  RunSheet(*t, {[&](TestApp& a) {
                  Toolkit& gui = a.gui;
                  QVERIFY(gui.WindowVisible(window::CaptureSheet));
                  QCOMPARE(gui.ContentWidth(window::CaptureSheet), 380);
                  QCOMPARE(gui.ContentHeight(window::CaptureSheet), 130);
                  auto* field = qobject_cast<QLineEdit*>(ControlWidget(gui, control::CaptureField));
                  QVERIFY(field);
                  QCOMPARE(field->geometry(), QRect(130, 50, 120, 25));
                  QCOMPARE(field->text(), u"Ctrl+K"_qs);  // Linux names for the user
                  QCOMPARE(gui.Text(control::CaptureField), u"⌘K"_qs);  // the stored form
                  QCOMPARE(field->placeholderText(), u"add shortcut"_qs);
                  QCOMPARE(ControlWidget(gui, control::CaptureCancelButton)->geometry(),
                           QRect(220, 94, 80, 25));
                  QCOMPARE(gui.Text(control::CaptureCancelButton), u"Cancel"_qs);
                  QCOMPARE(ControlWidget(gui, control::CaptureSaveButton)->geometry(),
                           QRect(300, 94, 70, 25));
                  QCOMPARE(gui.Text(control::CaptureSaveButton), u"Save"_qs);
                  bool titled = false;
                  for (QLabel* label : WindowWidget(gui, window::CaptureSheet)->findChildren<QLabel*>())
                    if (label->text() == "Set Global Shortcut") {
                      titled = label->geometry() == QRect(0, 10, 380, 25) && label->font().bold() &&
                               (label->alignment() & Qt::AlignHCenter);
                    }
                  QVERIFY(titled);
                  QVERIFY(gui.FontLoaded(font::EditorTitleFont));
                  checked = true;
                },
                Click(control::CaptureCancelButton)});
  QVERIFY(checked);
  QVERIFY(!t->gui.WindowExists(window::CaptureSheet));
  QVERIFY(!t->gui.FontLoaded(font::EditorTitleFont));
  QVERIFY(t->gui.WindowExists(window::Main));
}

namespace {

// Pixels of the field's inside that are not its background, the text cursor's column left
// out: what text, shown or placeholder, puts there.
int Inked(QWidget* field) {
  const QImage image = field->grab().toImage();
  const QRect inside = image.rect().adjusted(4, 4, -4, -4);
  const QRgb background = image.pixel(inside.left(), inside.center().y());
  int inked = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (std::abs(x - inside.center().x()) > 2 && image.pixel(x, y) != background) ++inked;
  return inked;
}

}  // namespace

// The sheet opens with the focus in its empty field: the placeholder shows there all the same.
void CaptureSheetTest::placeholderShowsInTheFocusedField() {
  t->app.state.Preferences.ShortcutText.clear();
  int unfocused = 0, focused = 0;
  RunSheet(*t, {[&](TestApp& a) {
                  QWidget* sheet = WindowWidget(a.gui, window::CaptureSheet);
                  QWidget* field = ControlWidget(a.gui, control::CaptureField);
                  QCOMPARE(qobject_cast<QLineEdit*>(field)->text(), QString());
                  ControlWidget(a.gui, control::CaptureCancelButton)->setFocus();
                  unfocused = Inked(field);
                  QApplication::setActiveWindow(sheet);
                  QVERIFY(QTest::qWaitForWindowActive(sheet));
                  field->setFocus();
                  QVERIFY(field->hasFocus());
                  focused = Inked(field);
                },
                Click(control::CaptureCancelButton)});
  QVERIFY2(unfocused > 20, qPrintable(QString::number(unfocused)));
  QVERIFY2(focused > unfocused / 2, qPrintable(QString("%1 of %2").arg(focused).arg(unfocused)));
}

void CaptureSheetTest::capturedShortcutWorksAtOnceAndSaveKeepsIt() {
  QList<QPair<uint, uint>> heldBeforeSave;
  RunSheet(*t, {Key(Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier),
                [&](TestApp& a) {
                  QCOMPARE(a.gui.Text(control::CaptureField), u"⇧⌘J"_qs);
                  heldBeforeSave = Held(a);
                },
                Click(control::CaptureSaveButton)});
  QCOMPARE(heldBeforeSave, (QList<QPair<uint, uint>>{{38u, 768u}}));
  QCOMPARE(StoredShortcut(*t), u"⇧⌘J"_qs);
  QCOMPARE(t->app.state.Preferences.ShortcutText, u"⇧⌘J"_qs);
  QCOMPARE(Held(*t), (QList<QPair<uint, uint>>{{38u, 768u}}));  // once, not twice
  QCOMPARE(t->gui.MenuItemText(menu_item::GearMenu, menu_item::SetGlobalShortcut),
           u"Set Global Shortcut...\tCtrl+Shift+J"_qs);
  QVERIFY(!t->gui.WindowExists(window::CaptureSheet));
  // One press, one event.
  t->hotKeys.Press(t->hotKeys.registered[0].identifier);
  Event event;
  int hotKeyEvents = 0;
  while (t->gui.TakeEvent(event)) hotKeyEvents += event.kind == HotKeyEvent;
  QCOMPARE(hotKeyEvents, 1);
}

void CaptureSheetTest::saveWithoutTouchingStoresTheSameAgain() {
  RunSheet(*t, {Click(control::CaptureSaveButton)});
  QCOMPARE(StoredShortcut(*t), u"⌘K"_qs);
  QCOMPARE(Held(*t), (QList<QPair<uint, uint>>{{40u, 256u}}));
  QCOMPARE(t->app.state.HotKeyRegistry.registrations.size(), size_t(1));
}

void CaptureSheetTest::emptiedFieldRemovesTheShortcut() {
  RunSheet(*t, {Key(Qt::Key_Backspace),
                [](TestApp& a) { QCOMPARE(a.gui.Text(control::CaptureField), QString()); },
                Click(control::CaptureSaveButton)});
  QVERIFY(Held(*t).isEmpty());
  QVERIFY(t->app.state.HotKeyRegistry.registrations.empty());
  QSettings store(t->SettingsPath(), QSettings::IniFormat);
  QVERIFY(store.contains("ShortKey1"));
  QCOMPARE(store.value("ShortKey1").toString(), QString());
  QCOMPARE(t->gui.MenuItemText(menu_item::GearMenu, menu_item::SetGlobalShortcut),
           u"Set Global Shortcut...\t"_qs);
}

void CaptureSheetTest::arrowShortcutIsStoredButNotRegistered() {
  RunSheet(*t, {Key(Qt::Key_Left, Qt::ControlModifier), Click(control::CaptureSaveButton)});
  QCOMPARE(StoredShortcut(*t), u"⌘←"_qs);
  QVERIFY(Held(*t).isEmpty());
  QCOMPARE(t->gui.MenuItemText(menu_item::GearMenu, menu_item::SetGlobalShortcut),
           u"Set Global Shortcut...\tCtrl+Left"_qs);
}

// A global shortcut needs Ctrl, Alt or Super (Shift alone does not count) unless its key is
// a function key: a bare key would be taken from every program. Return and Escape pressed
// alone do not become the shortcut either.
void CaptureSheetTest::bareKeyIsRefusedWithANote_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("saved");
  QTest::addColumn<uint>("code");  // of the registration after the key
  QTest::addColumn<uint>("mask");
  QTest::addColumn<bool>("note");
  const int none = Qt::NoModifier;
  QTest::newRow("Return alone") << int(Qt::Key_Return) << none << u"⌘K"_qs << 40u << 256u << true;
  QTest::newRow("Escape alone") << int(Qt::Key_Escape) << none << u"⌘K"_qs << 40u << 256u << true;
  QTest::newRow("a letter alone") << int(Qt::Key_J) << none << u"⌘K"_qs << 40u << 256u << true;
  QTest::newRow("Shift does not count")
      << int(Qt::Key_Return) << int(Qt::ShiftModifier) << u"⌘K"_qs << 40u << 256u << true;
  QTest::newRow("a function key alone is taken") << int(Qt::Key_F5) << none << u"F5"_qs << 96u
                                                 << 0u << false;
  QTest::newRow("Shift with a function key")
      << int(Qt::Key_F6) << int(Qt::ShiftModifier) << u"⇧F6"_qs << 97u << 512u << false;
  QTest::newRow("Alt is enough") << int(Qt::Key_J) << int(Qt::AltModifier) << u"⌥J"_qs << 38u
                                 << 2048u << false;
  QTest::newRow("Super is enough") << int(Qt::Key_Return) << int(Qt::MetaModifier) << u"⌃↩"_qs
                                   << 36u << 4096u << false;
}

void CaptureSheetTest::bareKeyIsRefusedWithANote() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, saved);
  QFETCH(uint, code);
  QFETCH(uint, mask);
  QFETCH(bool, note);
  QString noteShown = u"unread"_qs;
  QList<QPair<uint, uint>> held;
  RunSheet(*t, {Key(Qt::Key(key), Qt::KeyboardModifiers(modifiers)),
                [&](TestApp& a) {
                  noteShown = a.gui.Text(control::CaptureNote);
                  QVERIFY(a.gui.Visible(control::CaptureNote));
                  held = Held(a);
                },
                Click(control::CaptureSaveButton)});
  QCOMPARE(!noteShown.isEmpty(), note);
  if (note) QVERIFY(noteShown.contains("Ctrl, Alt or Super"));
  QCOMPARE(held, (QList<QPair<uint, uint>>{{code, mask}}));
  QCOMPARE(StoredShortcut(*t), saved);
}

// A combination the system refuses (another program holds it, a desktop without global
// shortcuts) is not left looking set: no hot key, and the note says why.
void CaptureSheetTest::refusedCaptureLeavesNoHotKey() {
  t->hotKeys.registerOutcomes = {FakeHotKeys::Refusal()};  // another program holds the next combination
  QList<QPair<uint, uint>> heldAfterChange = {{0u, 0u}};
  QString noteAfterChange;
  RunSheet(*t, {Key(Qt::Key_J, Qt::ControlModifier),
                [&](TestApp& a) {
                  heldAfterChange = Held(a);
                  noteAfterChange = a.gui.Text(control::CaptureNote);
                },
                Key(Qt::Key_K, Qt::ControlModifier),
                [&](TestApp& a) {
                  // The next combination is taken: the note goes with the refusal.
                  QCOMPARE(a.gui.Text(control::CaptureNote), QString());
                },
                Click(control::CaptureCancelButton)});
  QVERIFY(heldAfterChange.isEmpty());
  QCOMPARE(noteAfterChange, FakeHotKeys::Refusal().error);
}

void CaptureSheetTest::cancelGivesBackTheStoredShortcut() {
  RunSheet(*t, {Key(Qt::Key_J, Qt::ControlModifier), Key(Qt::Key_L, Qt::AltModifier),
                Click(control::CaptureCancelButton)});
  QCOMPARE(StoredShortcut(*t), u"⌘K"_qs);
  QCOMPARE(t->app.state.Preferences.ShortcutText, u"⌘K"_qs);
  QCOMPARE(Held(*t), (QList<QPair<uint, uint>>{{40u, 256u}}));
  QCOMPARE(t->gui.MenuItemText(menu_item::GearMenu, menu_item::SetGlobalShortcut),
           u"Set Global Shortcut...\tCtrl+K"_qs);
  QVERIFY(!t->gui.WindowExists(window::CaptureSheet));
}

void CaptureSheetTest::otherEventsAreDroppedWhileOpen() {
  RunSheet(*t, {[](TestApp& a) {
                  a.gui.Post({HotKeyEvent, 0, 0});
                  a.gui.Post({StatusItemEvent, 0, 0});
                  a.gui.Post({MenuEvent, menu_item::AlwaysPaste, 0});
                  a.gui.Post({CloseWindowEvent, window::CaptureSheet, 0});
                  a.gui.Post({ControlEvent, control::SearchField, ChangedSubKind});
                },
                [](TestApp& a) { QVERIFY(a.gui.WindowVisible(window::CaptureSheet)); },
                Click(control::CaptureCancelButton)});
  Event event;
  QVERIFY(!t->gui.TakeEvent(event));
  QVERIFY(t->gui.WindowExists(window::Main));
  QCOMPARE(int(t->app.state.Preferences.AlwaysPaste), 0);
}

void CaptureSheetTest::programEventsOutliveTheSheet_data() {
  QTest::addColumn<int>("endButton");
  QTest::newRow("saved") << int(control::CaptureSaveButton);
  QTest::newRow("cancelled") << int(control::CaptureCancelButton);
}

// The opening queues an idle turn of sketching the list; a sheet opened before it ran used
// to drop it, which left the turn marked as queued and the list never sketched in the
// background again. Other messages the program sent itself meanwhile come back in order.
void CaptureSheetTest::programEventsOutliveTheSheet() {
  QFETCH(int, endButton);
  QVERIFY(Execute(t->app.state.Database,
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                  "INSERT INTO commands (command, description, category, notes, favorite, "
                  "modification_date) SELECT 'cmd ' || i || ' ' || replace(hex(zeroblob(500)), "
                  "'0', 'x'), 'd', 'Other', '', 0, '2020-01-01 00:00:00' FROM n"));
  t->gui.CloseWindow(window::Main);
  ShowMainWindow(t->app, WindowOrigin::FromHotKey);
  const ResultEntries& list = t->app.state.ResultList;
  QCOMPARE(list.size(), std::size_t(300));
  QVERIFY(t->app.state.MatchPreparationQueued);
  QVERIFY(!list.MatchingPrepared());
  RunSheet(*t, {[](TestApp& a) {
                  // A later start while the sheet is up; the user's own input is dropped.
                  a.gui.Post({ProgramEvent, program_event::LaterStart, 0});
                  a.gui.Post({HotKeyEvent, 0, 0});
                },
                [](TestApp& a) { QVERIFY(a.gui.WindowVisible(window::CaptureSheet)); },
                Click(endButton)});
  QVERIFY(!t->gui.WindowExists(window::CaptureSheet));
  std::vector<Event> handedBack;
  Event event;
  while (t->gui.TakeEvent(event)) {
    handedBack.push_back(event);
    Dispatch(t->app, event);
  }
  QVERIFY(handedBack.size() >= 2);
  QCOMPARE(handedBack[0].kind, int(ProgramEvent));
  QCOMPARE(handedBack[0].id, program_event::PrepareMatchingTurn);
  QCOMPARE(handedBack[1].kind, int(ProgramEvent));
  QCOMPARE(handedBack[1].id, program_event::LaterStart);
  for (const Event& e : handedBack) QVERIFY(e.kind != HotKeyEvent);
  // The turns went on to the end of the list, and the window is still up.
  QVERIFY(list.MatchingPrepared());
  QVERIFY(!t->app.state.MatchPreparationQueued);
  QVERIFY(t->gui.WindowVisible(window::Main));
}

void CaptureSheetTest::quitRequestEndsTheSheetAndThenQuits() {
  RunSheet(*t, {Key(Qt::Key_J, Qt::ControlModifier), [](TestApp& a) {
                  a.gui.Post({ProgramEvent, program_event::Terminate, 0});
                  a.gui.DismissModalDialogs();
                }});
  QVERIFY(!t->gui.WindowExists(window::CaptureSheet));
  QCOMPARE(StoredShortcut(*t), u"⌘K"_qs);
  QCOMPARE(Held(*t), (QList<QPair<uint, uint>>{{40u, 256u}}));
  t->Pump();
  QVERIFY(t->app.state.QuitRequested);
}

void CaptureSheetTest::noSnippetWindowNoSheet() {
  t->gui.CloseWindow(window::Main);
  RunCaptureSheet(t->app);  // returns at once instead of waiting on an unseen sheet
  QVERIFY(!t->gui.WindowExists(window::CaptureSheet));
}

// Where no program may bind a global key, the sheet says what works there instead; on GNOME
// Save puts the key in GNOME's own shortcuts, running this program by its path.
void CaptureSheetTest::desktopWithoutGlobalShortcuts_data() {
  QTest::addColumn<QString>("desktop");  // CommandKeyDesktop
  QTest::addColumn<int>("commandKeys");  // keys put in the desktop's settings by Save
  QTest::addColumn<QString>("note");     // as long as the Wayland platform's own
  QTest::newRow("GNOME 43: Save updates GNOME's shortcut")
      << "GNOME" << 1
      << "GNOME offers no global shortcuts to programs: Save puts this key in GNOME's own "
         "keyboard shortcuts, as \"Quorvil\", to show and dismiss the window.";
  QTest::newRow("Sway: only stored")
      << "" << 0
      << "This desktop offers no global shortcuts to programs: bind \"quorvil --toggle\" to a "
         "key in its own settings (on Sway: bindsym $mod+grave exec quorvil --toggle).";
}

// The note is shown whole, above the buttons: on GNOME 43 its one line was cut at both ends.
void CaptureSheetTest::desktopWithoutGlobalShortcuts() {
  QFETCH(QString, desktop);
  QFETCH(int, commandKeys);
  QFETCH(QString, note);
  t->hotKeys.globalShortcuts = false;
  t->hotKeys.commandKeyDesktop = desktop;
  t->hotKeys.registerOutcomes.push_back(Outcome::Failure(note));
  RunSheet(*t, {Key(Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier),
                [&](TestApp& a) {
                  QCOMPARE(a.gui.Text(control::CaptureNote), note);
                  auto* label = qobject_cast<QLabel*>(ControlWidget(a.gui, control::CaptureNote));
                  QVERIFY(label);
                  const QRect shown = label->geometry();
                  const QRect needed = label->fontMetrics().boundingRect(
                      QRect(0, 0, shown.width(), 1000), Qt::TextWordWrap | Qt::AlignHCenter, note);
                  QVERIFY2(label->wordWrap() && needed.height() <= shown.height() &&
                               needed.width() <= shown.width(),
                           qPrintable(QString("the note needs %1 x %2, has %3 x %4")
                                          .arg(needed.width()).arg(needed.height())
                                          .arg(shown.width()).arg(shown.height())));
                  for (int button : {control::CaptureCancelButton, control::CaptureSaveButton})
                    QVERIFY(ControlWidget(a.gui, button)->geometry().top() >= shown.bottom());
                  QVERIFY(ControlWidget(a.gui, control::CaptureSaveButton)->geometry().bottom() <
                          a.gui.ContentHeight(window::CaptureSheet));
                },
                Click(control::CaptureSaveButton)});
  QCOMPARE(StoredShortcut(*t), u"⇧⌘J"_qs);
  QCOMPARE(int(t->hotKeys.commandKeys.size()), commandKeys);
  if (commandKeys) {
    QCOMPARE(t->hotKeys.commandKeys[0].keyCode, 38u);
    QCOMPARE(t->hotKeys.commandKeys[0].modifiers, 768u);
    QCOMPARE(t->hotKeys.commandKeys[0].command, QString("/usr/bin/quorvil --toggle"));
  }
  QCOMPARE(int(t->alerts.shown.size()), 0);
}

QTEST_MAIN(CaptureSheetTest)
#include "test_capture_sheet.moc"

