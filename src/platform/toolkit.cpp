#include "platform/toolkit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QThread>
#include <QToolButton>
#include <QValidator>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/keymap.h"
#include "platform/linux/status_notifier.h"

namespace {

constexpr char kWindowIdProperty[] = "quorvilWindowId";
constexpr char kItemTextProperty[] = "quorvilItemText";

// Keeps a field within its limit as a limited field does: text typed, pasted or dropped past
// the limit is cut there (never between the halves of a surrogate pair), and the rest of the
// field stays as it was. Optionally lower-cases letters as they are typed. Texts the program
// sets itself are never cut.
class FieldValidator : public QValidator {
 public:
  FieldValidator(int maxLength, bool lowerCase, QLineEdit* field)
      : QValidator(field), maxLength_(maxLength), lowerCase_(lowerCase), shown_(field->text()) {
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { shown_ = text; });
  }
  State validate(QString& input, int& pos) const override {
    if (lowerCase_) input = input.toLower();
    if (maxLength_ <= 0 || input.size() <= maxLength_ || settingText_) return Acceptable;
    // The edit just inserted ends at the cursor: drop its units past the limit.
    qsizetype start = pos - (input.size() - maxLength_);
    if (start < 0) return Invalid;  // longer than the limit without this edit
    if (start > 0 && input.at(start - 1).isHighSurrogate() && input.at(start).isLowSurrogate())
      --start;
    input.remove(start, pos - start);
    pos = int(start);
    // Nothing of the edit is left: refuse it, so no change is reported.
    return input == shown_ ? Invalid : Acceptable;
  }
  void SetSettingText(bool setting) { settingText_ = setting; }

 private:
  int maxLength_;
  bool lowerCase_;
  bool settingText_ = false;
  QString shown_;  // the field's text before the edit being validated
};

// Holds the shortcut text of the last key pressed, shown by its name for the user, instead
// of editing text.
class CaptureField : public QLineEdit {
 public:
  CaptureField(KeyPressToText toText, TextToShown shownAs, std::function<void()> changed,
               QWidget* parent)
      : QLineEdit(parent), toText_(std::move(toText)), shownAs_(std::move(shownAs)),
        changed_(std::move(changed)) {
    setReadOnly(true);  // no typing, pasting or dropping; key presses are handled below
    setAlignment(Qt::AlignCenter);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::StrongFocus);
  }
  const QString& Shortcut() const { return shortcut_; }
  void SetShortcut(const QString& text) {
    shortcut_ = text;
    setText(shownAs_ ? shownAs_(text) : text);
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ShortcutOverride) {
      e->accept();  // every key belongs to the capture while it has the focus
      return true;
    }
    if (e->type() == QEvent::KeyPress) {  // Tab included, before focus handling sees it
      Capture(*static_cast<QKeyEvent*>(e));
      return true;
    }
    return QLineEdit::event(e);
  }

 private:
  void Capture(const QKeyEvent& e) {
    switch (e.key()) {
      case Qt::Key_Control: case Qt::Key_Shift: case Qt::Key_Alt: case Qt::Key_Meta:
      case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_AltGr: case Qt::Key_CapsLock:
      case Qt::Key_NumLock: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
        return;  // a modifier on its own is not a key press of the shortcut
      default: break;
    }
    SetShortcut(toText_(KeyPressFromQt(e, KeyLevelsOf(e))));
    changed_();
  }
  KeyPressToText toText_;
  TextToShown shownAs_;
  std::function<void()> changed_;
  QString shortcut_;
};

// A button showing a symbol in the colours of its palette, drawn again when the palette
// changes (a switch between light and dark themes while the window is open).
class SymbolButton : public QToolButton {
 public:
  SymbolButton(std::function<QIcon(const QPalette&)> iconFor, QWidget* parent)
      : QToolButton(parent), iconFor_(std::move(iconFor)) {
    setIcon(iconFor_(palette()));
  }

 protected:
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::PaletteChange) setIcon(iconFor_(palette()));
    QToolButton::changeEvent(e);
  }

 private:
  std::function<QIcon(const QPalette&)> iconFor_;
};

