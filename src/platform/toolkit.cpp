/*
 * Opens Qt windows and controls under integer ids and turns what the user does with them into
 * Event records in one queue. Signals, timers, the application-wide event filter and the
 * termination watch feed that queue through Post; the application empties it with WaitEvent or
 * TakeEvent, which also let Qt run. A window must be open before controls are created in it.
 * Lookups of an unknown id give null, which the methods check before they touch a widget. The
 * queue has no lock, so other threads go through PostFromAnyThread.
 */
#include "platform/toolkit.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>

#include "platform/termination.h"
#include "platform/toolkit_widgets.h"

namespace {

// Set on each window by OpenWindow, so the event filter can get from the widget Qt hands it back
// to the application's id.
constexpr char kWindowIdProperty[] = "quorvilWindowId";

// Gives -1 for null and for a widget without the property, such as a control or one of Qt's own
// dialogs. Window ids must be zero or more, because the filter takes a negative one as "not ours".
int WindowIdOf(const QWidget* widget) {
  const QVariant id = widget ? widget->property(kWindowIdProperty) : QVariant();
  return id.isValid() ? id.toInt() : -1;
}

}  // namespace

// The pictures are compiled into the static core library; nothing references their
// initialiser, so the linker would drop it without this call.
static void LoadBundledPictures() { Q_INIT_RESOURCE(resources); }

Toolkit::Toolkit() {
  LoadBundledPictures();
  // Needs a QApplication that already exists and outlives this object. Set on the application, the
  // filter also sees events of menus, controls and the tray icon, and sees them before the widgets
  // do.
  qApp->installEventFilter(this);
}

Toolkit::~Toolkit() {
  // The filter goes first, so the events raised by the deletions below no longer reach an object
  // that is being taken apart.
  qApp->removeEventFilter(this);
  // Menus, then controls, then windows. A handle whose widget already went with its parent reads
  // as null, and deleting null does nothing, so a sheet destroyed along with its window is not
  // deleted twice.
  for (auto& [id, menu] : menus_) delete menu.root.data();
  for (auto& [id, control] : controls_) delete control.widget.data();
  for (auto& [id, window] : windows_) delete window.widget.data();
}

// ---- events ----------------------------------------------------------------------------

void Toolkit::Post(Event event) { queue_.push_back(event); }

// A zero timer fires once Qt has worked through the events already waiting, so this event is
// queued behind whatever those post. The timer is tied to this object and is dropped with it.
void Toolkit::PostWhenIdle(Event event) {
  QTimer::singleShot(0, this, [this, event] { Post(event); });
}

void Toolkit::PostAfter(int milliseconds, Event event) {
  QTimer::singleShot(milliseconds, this, [this, event] { Post(event); });
}

// Post must run on the main thread. The queued call carries a copy of the event over to the thread
// this object lives in, and its arrival also wakes a WaitEvent that is blocked there.
void Toolkit::PostFromAnyThread(Event event) {
  QMetaObject::invokeMethod(this, [this, event] { Post(event); }, Qt::QueuedConnection);
}

// Blocks until the queue holds something. Qt may wake for a repaint or a timer that posts nothing,
// hence the loop rather than a single wait.
Event Toolkit::WaitEvent() {
  while (queue_.empty()) {
    // processEvents leaves deleteLater requests alone, and the application drives Qt from here
    // rather than from exec(), so they are carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  Event event = queue_.front();
  queue_.pop_front();
  return event;
}

// The version that doesn't block: Qt runs only when the queue is empty, and then just for what is
// pending. On false, `event` keeps its old value.
bool Toolkit::TakeEvent(Event& event) {
  if (queue_.empty()) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  if (queue_.empty()) return false;
  event = queue_.front();
  queue_.pop_front();
  return true;
}

// Removes each queued event that matches in kind, id and sub-kind, and returns how many went.
// Events that differ in one of the three keep their place and order.
int Toolkit::DropQueued(const Event& event) {
  const auto same = [&event](const Event& e) {
    return e.kind == event.kind && e.id == event.id && e.subKind == event.subKind;
  };
  return int(std::erase_if(queue_, same));
}

// Keeps the order given and goes ahead of what is waiting: putting back A, B on a queue holding C
// gives A, B, C.
void Toolkit::PutBack(const std::vector<Event>& events) {
  queue_.insert(queue_.begin(), events.begin(), events.end());
}

// The application's queue is not read here: only Qt runs, so the field draws what is typed
// and the window repaints, while every event the user raises waits in the queue for the
// application's loop. A plain sleep would hold the paint of each typed character back by
// the whole pause.
void Toolkit::Pause(int milliseconds, const std::function<bool()>& workStep) {
  // Started before the work, so the steps use up part of the pause: of 50 ms asked, 30 ms of work
  // leaves 20 ms to wait, and work of 50 ms or more leaves none.
  QElapsedTimer paused;
  paused.start();
  for (;;) {
    // Qt runs before each step, so a long step delays the repaint. workStep returns true when it
    // has nothing left to do; without one the loop ends after its first turn.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!workStep || workStep()) break;
  }
  const qint64 left = milliseconds - paused.elapsed();
  if (left <= 0) return;
  QEventLoop wait;
  QTimer::singleShot(int(left), Qt::PreciseTimer, &wait, &QEventLoop::quit);
  wait.exec();
}

void Toolkit::WatchTerminationRequests(void (*atSignal)()) {
  // Done before the early return, so a later call can replace the hook while the watch stays as it
  // is. Null leaves the earlier hook in place.
  if (atSignal) RunAtTerminationSignal(atSignal);
  // One watch is enough. When setting it up failed the pointer is still null, and the next call
  // tries again.
  if (terminationWatch_) return;
  terminationWatch_ = WatchTerminationSignals(this, [this] {
    // Queued before the dialogs are closed, so the request is already waiting when a modal loop
    // returns to the application.
    Post({ProgramEvent, TerminateRequestId, 0});
    DismissModalDialogs();
  });
}

// A request to end the program must not wait for the user: an open alert is closed as if
// dismissed (No, Cancel or OK, never Yes), so its loop returns and the quit runs next.
void Toolkit::DismissModalDialogs() {
  // Closing one dialog can uncover another beneath it, so each turn asks again for the active one.
  // The bound of eight keeps a dialog that will not go from holding the program here.
  for (int guard = 0; guard < 8; ++guard) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    modal->close();
    // A close can be refused, as eventFilter does for windows opened by OpenWindow; hiding then
    // takes the dialog out of the way.
    if (QApplication::activeModalWidget() == modal) modal->hide();
  }
}

// ---- windows ---------------------------------------------------------------------------

bool Toolkit::OpenWindow(int id, const QString& title, Rect frame, WindowStyle style,
                         int parentId) {
  // Reusing an id destroys the old window first, together with its sheets and controls.
  if (WindowExists(id)) CloseWindow(id);
  QWidget* widget = nullptr;
  switch (style) {
    case WindowStyle::Invisible:
      widget = new QWidget(nullptr, Qt::Window);
      break;
    case WindowStyle::TitleBarOnly:
      widget = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
      break;
    case WindowStyle::Closable:
      widget = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowCloseButtonHint);
      break;
    case WindowStyle::Sheet: {
      // The parent link is what CloseWindow uses to find the sheets of a window. An unknown
      // parentId gives a null parent, and the sheet then stands alone.
      auto* dialog = new QDialog(WindowWidget(parentId),
                                 Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
      // Modal to its window alone, as a sheet is: the window beneath takes no click or key
      // while it is up, and everything else goes on. (QDialog::setModal(false) would undo
      // this, so it is never called.)
      dialog->setWindowModality(Qt::WindowModal);
      widget = dialog;
      break;
    }
  }
  widget->setProperty(kWindowIdProperty, id);
  widget->setWindowTitle(title);
  // Closing must not free the widget: the application decides, and CloseWindow does the deleting.
  widget->setAttribute(Qt::WA_DeleteOnClose, false);
  widget->setFixedSize(frame.w, frame.h);
  // A sheet gets its position in BeginSheet, from where its parent stands at that moment.
  if (style != WindowStyle::Sheet) widget->move(frame.x, frame.y);
  widget->installEventFilter(this);
  windows_[id] = Window{widget, style, {}, {}};
  return true;
}

void Toolkit::CloseWindow(int id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  QWidget* widget = it->second.widget.data();
  // The entry is removed before the widget is deleted, so an event raised during the deletion no
  // longer finds this window by its id.
  windows_.erase(it);
  if (!widget) return;
  // Sheets are children of their window and go with it.
  for (auto w = windows_.begin(); w != windows_.end();) {
    if (w->second.widget && widget->isAncestorOf(w->second.widget)) {
      w = windows_.erase(w);
    } else {
      ++w;
    }
  }
  // Deletes the child controls and sheets too. The loop above needs the widget alive for
  // isAncestorOf, while the one below must come after, since it finds the dead controls by their
  // null handles.
  delete widget;
  for (auto c = controls_.begin(); c != controls_.end();) {
    c = c->second.widget.isNull() ? controls_.erase(c) : std::next(c);
  }
}

// An entry can outlive its widget, so both the entry and the handle are checked.
bool Toolkit::WindowExists(int id) const {
  auto it = windows_.find(id);
  return it != windows_.end() && !it->second.widget.isNull();
}

bool Toolkit::WindowVisible(int id) const {
  QWidget* w = WindowWidget(id);
  return w && w->isVisible();
}

QWidget* Toolkit::WindowWidget(int id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.widget.data();
}

// The width inside the frame, or 0 when there is no such window.
int Toolkit::ContentWidth(int id) const {
  QWidget* w = WindowWidget(id);
  return w ? w->width() : 0;
}