// Shows one line of a text that may hold several (a multi-line command in a one-line row)
// and marks with an ellipsis that there is more; the text itself stays whole.
class FirstLineLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), 0, -margin(), 0);
    QString line = text();
    qsizetype end = 0;
    while (end < line.size() && line[end] != u'\n' && line[end] != u'\r' &&
           line[end] != QChar::LineSeparator && line[end] != QChar::ParagraphSeparator) {
      ++end;
    }
    if (end < line.size()) {
      line.truncate(end);
      line += QChar(0x2026);  // there are more lines
    }
    const QString shown = fontMetrics().elidedText(line, Qt::ElideRight, area.width());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   foregroundRole()));
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
  }
};

int terminationPipe[2] = {-1, -1};
void (*volatile atTerminationSignal)() = nullptr;

void OnTerminationSignal(int) {
  const int savedErrno = errno;
  if (atTerminationSignal) atTerminationSignal();
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(terminationPipe[1], &byte, 1);
  errno = savedErrno;
}

int WindowIdOf(const QWidget* widget) {
  const QVariant id = widget ? widget->property(kWindowIdProperty) : QVariant();
  return id.isValid() ? id.toInt() : -1;
}

QString EscapeMnemonics(QString text) { return text.replace('&', QStringLiteral("&&")); }

constexpr char kKeyEquivalentProperty[] = "quorvilKeyEquivalent";

// The key of an item label such as "Ctrl+Shift+K" after the tab, in the names a Linux user
// reads (Super is the key Qt calls Meta).
QKeyCombination KeyEquivalentOf(const QString& itemText) {
  const qsizetype tab = itemText.indexOf('\t');
  if (tab < 0) return QKeyCombination();
  QString label = itemText.mid(tab + 1);
  label.replace(QStringLiteral("Super+"), QStringLiteral("Meta+"), Qt::CaseInsensitive);
  const QKeySequence sequence = QKeySequence::fromString(label, QKeySequence::PortableText);
  return sequence.count() == 1 ? sequence[0] : QKeyCombination();
}

void SetKeyEquivalent(QAction* action, const QString& text) {
  action->setProperty(kKeyEquivalentProperty, QVariant::fromValue(KeyEquivalentOf(text).toCombined()));
}

}  // namespace

// The pictures are compiled into the static core library; nothing references their
// initialiser, so the linker would drop it without this call.
static void LoadBundledPictures() { Q_INIT_RESOURCE(resources); }

Toolkit::Toolkit() {
  LoadBundledPictures();
  qApp->installEventFilter(this);
}

Toolkit::~Toolkit() {
  qApp->removeEventFilter(this);
  for (auto& [id, menu] : menus_) delete menu.root.data();
  for (auto& [id, control] : controls_) delete control.data();
  for (auto& [id, window] : windows_) delete window.widget.data();
}

// ---- events ----------------------------------------------------------------------------

void Toolkit::Post(Event event) { queue_.push_back(event); }

Event Toolkit::WaitEvent() {
  while (queue_.empty()) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  Event event = queue_.front();
  queue_.pop_front();
  return event;
}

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

int Toolkit::DropQueued(const Event& event) {
  const auto same = [&event](const Event& e) {
    return e.kind == event.kind && e.id == event.id && e.subKind == event.subKind;
  };
  return int(std::erase_if(queue_, same));
}

void Toolkit::Pause(int milliseconds) { QThread::msleep(milliseconds); }

void Toolkit::WatchTerminationRequests(void (*atSignal)()) {
  if (atSignal) atTerminationSignal = atSignal;
  if (terminationNotifier_) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) != 0) return;
  terminationNotifier_ = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, this);
  connect(terminationNotifier_, &QSocketNotifier::activated, this, [this] {
    char byte;
    [[maybe_unused]] auto got = ::read(terminationPipe[0], &byte, 1);
    Post({MenuEvent, TerminateRequestId, 0});
    DismissModalDialogs();
  });
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
      Post({MenuEvent, TerminateRequestId, 0});
      DismissModalDialogs();
    });
  }
}

// A request to end the program must not wait for the user: an open alert is closed as if
// dismissed (No, Cancel or OK, never Yes), so its loop returns and the quit runs next.
void Toolkit::DismissModalDialogs() {
  for (int guard = 0; guard < 8; ++guard) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    modal->close();
    if (QApplication::activeModalWidget() == modal) modal->hide();
  }
}