int Toolkit::ContentHeight(int id) const {
  QWidget* w = WindowWidget(id);
  return w ? w->height() : 0;
}

void Toolkit::MoveWindow(int id, int x, int y) {
  if (QWidget* w = WindowWidget(id)) w->move(x, y);
}

FrameMargins Toolkit::KnownFrameMargins() const { return frameMargins_; }

void Toolkit::NoteFrameMargins(FrameMargins margins) { frameMargins_ = margins; }

// Only stores the bounds. LearnFrame applies them once, at the first move, resize or show event
// after the frame's size is known; a rectangle without width or height means no limit.
void Toolkit::KeepFrameWithin(int id, Rect bounds) {
  auto it = windows_.find(id);
  if (it != windows_.end()) it->second.keepFrameWithin = bounds;
}

// Reads the frame the window manager put around a shown window (on X11 Qt has it from
// _NET_FRAME_EXTENTS or the parent window once the window is mapped), remembers it for the
// next placement, and moves the window back inside its bounds if the frame sticks out.
void Toolkit::LearnFrame(int id) {
  auto it = windows_.find(id);
  if (it == windows_.end() || !it->second.widget) return;
  QWidget* widget = it->second.widget.data();
  QWindow* handle = widget->windowHandle();
  if (!widget->isVisible() || !handle) return;
  const QMargins m = handle->frameMargins();
  if (m.isNull()) return;  // not known yet, or no frame at all: nothing to correct
  frameMargins_ = {m.left(), m.top(), m.right(), m.bottom()};
  Rect& bounds = it->second.keepFrameWithin;
  if (bounds.w <= 0 || bounds.h <= 0) return;
  // The outer rectangle, frame included: a 400 by 300 window with margins of 1 left, 30 top, 1
  // right and 1 bottom counts as 402 by 331.
  const QRect frame(handle->framePosition(), widget->size().grownBy(m));
  // Pulls the right edge in first, then the left, so the left wins when the frame is too wide.
  // With bounds from 0 to 1000, a frame 300 wide at x 800 goes to 700; one 1200 wide goes to
  // max(0, -200) = 0.
  const int x = std::max(bounds.x, std::min(frame.x(), bounds.x + bounds.w - frame.width()));
  const int y = std::max(bounds.y, std::min(frame.y(), bounds.y + bounds.h - frame.height()));
  bounds = {};  // once: later the user may move the window where they like
  // For a top-level window, move() places the frame's corner, so the clamped position goes in
  // unchanged. The move sends another Move event back to this method, which stops at the bounds
  // cleared above.
  if (x != frame.x() || y != frame.y()) widget->move(x, y);
}

void Toolkit::ShowWindow(int id) {
  if (QWidget* w = WindowWidget(id)) w->show();
}

// Does not show a hidden window; ShowWindow has to come first.
void Toolkit::BringToFront(int id) {
  QWidget* w = WindowWidget(id);
  if (!w || !w->isVisible()) return;
  w->raise();
  w->activateWindow();
}

void Toolkit::BeginSheet(int parentId, int sheetId) {
  QWidget* parent = WindowWidget(parentId);
  QWidget* sheet = WindowWidget(sheetId);
  if (!parent || !sheet) return;
  // geometry() leaves out the frame, so the sheet starts at the top of the parent's content, under
  // its title bar. A parent at x 100 and 600 wide has its centre at 399, which puts a sheet 400
  // wide at x 199.
  const QPoint centre = parent->geometry().center();
  sheet->move(centre.x() - sheet->width() / 2, parent->geometry().top());
  sheet->show();
  sheet->raise();
  sheet->activateWindow();
}

// Only hides the sheet. It stays registered with its controls, which can still be read, until
// CloseWindow.
void Toolkit::EndSheet(int, int sheetId) {
  if (QWidget* sheet = WindowWidget(sheetId)) sheet->hide();
}

// The key posts a MenuEvent with this id while the window has the keyboard. The filter matches
// single key combinations alone, and of two equal shortcuts the one added first wins.
void Toolkit::AddWindowShortcut(int windowId, const QKeySequence& key, int menuEventId) {
  auto it = windows_.find(windowId);
  if (it != windows_.end()) it->second.shortcuts.emplace_back(key, menuEventId);
}

void Toolkit::RunKeepingKeyWindow(const std::function<void()>& modal) {
  // A guarded pointer, because `modal` may close this very window; it then reads as null and
  // nothing is activated.
  QPointer<QWidget> keyWindow = QApplication::activeWindow();
  modal();
  if (keyWindow && keyWindow->isVisible()) keyWindow->activateWindow();
}

// ---- controls --------------------------------------------------------------------------

QWidget* Toolkit::Parent(int windowId) const { return WindowWidget(windowId); }

// Takes over the id: an older control under it is deleted before the new one is stored. The
// explicit show is needed because Qt leaves a child hidden when it is added to a window already on
// screen.
void Toolkit::Register(int id, QWidget* widget, ControlKind kind) {
  FreeControl(id);
  controls_[id] = Control{widget, kind};
  widget->setVisible(true);
}

// The kind check is what makes the static_cast valid, so `Widget` must be the class created for
// that kind or one of its bases. A wrong kind gives null, just like an unknown id.
template <typename Widget>
Widget* Toolkit::ControlOf(int id, ControlKind kind) const {
  auto it = controls_.find(id);
  if (it == controls_.end() || it->second.kind != kind) return nullptr;
  return static_cast<Widget*>(it->second.widget.data());
}

// Searches by widget, for the filter, which knows the widget but not the control's id. A part
// inside a control, such as the line edit of a combo field, finds nothing.
const Toolkit::Control* Toolkit::ControlShowing(const QWidget* widget) const {
  for (const auto& [id, control] : controls_)
    if (control.widget == widget) return &control;
  return nullptr;
}

void Toolkit::CreateLabel(int windowId, int id, Rect frame, const QString& text, bool bordered,
                          bool centred, bool firstLineOnly, bool wrapped) {
  QWidget* parent = Parent(windowId);
  if (!parent) return;
  auto* label = firstLineOnly ? new FirstLineLabel(parent) : new QLabel(parent);
  label->setTextFormat(Qt::PlainText);  // snippets are shown as typed, never as markup
  label->setText(text);
  label->setGeometry(frame.x, frame.y, frame.w, frame.h);
  label->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setWordWrap(wrapped);
  if (bordered) {
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMargin(2);
    label->setAutoFillBackground(true);
  }
  Register(id, label, ControlKind::Label);
}

// The ids count down, one for each label. An id comes back even when the window does not exist; it
// then names no control.
int Toolkit::CreatePlainLabel(int windowId, Rect frame, const QString& text) {
  const int id = nextPlainLabelId_--;
  CreateLabel(windowId, id, frame, text);
  return id;
}

int Toolkit::CreatePlainLabel(int windowId, Rect frame, const QString& text, bool centred) {
  const int id = nextPlainLabelId_--;
  CreateLabel(windowId, id, frame, text, false, centred);
  return id;
}

void Toolkit::CreatePushButton(int windowId, int id, Rect frame, const QString& text) {
  QWidget* parent = Parent(windowId);
  if (!parent) return;
  auto* button = new QPushButton(text, parent);
  button->setAutoDefault(false);  // no button answers the Return key
  button->setDefault(false);
  button->setGeometry(frame.x, frame.y, frame.w, frame.h);
  // The button keeps its own copy of the id, so the event names the right control however many are
  // created later.
  connect(button, &QPushButton::clicked, this, [this, id] { Post({ControlEvent, id, 0}); });
  Register(id, button, ControlKind::PushButton);
}

// Built as a push button and then given another kind: State and SetState look for ToggleButton and
// ignore a plain PushButton. If the window was missing there may be no entry, hence the check
// before the cast.
void Toolkit::CreateToggleButton(int windowId, int id, Rect frame, const QString& text) {
  CreatePushButton(windowId, id, frame, text);
  auto it = controls_.find(id);
  if (it == controls_.end() || it->second.kind != ControlKind::PushButton) return;
  it->second.kind = ControlKind::ToggleButton;
  static_cast<QPushButton*>(it->second.widget.data())->setCheckable(true);
}

void Toolkit::CreateImageButton(int windowId, int id, Rect frame, const QString& symbolName,
                                const QString& toolTip) {
  QWidget* parent = Parent(windowId);
  if (!parent) return;
  // The button gets a function from palette to icon instead of a finished icon, so the symbol can
  // be drawn in the colours of the palette passed in.
  auto* button = new SymbolButton(
      [this, symbolName](const QPalette& palette) { return SymbolIcon(symbolName, palette); },
      parent);
  button->setIconSize(QSize(20, 20));
  button->setAutoRaise(false);
  button->setToolTip(toolTip);
  // A button without text gives a screen reader nothing to say, so the tool tip serves as its
  // name, or failing that the symbol's name.
  button->setAccessibleName(toolTip.isEmpty() ? symbolName : toolTip);
  button->setGeometry(frame.x, frame.y, frame.w, frame.h);
  connect(button, &QToolButton::clicked, this, [this, id] { Post({ControlEvent, id, 0}); });
  Register(id, button, ControlKind::ImageButton);
}

// Each symbol and colour is drawn once and shared by every button showing it.
QIcon Toolkit::SymbolIcon(const QString& symbolName, const QPalette& palette) {
  const QColor normal = palette.color(QPalette::Active, QPalette::ButtonText);
  const QColor disabled = palette.color(QPalette::Disabled, QPalette::ButtonText);
  // Both colours are in the key because one icon holds the normal and the disabled picture; a
  // palette that changes either gets an icon of its own.
  const QString key = QStringLiteral("%1 %2 %3").arg(symbolName).arg(normal.rgba()).arg(disabled.rgba());
  auto found = icons_.find(key);
  if (found != icons_.end()) return found->second;
  return icons_.emplace(key, DrawSymbol(symbolName, normal, disabled)).first->second;
}