// ---- windows ---------------------------------------------------------------------------

bool Toolkit::OpenWindow(int id, const QString& title, Rect frame, WindowStyle style,
                         int parentId) {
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
      auto* dialog = new QDialog(WindowWidget(parentId),
                                 Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
      dialog->setWindowModality(Qt::WindowModal);
      dialog->setModal(false);
      widget = dialog;
      break;
    }
  }
  widget->setProperty(kWindowIdProperty, id);
  widget->setWindowTitle(title);
  widget->setAttribute(Qt::WA_DeleteOnClose, false);
  widget->setFixedSize(frame.w, frame.h);
  if (style != WindowStyle::Sheet) widget->move(frame.x, frame.y);
  widget->installEventFilter(this);
  windows_[id] = Window{widget, {}};
  return true;
}

void Toolkit::CloseWindow(int id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  QWidget* widget = it->second.widget.data();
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
  delete widget;
  for (auto c = controls_.begin(); c != controls_.end();) {
    c = c->second.isNull() ? controls_.erase(c) : std::next(c);
  }
}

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

void Toolkit::ShowWindow(int id) {
  if (QWidget* w = WindowWidget(id)) w->show();
}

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
  const QPoint centre = parent->geometry().center();
  sheet->move(centre.x() - sheet->width() / 2, parent->geometry().top());
  sheet->show();
  sheet->raise();
  sheet->activateWindow();
}

void Toolkit::EndSheet(int, int sheetId) {
  if (QWidget* sheet = WindowWidget(sheetId)) sheet->hide();
}

void Toolkit::AddWindowShortcut(int windowId, const QKeySequence& key, int menuEventId) {
  auto it = windows_.find(windowId);
  if (it != windows_.end()) it->second.shortcuts.emplace_back(key, menuEventId);
}

// ---- controls --------------------------------------------------------------------------

QWidget* Toolkit::Parent(int windowId) const { return WindowWidget(windowId); }

void Toolkit::Register(int id, QWidget* widget) {
  FreeControl(id);
  controls_[id] = widget;
  widget->setVisible(true);
}

void Toolkit::CreateLabel(int windowId, int id, Rect frame, const QString& text, bool bordered,
                          bool centred, bool firstLineOnly) {
  QWidget* parent = Parent(windowId);
  if (!parent) return;
  auto* label = firstLineOnly ? new FirstLineLabel(parent) : new QLabel(parent);
  label->setTextFormat(Qt::PlainText);  // snippets are shown as typed, never as markup
  label->setText(text);
  label->setGeometry(frame.x, frame.y, frame.w, frame.h);
  label->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  if (bordered) {
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMargin(2);
    label->setAutoFillBackground(true);
  }
  Register(id, label);
}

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
  connect(button, &QPushButton::clicked, this, [this, id] { Post({ControlEvent, id, 0}); });
  Register(id, button);
}

void Toolkit::CreateToggleButton(int windowId, int id, Rect frame, const QString& text) {
  CreatePushButton(windowId, id, frame, text);
  if (auto* button = qobject_cast<QPushButton*>(ControlWidget(id))) button->setCheckable(true);
}

void Toolkit::CreateImageButton(int windowId, int id, Rect frame, const QString& symbolName,
                                const QString& toolTip) {
  QWidget* parent = Parent(windowId);
  if (!parent) return;
  auto* button = new SymbolButton(
      [this, symbolName](const QPalette& palette) { return SymbolIcon(symbolName, palette); },
      parent);
  button->setIconSize(QSize(20, 20));
  button->setAutoRaise(false);
  button->setToolTip(toolTip);
  button->setAccessibleName(toolTip.isEmpty() ? symbolName : toolTip);
  button->setGeometry(frame.x, frame.y, frame.w, frame.h);
  connect(button, &QToolButton::clicked, this, [this, id] { Post({ControlEvent, id, 0}); });
  Register(id, button);
}