void Toolkit::SetToolTip(int id, const QString& toolTip) {
  if (QWidget* w = ControlWidget(id)) w->setToolTip(toolTip);
}

void Toolkit::CreateTextField(int windowId, int id, Rect frame, const QString& text,
                              int maxLength, const QString& placeholder, bool lowerCase) {
  QWidget* parent = Parent(windowId);
  if (!parent) return;
  auto* field = new QLineEdit(parent);
  // Set before the validator is attached, so the opening text does not pass through it.
  field->setText(text);
  field->setPlaceholderText(placeholder);
  field->setValidator(new FieldValidator(maxLength, lowerCase, field));
  field->setClearButtonEnabled(false);
  field->setGeometry(frame.x, frame.y, frame.w, frame.h);
  // textEdited reports typing and not setText, so SetText on a field posts no event.
  connect(field, &QLineEdit::textEdited, this,
          [this, id] { Post({ControlEvent, id, ChangedSubKind}); });
  // With a validator in place, Qt raises this only when the validator accepts the text.
  connect(field, &QLineEdit::returnPressed, this,
          [this, id] { Post({ControlEvent, id, EnteredSubKind}); });
  Register(id, field, ControlKind::TextField);
}

void Toolkit::CreatePopupButton(int windowId, int id, Rect frame, const QStringList& items) {
  QWidget* parent = Parent(windowId);
  if (!parent) return;
  auto* popup = new QComboBox(parent);
  popup->addItems(items);
  popup->setEditable(false);
  popup->setGeometry(frame.x, frame.y, frame.w, frame.h);
  // activated fires on a choice by the user, even of the item already shown, and not on SetState.
  connect(popup, &QComboBox::activated, this,
          [this, id] { Post({ControlEvent, id, ChangedSubKind}); });
  Register(id, popup, ControlKind::PopupButton);
}

void Toolkit::CreateComboField(int windowId, int id, Rect frame, const QString& text,
                               const QStringList& items, bool masked) {
  QWidget* parent = Parent(windowId);
  if (!parent) return;
  auto* combo = new QComboBox(parent);
  // Must come first: it creates the line edit and the completer that the lines below change.
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->addItems(items);
  combo->setCompleter(nullptr);
  if (masked) combo->lineEdit()->setEchoMode(QLineEdit::Password);
  // After addItems, because filling an empty combo box selects its first item and would put that
  // in the field.
  combo->setEditText(text);
  combo->setGeometry(frame.x, frame.y, frame.w, frame.h);
  // Typing and picking from the list raise different signals, and both post the same event; Text
  // then returns whichever came last.
  connect(combo->lineEdit(), &QLineEdit::textEdited, this,
          [this, id] { Post({ControlEvent, id, ChangedSubKind}); });
  connect(combo, &QComboBox::activated, this,
          [this, id] { Post({ControlEvent, id, ChangedSubKind}); });
  Register(id, combo, ControlKind::ComboField);
}

// No signal is connected, so a click posts no event; State tells whether the box is checked.
void Toolkit::CreateCheckBox(int windowId, int id, Rect frame, const QString& text) {
  QWidget* parent = Parent(windowId);
  if (!parent) return;
  auto* box = new QCheckBox(text, parent);
  box->setGeometry(frame.x, frame.y, frame.w, frame.h);
  Register(id, box, ControlKind::CheckBox);
}

void Toolkit::CreateTextEditor(int windowId, int id, Rect frame, const QString& text,
                               bool reportsChanges) {
  QWidget* parent = Parent(windowId);
  if (!parent) return;
  auto* editor = new QPlainTextEdit(parent);
  // Filled before the signal is connected, so the opening text is not reported as a change.
  editor->setPlainText(text);
  // The program's own SetText blocks this signal: only the user's edits are reported.
  if (reportsChanges) {
    connect(editor, &QPlainTextEdit::textChanged, this,
            [this, id] { Post({ControlEvent, id, ChangedSubKind}); });
  }
  editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  editor->setUndoRedoEnabled(true);
  // Tab goes on to the next field, as everywhere else in a form; Ctrl+Tab types a tab (the
  // event filter) and a pasted one is kept.
  editor->setTabChangesFocus(true);
  editor->setGeometry(frame.x, frame.y, frame.w, frame.h);
  Register(id, editor, ControlKind::TextEditor);
}