// The symbol drawn in the palette's button text colour, so it reads on light and dark themes
// alike; each symbol and colour is drawn once and shared by every button showing it.
QIcon Toolkit::SymbolIcon(const QString& symbolName, const QPalette& palette) {
  const QColor normal = palette.color(QPalette::Active, QPalette::ButtonText);
  const QColor disabled = palette.color(QPalette::Disabled, QPalette::ButtonText);
  const QString key = QStringLiteral("%1 %2 %3").arg(symbolName).arg(normal.rgba()).arg(disabled.rgba());
  auto found = icons_.find(key);
  if (found != icons_.end()) return found->second;
  const QIcon shape(QStringLiteral(":/icons/%1.svg").arg(symbolName));
  QIcon tinted;
  for (const int size : {20, 40}) {  // normal and double density
    for (const auto& [mode, colour] : {std::pair{QIcon::Normal, normal}, std::pair{QIcon::Disabled, disabled}}) {
      QPixmap pixmap = shape.pixmap(QSize(size, size));
      QPainter painter(&pixmap);
      painter.setCompositionMode(QPainter::CompositionMode_SourceIn);  // keep the shape's alpha
      painter.fillRect(pixmap.rect(), colour);
      painter.end();
      tinted.addPixmap(pixmap, mode);
    }
  }
  return icons_.emplace(key, tinted).first->second;
}

void Toolkit::SetToolTip(int id, const QString& toolTip) {
  if (QWidget* w = ControlWidget(id)) w->setToolTip(toolTip);
}

void Toolkit::CreateTextField(int windowId, int id, Rect frame, const QString& text,
                              int maxLength, const QString& placeholder, bool lowerCase) {
  QWidget* parent = Parent(windowId);
  if (!parent) return;
  auto* field = new QLineEdit(parent);
  field->setText(text);
  field->setPlaceholderText(placeholder);
  field->setValidator(new FieldValidator(maxLength, lowerCase, field));
  field->setClearButtonEnabled(false);
  field->setGeometry(frame.x, frame.y, frame.w, frame.h);
  connect(field, &QLineEdit::textEdited, this,
          [this, id] { Post({ControlEvent, id, ChangedSubKind}); });
  Register(id, field);
}

void Toolkit::CreatePopupButton(int windowId, int id, Rect frame, const QStringList& items) {
  QWidget* parent = Parent(windowId);
  if (!parent) return;
  auto* popup = new QComboBox(parent);
  popup->addItems(items);
  popup->setEditable(false);
  popup->setGeometry(frame.x, frame.y, frame.w, frame.h);
  connect(popup, &QComboBox::activated, this,
          [this, id] { Post({ControlEvent, id, ChangedSubKind}); });
  Register(id, popup);
}

void Toolkit::CreateTextEditor(int windowId, int id, Rect frame, const QString& text) {
  QWidget* parent = Parent(windowId);
  if (!parent) return;
  auto* editor = new QPlainTextEdit(parent);
  editor->setPlainText(text);
  editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  editor->setUndoRedoEnabled(true);
  editor->setTabChangesFocus(false);
  editor->setGeometry(frame.x, frame.y, frame.w, frame.h);
  Register(id, editor);
}

void Toolkit::CreateScrollBar(int windowId, int id, Rect frame, int minimum, int maximum,
                              int pageLength) {
  QWidget* parent = Parent(windowId);
  if (!parent) return;
  auto* bar = new QScrollBar(Qt::Vertical, parent);
  bar->setGeometry(frame.x, frame.y, frame.w, frame.h);
  bar->setMinimum(minimum);
  // Any user movement raises the event; the application reads the position afterwards.
  connect(bar, &QScrollBar::actionTriggered, this, [this, id] { Post({ControlEvent, id, 0}); });
  Register(id, bar);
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
  field->SetShortcut(text);
  field->setPlaceholderText(placeholder);
  field->setGeometry(frame.x, frame.y, frame.w, frame.h);
  Register(id, field);
}

bool Toolkit::ControlExists(int id) const {
  auto it = controls_.find(id);
  return it != controls_.end() && !it->second.isNull();
}

QWidget* Toolkit::ControlWidget(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second.data();
}

void Toolkit::FreeControl(int id) {
  auto it = controls_.find(id);
  if (it == controls_.end()) return;
  delete it->second.data();
  controls_.erase(it);
}

QString Toolkit::Text(int id) const {
  QWidget* w = ControlWidget(id);
  if (auto* capture = dynamic_cast<CaptureField*>(w)) return capture->Shortcut();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* field = qobject_cast<QLineEdit*>(w)) return field->text();
  if (auto* editor = qobject_cast<QPlainTextEdit*>(w)) return editor->toPlainText();
  if (auto* popup = qobject_cast<QComboBox*>(w)) return popup->currentText();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  return {};
}

void Toolkit::SetText(int id, const QString& text) {
  QWidget* w = ControlWidget(id);
  if (auto* capture = dynamic_cast<CaptureField*>(w)) capture->SetShortcut(text);
  else if (auto* label = qobject_cast<QLabel*>(w)) label->setText(text);
  else if (auto* field = qobject_cast<QLineEdit*>(w)) {
    auto* limit = dynamic_cast<FieldValidator*>(const_cast<QValidator*>(field->validator()));
    if (limit) limit->SetSettingText(true);
    field->setText(text);
    if (limit) limit->SetSettingText(false);
  } else if (auto* editor = qobject_cast<QPlainTextEdit*>(w)) editor->setPlainText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(text);
}

int Toolkit::State(int id) const {
  QWidget* w = ControlWidget(id);
  if (auto* popup = qobject_cast<QComboBox*>(w)) return popup->currentIndex();
  if (auto* bar = qobject_cast<QScrollBar*>(w)) return bar->value();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->isChecked() ? 1 : 0;
  return 0;
}

void Toolkit::SetState(int id, int state) {
  QWidget* w = ControlWidget(id);
  if (auto* popup = qobject_cast<QComboBox*>(w)) popup->setCurrentIndex(state);
  else if (auto* bar = qobject_cast<QScrollBar*>(w)) bar->setValue(state);
  else if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setChecked(state != 0);
}

bool Toolkit::Enabled(int id) const {
  QWidget* w = ControlWidget(id);
  return w && w->isEnabled();
}

void Toolkit::SetEnabled(int id, bool enabled) {
  if (QWidget* w = ControlWidget(id)) w->setEnabled(enabled);
}

void Toolkit::SetFrame(int id, Rect frame) {
  if (QWidget* w = ControlWidget(id)) w->setGeometry(frame.x, frame.y, frame.w, frame.h);
}

void Toolkit::SetVisible(int id, bool visible) {
  if (QWidget* w = ControlWidget(id)) w->setVisible(visible);
}

bool Toolkit::Visible(int id) const {
  QWidget* w = ControlWidget(id);
  return w && !w->isHidden();
}

void Toolkit::Focus(int id) {
  if (QWidget* w = ControlWidget(id)) w->setFocus(Qt::OtherFocusReason);
}