void Toolkit::CreateScrollBar(int windowId, int id, Rect frame, int minimum, int maximum,
                              int pageLength) {
  QWidget* parent = Parent(windowId);
  if (!parent) return;
  auto* bar = new QScrollBar(Qt::Vertical, parent);
  bar->setGeometry(frame.x, frame.y, frame.w, frame.h);
  // Has to precede SetScrollBarRange, which never sets a maximum below the minimum.
  bar->setMinimum(minimum);
  // Any user movement raises the event; the application reads the position afterwards.
  connect(bar, &QScrollBar::actionTriggered, this, [this, id] { Post({ControlEvent, id, 0}); });
  // SetScrollBarRange finds the bar by its id, so the bar must be registered by then.
  Register(id, bar, ControlKind::ScrollBar);
  SetScrollBarRange(id, maximum, pageLength);
}

void Toolkit::CreateCaptureField(int windowId, int id, Rect frame, const QString& text,
                                 const QString& placeholder, KeyPressToText toText,
                                 TextToShown shownAs) {
  QWidget* parent = Parent(windowId);
  if (!parent) return;
  auto* field = new CaptureField(
      std::move(toText), std::move(shownAs),
      [this, id] { Post({ControlEvent, id, ChangedSubKind}); }, parent);
  // `text` is the shortcut itself, the same value Text returns later.
  field->SetShortcut(text);
  field->setPlaceholderText(placeholder);
  field->setGeometry(frame.x, frame.y, frame.w, frame.h);
  Register(id, field, ControlKind::CaptureField);
}

bool Toolkit::ControlExists(int id) const {
  auto it = controls_.find(id);
  return it != controls_.end() && !it->second.widget.isNull();
}

QWidget* Toolkit::ControlWidget(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second.widget.data();
}

// Also the first step of Register. Deleting the widget ends its signal connections, so no further
// events come from it.
void Toolkit::FreeControl(int id) {
  auto it = controls_.find(id);
  if (it == controls_.end()) return;
  delete it->second.widget.data();
  controls_.erase(it);
}

// The kind picks the cast, so it must match the widget stored with it. Unknown ids and scroll bars
// give an empty string; a label or button gives its caption.
QString Toolkit::Text(int id) const {
  auto it = controls_.find(id);
  QWidget* w = it == controls_.end() ? nullptr : it->second.widget.data();
  if (!w) return {};
  switch (it->second.kind) {
    case ControlKind::CaptureField: return static_cast<CaptureField*>(w)->Shortcut();
    case ControlKind::Label: return static_cast<QLabel*>(w)->text();
    case ControlKind::TextField: return static_cast<QLineEdit*>(w)->text();
    case ControlKind::TextEditor: return static_cast<QPlainTextEdit*>(w)->toPlainText();
    case ControlKind::PopupButton:
    case ControlKind::ComboField: return static_cast<QComboBox*>(w)->currentText();
    case ControlKind::PushButton:
    case ControlKind::ToggleButton:
    case ControlKind::CheckBox:
    case ControlKind::ImageButton: return static_cast<QAbstractButton*>(w)->text();
    case ControlKind::ScrollBar: return {};
  }
  return {};
}

void Toolkit::SetText(int id, const QString& text) {
  auto it = controls_.find(id);
  QWidget* w = it == controls_.end() ? nullptr : it->second.widget.data();
  if (!w) return;
  switch (it->second.kind) {
    case ControlKind::CaptureField: static_cast<CaptureField*>(w)->SetShortcut(text); break;
    case ControlKind::Label: static_cast<QLabel*>(w)->setText(text); break;
    case ControlKind::TextField: {
      auto* field = static_cast<QLineEdit*>(w);
      // The program's own text is never cut at the field's limit.
      auto* limit = static_cast<FieldValidator*>(const_cast<QValidator*>(field->validator()));
      limit->SetSettingText(true);
      field->setText(text);
      limit->SetSettingText(false);
      break;
    }
    case ControlKind::TextEditor: {
      // QPlainTextEdit raises textChanged for the program's changes too, unlike the textEdited
      // signal of the line edits, so it is silenced here until the end of the block.
      const QSignalBlocker quiet(w);
      static_cast<QPlainTextEdit*>(w)->setPlainText(text);
      break;
    }
    case ControlKind::ComboField: static_cast<QComboBox*>(w)->setEditText(text); break;
    case ControlKind::PushButton:
    case ControlKind::ToggleButton:
    case ControlKind::CheckBox:
    case ControlKind::ImageButton: static_cast<QAbstractButton*>(w)->setText(text); break;
    case ControlKind::PopupButton:
    case ControlKind::ScrollBar: break;
  }
}

// The index for a pop-up button (-1 with nothing selected), the position for a scroll bar, 1 or 0
// for a toggle button or check box. Other kinds and unknown ids give 0.
int Toolkit::State(int id) const {
  if (auto* popup = ControlOf<QComboBox>(id, ControlKind::PopupButton)) return popup->currentIndex();
  if (auto* bar = ControlOf<QScrollBar>(id, ControlKind::ScrollBar)) return bar->value();
  if (auto* button = ControlOf<QAbstractButton>(id, ControlKind::ToggleButton))
    return button->isChecked() ? 1 : 0;
  if (auto* box = ControlOf<QAbstractButton>(id, ControlKind::CheckBox)) return box->isChecked() ? 1 : 0;
  return 0;
}