void Toolkit::SetScrollBarRange(int id, int maximum, int pageLength) {
  auto* bar = qobject_cast<QScrollBar*>(ControlWidget(id));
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

void Toolkit::ReleaseFont(int id) { fonts_.erase(id); }

void Toolkit::SetControlFont(int controlId, int fontId) {
  auto it = fonts_.find(fontId);
  QWidget* w = ControlWidget(controlId);
  if (w && it != fonts_.end()) w->setFont(it->second);
}

// ---- popup menus ------------------------------------------------------------------------

bool Toolkit::CreatePopupMenu(int menuId) {
  FreeMenu(menuId);
  MenuRecord record;
  record.root = new QMenu();
  record.current = record.root.data();
  menus_[menuId] = std::move(record);
  return true;
}

bool Toolkit::MenuExists(int menuId) const {
  auto it = menus_.find(menuId);
  return it != menus_.end() && !it->second.root.isNull();
}

QMenu* Toolkit::Menu(int menuId) const {
  auto it = menus_.find(menuId);
  return it == menus_.end() ? nullptr : it->second.root.data();
}

void Toolkit::FreeMenu(int menuId) {
  auto it = menus_.find(menuId);
  if (it == menus_.end()) return;
  delete it->second.root.data();
  menus_.erase(it);
}

void Toolkit::AddMenuItem(int menuId, int itemId, const QString& text) {
  auto it = menus_.find(menuId);
  if (it == menus_.end() || !it->second.current) return;
  QAction* action = it->second.current->addAction(EscapeMnemonics(text));
  action->setProperty(kItemTextProperty, text);
  SetKeyEquivalent(action, text);
  connect(action, &QAction::triggered, this, [this, itemId] { Post({MenuEvent, itemId, 0}); });
  it->second.items[itemId] = action;
}

void Toolkit::AddMenuSeparator(int menuId) {
  auto it = menus_.find(menuId);
  if (it != menus_.end() && it->second.current) it->second.current->addSeparator();
}

void Toolkit::OpenSubmenu(int menuId, const QString& title) {
  auto it = menus_.find(menuId);
  if (it == menus_.end() || !it->second.root) return;
  it->second.current = it->second.root->addMenu(EscapeMnemonics(title));
}

void Toolkit::CloseSubmenu(int menuId) {
  auto it = menus_.find(menuId);
  if (it != menus_.end()) it->second.current = it->second.root.data();
}

QAction* Toolkit::Item(int menuId, int itemId) const {
  auto it = menus_.find(menuId);
  if (it == menus_.end()) return nullptr;
  auto item = it->second.items.find(itemId);
  return item == it->second.items.end() ? nullptr : item->second.data();
}

void Toolkit::SetMenuItemEnabled(int menuId, int itemId, bool enabled) {
  if (QAction* a = Item(menuId, itemId)) a->setEnabled(enabled);
}

void Toolkit::SetMenuItemMark(int menuId, int itemId, bool marked) {
  if (QAction* a = Item(menuId, itemId)) {
    a->setCheckable(true);
    a->setChecked(marked);
  }
}

void Toolkit::SetMenuItemText(int menuId, int itemId, const QString& text) {
  if (QAction* a = Item(menuId, itemId)) {
    a->setText(EscapeMnemonics(text));
    a->setProperty(kItemTextProperty, text);
    SetKeyEquivalent(a, text);
  }
}

bool Toolkit::MenuItemEnabled(int menuId, int itemId) const {
  QAction* a = Item(menuId, itemId);
  return a && a->isEnabled();
}

bool Toolkit::MenuItemMarked(int menuId, int itemId) const {
  QAction* a = Item(menuId, itemId);
  return a && a->isChecked();
}

QString Toolkit::MenuItemText(int menuId, int itemId) const {
  QAction* a = Item(menuId, itemId);
  return a ? a->property(kItemTextProperty).toString() : QString();
}

void Toolkit::ShowPopupMenu(int menuId, int windowId) {
  QMenu* menu = Menu(menuId);
  if (!menu || !WindowExists(windowId)) return;
  menu->popup(QCursor::pos());
}

// ---- tray item --------------------------------------------------------------------------

// Qt answers from what it saw at its first look for a status-notifier host; a host that
// registered since is asked directly.
bool Toolkit::TrayAvailable() const {
  return QSystemTrayIcon::isSystemTrayAvailable() || StatusNotifierHostPresent();
}

bool Toolkit::CreateStatusItem(const QIcon& icon) {
  if (icon.isNull()) return false;
  if (!QSystemTrayIcon::isSystemTrayAvailable() && StatusNotifierHostPresent()) {
    // The panel came after Qt looked: an item of our own, which the host shows.
    ownTray_ = MakeStatusNotifierItem(icon, [this] { Post({StatusItemEvent, 0, 0}); });
    return true;
  }
  tray_ = std::make_unique<QSystemTrayIcon>(icon);
  tray_->setToolTip(QStringLiteral("Quorvil"));
  connect(tray_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // A quick second click arrives as a double click; it still toggles the window.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
              Post({StatusItemEvent, 0, 0});
          });
  tray_->show();
  return true;
}

bool Toolkit::StatusItemExists() const { return tray_ != nullptr || ownTray_ != nullptr; }

void Toolkit::SetStatusItemMenu(int menuId) {
  if (tray_) tray_->setContextMenu(Menu(menuId));
}

Rect Toolkit::StatusItemRect() const {
  const QRect g = tray_ ? tray_->geometry() : QRect();
  if (!g.isValid()) return {};
  return {g.x(), g.y(), g.width(), g.height()};
}