// These setters do not raise the signals the controls are connected to, so a change made by the
// program posts no event.
void Toolkit::SetState(int id, int state) {
  if (auto* popup = ControlOf<QComboBox>(id, ControlKind::PopupButton)) popup->setCurrentIndex(state);
  else if (auto* bar = ControlOf<QScrollBar>(id, ControlKind::ScrollBar)) bar->setValue(state);
  else if (auto* button = ControlOf<QAbstractButton>(id, ControlKind::ToggleButton))
    button->setChecked(state != 0);
  else if (auto* box = ControlOf<QAbstractButton>(id, ControlKind::CheckBox))
    box->setChecked(state != 0);
}

bool Toolkit::Enabled(int id) const {
  QWidget* w = ControlWidget(id);
  return w && w->isEnabled();
}

void Toolkit::SetEnabled(int id, bool enabled) {
  if (QWidget* w = ControlWidget(id)) w->setEnabled(enabled);
}

void Toolkit::SetReadOnly(int id, bool readOnly) {
  if (auto* editor = ControlOf<QPlainTextEdit>(id, ControlKind::TextEditor))
    editor->setReadOnly(readOnly);
}

void Toolkit::SetFrame(int id, Rect frame) {
  if (QWidget* w = ControlWidget(id)) w->setGeometry(frame.x, frame.y, frame.w, frame.h);
}

void Toolkit::SetVisible(int id, bool visible) {
  if (QWidget* w = ControlWidget(id)) w->setVisible(visible);
}

// Asks for the control's own flag rather than isVisible(), which would be false for each control
// of a window that is not shown yet.
bool Toolkit::Visible(int id) const {
  QWidget* w = ControlWidget(id);
  return w && !w->isHidden();
}

void Toolkit::Focus(int id) {
  if (QWidget* w = ControlWidget(id)) w->setFocus(Qt::OtherFocusReason);
}

void Toolkit::SetScrollBarRange(int id, int maximum, int pageLength) {
  auto* bar = ControlOf<QScrollBar>(id, ControlKind::ScrollBar);
  if (!bar) return;
  bar->setPageStep(pageLength);
  bar->setMaximum(std::max(bar->minimum(), maximum - pageLength + 1));
}

// ---- fonts -----------------------------------------------------------------------------

void Toolkit::LoadFont(int id, const QString& family, int pointSize, bool bold) {
  // The mac system font family does not exist elsewhere: use the desktop's UI font.
  QFont font = QApplication::font();
  if (family != QLatin1String(".AppleSystemUIFont")) font.setFamily(family);
  // Sizes are in the same points as the window geometry, one pixel each at normal density,
  // so the text keeps its proportion to the frames it is drawn in.
  font.setPixelSize(pointSize);
  font.setBold(bold);
  fonts_[id] = font;
}

bool Toolkit::FontLoaded(int id) const { return fonts_.count(id) != 0; }

// Widgets keep their own copy of a font, so controls already drawn with this one do not change.
void Toolkit::ReleaseFont(int id) { fonts_.erase(id); }

void Toolkit::SetControlFont(int controlId, int fontId) {
  auto it = fonts_.find(fontId);
  QWidget* w = ControlWidget(controlId);
  if (w && it != fonts_.end()) w->setFont(it->second);
}

// ---- screens ----------------------------------------------------------------------------

namespace {
QList<QScreen*> ScreensPrimaryFirst() {
  QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* primary = QGuiApplication::primaryScreen();
  // Moves the primary screen to index 0 and keeps the others in order: A, B, C with B primary
  // becomes B, A, C. The list is rebuilt at each call, so an index may mean another screen once
  // one is plugged in or removed.
  if (primary && screens.removeOne(primary)) screens.prepend(primary);
  return screens;
}
}  // namespace

int Toolkit::ScreenCount() const { return int(ScreensPrimaryFirst().size()); }