void Toolkit::RemoveStatusItem() {
  tray_.reset();
  ownTray_.reset();
}

void Toolkit::WatchTrayHosts(std::function<void()> changed) {
  trayHostWatch_ = std::make_unique<StatusNotifierHostWatch>(std::move(changed));
}

// ---- screens ----------------------------------------------------------------------------

namespace {
QList<QScreen*> ScreensPrimaryFirst() {
  QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary && screens.removeOne(primary)) screens.prepend(primary);
  return screens;
}
}  // namespace

int Toolkit::ScreenCount() const { return int(ScreensPrimaryFirst().size()); }

Rect Toolkit::ScreenRect(int index) const {
  const QList<QScreen*> screens = ScreensPrimaryFirst();
  if (index < 0 || index >= screens.size()) return {};
  const QRect g = screens[index]->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

Rect Toolkit::AvailableScreenRect(int index) const {
  const QList<QScreen*> screens = ScreensPrimaryFirst();
  if (index < 0 || index >= screens.size()) return {};
  const QRect g = screens[index]->availableGeometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

QPoint Toolkit::PointerPosition() const { return QCursor::pos(); }

int Toolkit::MenuBarHeight() const {
  QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return 0;
  int height = std::max(0, primary->availableGeometry().top() - primary->geometry().top());
  // Without a window manager nothing reserves the panel's space; a tray icon along the top
  // still tells where the panel ends, so the window does not cover the icon that opened it.
  if (tray_) {
    const QRect icon = tray_->geometry();
    const QRect screen = primary->geometry();
    if (icon.isValid() && screen.contains(icon.center()) && icon.top() < screen.center().y())
      height = std::max(height, icon.bottom() + 1 - screen.top());
  }
  return height;
}

// ---- clipboard --------------------------------------------------------------------------

void Toolkit::SetClipboardText(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(text, QClipboard::Clipboard);
  if (clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
}

// ---- event filter: close buttons and window shortcuts -----------------------------------

bool Toolkit::eventFilter(QObject* watched, QEvent* event) {
  // A right click on the X11 tray icon soon after another reaches Qt as a double click, which
  // its icon answers for the left button alone: no menu came. Every right click opens it.
  if (event->type() == QEvent::MouseButtonDblClick && tray_ && tray_->contextMenu() &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton &&
      watched->objectName() == QLatin1String("QSystemTrayIconSys")) {
    tray_->contextMenu()->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    return true;
  }
  if (event->type() == QEvent::Close) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const int id = WindowIdOf(widget);
    if (id >= 0 && WindowWidget(id) == widget) {
      // The application decides whether a window closes.
      event->ignore();
      Post({CloseWindowEvent, id, 0});
      return true;
    }
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  if (auto* menu = qobject_cast<QMenu*>(watched)) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int pressed = (key->modifiers() & ~Qt::KeypadModifier).toInt() | key->key();
    for (QAction* action : menu->actions()) {
      const int equivalent = action->property(kKeyEquivalentProperty).toInt();
      if (equivalent != 0 && equivalent == pressed && action->isEnabled()) {
        menu->close();
        action->trigger();
        return true;
      }
    }
    return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || (!widget->isWindow() && !widget->hasFocus())) return false;
  const int id = WindowIdOf(widget->window());
  if (id < 0) return false;
  // Every key, Escape included, belongs to a capture field that has the focus.
  if (dynamic_cast<CaptureField*>(widget)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (qobject_cast<QDialog*>(widget->window()) && key->key() == Qt::Key_Escape &&
      key->modifiers() == Qt::NoModifier) {
    return true;  // sheets have no Cancel key; their buttons must be pressed
  }
  auto window = windows_.find(id);
  if (window == windows_.end()) return false;
  const int pressed =
      (key->modifiers() & ~Qt::KeypadModifier).toInt() | key->key();
  for (const auto& [sequence, menuId] : window->second.shortcuts) {
    if (sequence.count() == 1 && sequence[0].toCombined() == pressed) {
      Post({MenuEvent, menuId, 0});
      return true;
    }
  }
  return false;
}