Rect Toolkit::ScreenRect(int index) const {
  const QList<QScreen*> screens = ScreensPrimaryFirst();
  // An index out of range gives an empty rectangle, so callers can tell by its zero width.
  if (index < 0 || index >= screens.size()) return {};
  const QRect g = screens[index]->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

Rect Toolkit::AvailableScreenRect(int index) const {
  const QList<QScreen*> screens = ScreensPrimaryFirst();
  if (index < 0 || index >= screens.size()) return {};
  // The screen without the space that panels and docks reserve; the index means the same screen as
  // in ScreenRect.
  const QRect g = screens[index]->availableGeometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

QPoint Toolkit::PointerPosition() const { return QCursor::pos(); }

// ---- clipboard --------------------------------------------------------------------------

void Toolkit::SetClipboardText(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(text, QClipboard::Clipboard);
  // On X11 the selection is a second clipboard, pasted with the middle button, so the text goes to
  // both.
  if (clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
}

// ---- event filter: close buttons, menu key equivalents and window shortcuts -----------------------------------

bool Toolkit::eventFilter(QObject* watched, QEvent* event) {
  // A right click on the X11 tray icon soon after another reaches Qt as a double click, which
  // its icon answers for the left button alone: no menu came. Every right click opens it.
  if (event->type() == QEvent::MouseButtonDblClick && tray_ && tray_->contextMenu() &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton &&
      watched->objectName() == QLatin1String("QSystemTrayIconSys")) {
    tray_->contextMenu()->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    return true;
  }
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
      event->type() == QEvent::Show) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Qt may not know the frame yet at the show event, so moves and resizes try again. A window
    // not opened here gives -1, which LearnFrame does not find.
    if (widget && widget->isWindow()) LearnFrame(WindowIdOf(widget));
    return false;
  }
  if (event->type() == QEvent::Wheel) {
    // The wheel anywhere over a window with a scroll bar moves that bar, as over a list;
    // controls that take the wheel themselves (a pop-up button, a text area) keep it.
    auto* widget = qobject_cast<QWidget*>(watched);
    // The slider test also ends the forwarding below: the event sent to the bar passes through
    // this filter again and must then reach the bar. The parent is checked because a scroll area's
    // wheel events arrive at its viewport, a child of it.
    if (!widget || qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QComboBox*>(widget) ||
        qobject_cast<QAbstractScrollArea*>(widget) || qobject_cast<QAbstractScrollArea*>(widget->parentWidget()))
      return false;
    // The first enabled scroll bar found in the same window takes the event; with none, the event
    // goes on as usual.
    for (const auto& [id, control] : controls_) {
      if (control.kind == ControlKind::ScrollBar && control.widget &&
          control.widget->window() == widget->window() && control.widget->isEnabled()) {
        QCoreApplication::sendEvent(control.widget.data(), event);
        return true;
      }
    }
    return false;
  }
  if (event->type() == QEvent::Close) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const int id = WindowIdOf(widget);
    // The second test makes sure that the id still belongs to this widget in windows_ and not to
    // one that replaced it.
    if (id >= 0 && WindowWidget(id) == widget) {
      // The application decides whether a window closes.
      event->ignore();
      Post({CloseWindowEvent, id, 0});
      // Returning true stops the event before the filter installed on the window itself sees it
      // again, so one close posts one CloseWindowEvent.
      return true;
    }
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  // The result decides whether the menu still gets the key: true means that it was used up here.
  if (auto* menu = qobject_cast<QMenu*>(watched))
    return ChooseByKeyEquivalent(*menu, *static_cast<QKeyEvent*>(event));
  auto* widget = qobject_cast<QWidget*>(watched);
  // A key its first receiver ignores travels up through the parents, and each step comes by here.
  // Only the focused widget and the window itself are looked at.
  if (!widget || (!widget->isWindow() && !widget->hasFocus())) return false;
  const int id = WindowIdOf(widget->window());
  if (id < 0) return false;
  // Every key, Escape included, belongs to a capture field that has the focus.
  const Control* control = ControlShowing(widget);
  if (control && control->kind == ControlKind::CaptureField) return false;
  auto window = windows_.find(id);
  if (window == windows_.end()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // Comes before the shortcuts, so in a text editor Ctrl+Tab types a tab even if the window has it
  // as a shortcut. The keypad flag is masked out so that it cannot spoil the comparison.
  if (control && control->kind == ControlKind::TextEditor && key->key() == Qt::Key_Tab &&
      (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    static_cast<QPlainTextEdit*>(widget)->insertPlainText(QStringLiteral("\t"));
    return true;
  }
  // Modifiers and key in one number, the form toCombined() gives. Without the keypad flag, Ctrl
  // with 5 on the keypad becomes 0x04000000 | 0x35 = 0x04000035, the same as Ctrl+5 on the main
  // keys.
  const int pressed =
      (key->modifiers() & ~Qt::KeypadModifier).toInt() | key->key();
  for (const auto& [sequence, menuId] : window->second.shortcuts) {
    // A sequence of several strokes never matches, as one key press is compared at a time.
    if (sequence.count() == 1 && sequence[0].toCombined() == pressed) {
      Post({MenuEvent, menuId, 0});
      return true;
    }
  }
  // A dialog would hide itself on Escape behind the application's back: a sheet's Escape
  // does what the application gave it as a window shortcut, else nothing.
  if (window->second.style == WindowStyle::Sheet && key->key() == Qt::Key_Escape &&
      key->modifiers() == Qt::NoModifier) {
    return true;
  }
  // Keys that match nothing go on to the widget, so typing works as usual.
  return false;
}
