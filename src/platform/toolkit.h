#pragma once
// The numbered GUI toolkit the application is written against: windows, controls, fonts,
// menus and the tray item are addressed by small integers the application chooses, and
// every user action arrives as an Event in one FIFO queue read by the application's loop.
// Only user actions raise events; the program's own SetText/SetState never do.
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QWidget;
class QMenu;
class QAction;
class QSystemTrayIcon;
class QKeyEvent;

enum EventKind {
  MenuEvent = 1,
  CloseWindowEvent = 2,
  ControlEvent = 3,
  StatusItemEvent = 9,
  HotKeyEvent = 65537,
  // A message the program sends itself (a request to end, a later start, work it queued for
  // later), never the user's input: a nested loop that drops what the user does meanwhile
  // (the capture sheet) hands these back instead of losing them.
  ProgramEvent = 65538,
};
constexpr int ChangedSubKind = 768;
// Return pressed in a text field.
constexpr int EnteredSubKind = 769;
// Program events the platform itself raises; the application numbers its own from
// kFirstApplicationProgramEvent on.
// A termination request (signal, session end).
constexpr int TerminateRequestId = 1;
// A later plain start of the program (a launcher, a terminal) asks for the window with this.
constexpr int LaterStartRequestId = 2;
// The shell's save key handed the window a draft (its number in the event's subKind).
constexpr int ShellDraftRequestId = 3;
constexpr int kFirstApplicationProgramEvent = 100;

struct Event {
  int kind = 0;
  int id = 0;
  int subKind = 0;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// What the window manager draws around a window: its title bar and borders.
struct FrameMargins {
  int left = 0, top = 0, right = 0, bottom = 0;
};

enum class WindowStyle {
  Invisible,     // carrier window: never shown
  TitleBarOnly,  // title bar, not closable, not minimisable, not resizable
  Closable,      // title bar with a close button only
  Sheet,         // window-modal dialog attached to a parent window, hidden until BeginSheet
};

// A key press in the terms the shortcut rules use: the mac virtual key code, the four
// modifiers, and the first character the key types with every modifier but Shift ignored.
struct KeyPress {
  int keyCode = -1;  // mac virtual key code, -1 when the key has none
  bool control = false, option = false, shift = false, command = false;
  QString characters;
};
using KeyPressToText = std::function<QString(const KeyPress&)>;
using TextToShown = std::function<QString(const QString&)>;

class Toolkit : public QObject {
  Q_OBJECT
 public:
  Toolkit();
  ~Toolkit() override;

  // ---- events
  void Post(Event event);
  // Posts once the window system has handled everything already pending (paints, maps).
  void PostWhenIdle(Event event);
  // Posts once `milliseconds` have passed, the loop running meanwhile.
  void PostAfter(int milliseconds, Event event);
  // Posts from any thread: the event is queued on the toolkit's own thread.
  void PostFromAnyThread(Event event);
  // Blocks until an event is queued, then takes it.
  Event WaitEvent();
  // Lets Qt deliver what is pending, then takes an event if there is one (for tests and
  // for loops that must not block).
  bool TakeEvent(Event& event);
  // Removes the queued events equal to `event`; returns how many there were.
  int DropQueued(const Event& event);
  // Queues `events`, in their order, ahead of everything waiting: for a nested loop that
  // read them before their turn and hands them back to the loop they were meant for.
  void PutBack(const std::vector<Event>& events);
  // Holds the application up for `milliseconds` without freezing the window: the toolkit
  // goes on painting and taking keys and clicks into its controls meanwhile, and what the
  // user does is queued for after the pause, so the application handles nothing else in
  // between. `workStep`, when given, is called between turns of the toolkit until it says
  // it is done (each call short): work the pause would otherwise spend idle.
  void Pause(int milliseconds, const std::function<bool()>& workStep = {});
  // SIGTERM, SIGINT and SIGHUP, and the session's end, become TerminateRequestId.
  // `atSignal`, when given, runs in the signal handler itself, before the loop can see the
  // request: for what must stop at once even while the loop is held up (a statement
  // waiting on a lock). It must be safe in a signal handler.
  void WatchTerminationRequests(void (*atSignal)() = nullptr);
  void DismissModalDialogs();

  // ---- windows
  bool OpenWindow(int id, const QString& title, Rect frame, WindowStyle style, int parentId = -1);
  void CloseWindow(int id);
  bool WindowExists(int id) const;
  bool WindowVisible(int id) const;
  int ContentWidth(int id) const;
  int ContentHeight(int id) const;
  // Moves the window's outer corner, its frame's when it has one, to x, y.
  void MoveWindow(int id, int x, int y);
  // The frame the window manager last gave one of our windows; zero before one was shown
  // or where nothing draws frames. A window of the same style gets the same frame, so a
  // placement can count on it before the window is shown.
  FrameMargins KnownFrameMargins() const;
  void NoteFrameMargins(FrameMargins margins);
  // Keeps the window's whole frame inside `bounds`: when the frame turns out larger than
  // the placement counted on (the first window, before any frame was known), the window
  // is moved back inside once the window manager has said what its frame is.
  void KeepFrameWithin(int id, Rect bounds);
  void ShowWindow(int id);
  void BringToFront(int id);  // raise, activate, make it the key window
  void BeginSheet(int parentId, int sheetId);
  void EndSheet(int parentId, int sheetId);  // hides the sheet, keeps it and its controls
  void AddWindowShortcut(int windowId, const QKeySequence& key, int menuEventId);
  // Runs `modal` (an alert, a file dialog) and then gives the keyboard back to the window
  // that had it before, if that window is still shown.
  void RunKeepingKeyWindow(const std::function<void()>& modal);

  // ---- controls (identifiers are unique across windows)
  // A label with `firstLineOnly` shows only the first line of its text, cut with an
  // ellipsis where it does not fit; Text() still returns the whole text. A `wrapped` one
  // breaks its text into lines between words, as many as its frame holds.
  void CreateLabel(int windowId, int id, Rect frame, const QString& text, bool bordered = false,
                   bool centred = false, bool firstLineOnly = false, bool wrapped = false);
  // A label the application never addresses again; the toolkit numbers it.
  int CreatePlainLabel(int windowId, Rect frame, const QString& text);
  int CreatePlainLabel(int windowId, Rect frame, const QString& text, bool centred);
  void CreatePushButton(int windowId, int id, Rect frame, const QString& text);
  void CreateToggleButton(int windowId, int id, Rect frame, const QString& text);
  // A button showing the named symbol in the palette's text colour, with a tool tip.
  void CreateImageButton(int windowId, int id, Rect frame, const QString& symbolName,
                         const QString& toolTip = {});
  void CreateTextField(int windowId, int id, Rect frame, const QString& text, int maxLength,
                       const QString& placeholder = {}, bool lowerCase = false);
  void CreatePopupButton(int windowId, int id, Rect frame, const QStringList& items);
  // An editable field that also offers `items` in a list; an edit or a choice raises Changed.
  // Nothing is completed while typing: what is typed is what the field holds. A `masked`
  // field shows dots for what is typed, as a password field does.
  void CreateComboField(int windowId, int id, Rect frame, const QString& text,
                        const QStringList& items, bool masked = false);
  // A text editor whose edits by the user raise Changed when `reportsChanges` is set.
  void CreateTextEditor(int windowId, int id, Rect frame, const QString& text,
                        bool reportsChanges = false);
  // A check box; State() 1 when ticked.
  void CreateCheckBox(int windowId, int id, Rect frame, const QString& text);
  void CreateScrollBar(int windowId, int id, Rect frame, int minimum, int maximum, int pageLength);
  // A one-line field that turns each key press into a shortcut text with `toText`, shows it
  // as `shownAs` names it, consumes the key and raises a Changed event. Text() and SetText()
  // read and set the shortcut text itself.
  void CreateCaptureField(int windowId, int id, Rect frame, const QString& text,
                          const QString& placeholder, KeyPressToText toText,
                          TextToShown shownAs = {});

  void SetToolTip(int id, const QString& toolTip);
  bool ControlExists(int id) const;
  void FreeControl(int id);
  QString Text(int id) const;
  void SetText(int id, const QString& text);
  // Toggle: 1 pressed / 0 released. Pop-up button: selected position. Scroll bar: position.
  int State(int id) const;
  void SetState(int id, int state);
  bool Enabled(int id) const;
  void SetEnabled(int id, bool enabled);
  // A text editor the user can read, select and copy from, but not change.
  void SetReadOnly(int id, bool readOnly);
  void SetFrame(int id, Rect frame);
  void SetVisible(int id, bool visible);
  bool Visible(int id) const;  // shown as far as the control itself is concerned
  void Focus(int id);
  void SetScrollBarRange(int id, int maximum, int pageLength);

  // ---- fonts
  void LoadFont(int id, const QString& family, int pointSize, bool bold);
  bool FontLoaded(int id) const;
  void ReleaseFont(int id);
  void SetControlFont(int controlId, int fontId);

  // ---- popup menus
  bool CreatePopupMenu(int menuId);
  bool MenuExists(int menuId) const;
  void FreeMenu(int menuId);
  // Text may be "Title\tLabel"; the label is shown as the item's key equivalent. `key`, when
  // given, chooses the item while the menu is open.
  void AddMenuItem(int menuId, int itemId, const QString& text, QKeyCombination key = {});
  void AddMenuSeparator(int menuId);
  void OpenSubmenu(int menuId, const QString& title);
  void CloseSubmenu(int menuId);
  void SetMenuItemEnabled(int menuId, int itemId, bool enabled);
  void SetMenuItemMark(int menuId, int itemId, bool marked);
  void SetMenuItemText(int menuId, int itemId, const QString& text, QKeyCombination key = {});
  bool MenuItemEnabled(int menuId, int itemId) const;
  bool MenuItemMarked(int menuId, int itemId) const;
  QString MenuItemText(int menuId, int itemId) const;
  void ShowPopupMenu(int menuId, int windowId);

  // ---- tray item
  bool TrayAvailable() const;
  bool CreateStatusItem(const QIcon& icon);
  bool StatusItemExists() const;
  void RemoveStatusItem();
  // Popup menu `menuId` opens on a right click on the tray item.
  void SetStatusItemMenu(int menuId);
  // Where the tray item is on the desktop; empty when the tray does not tell.
  Rect StatusItemRect() const;
  // Calls `changed` when a tray may have come or gone (a panel starting after the program,
  // or restarting): a status-notifier host on D-Bus, or an X11 tray taking its selection.
  void WatchTrayHosts(std::function<void()> changed);
  // Looks for a tray every `intervalMs`, `tries` times: calls `appeared` when there is one,
  // else `gaveUp` after the last look. A new wait or StopWaitingForTray ends the one before.
  void WaitForTray(int intervalMs, int tries, std::function<void()> appeared,
                   std::function<void()> gaveUp);
  void StopWaitingForTray();

  // ---- screens and pointer: top-left desktop coordinates, primary screen first
  int ScreenCount() const;
  Rect ScreenRect(int index) const;
  Rect AvailableScreenRect(int index) const;  // without the panels the desktop reserves
  QPoint PointerPosition() const;

  // ---- clipboard
  void SetClipboardText(const QString& text);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void X11TrayChanged();

 private:
  // Tests reach the Qt widgets behind the numbers through tests/toolkit_access.h; the
  // program itself only ever uses the numbers.
  friend class ToolkitAccess;

  enum class ControlKind {
    Label, PushButton, ToggleButton, ImageButton, TextField, PopupButton, TextEditor,
    ScrollBar, CaptureField, ComboField, CheckBox,
  };
  struct Control {
    QPointer<QWidget> widget;
    ControlKind kind = ControlKind::Label;
  };
  struct Window {
    QPointer<QWidget> widget;
    WindowStyle style = WindowStyle::Invisible;
    std::vector<std::pair<QKeySequence, int>> shortcuts;
    Rect keepFrameWithin;  // empty: nowhere in particular
  };
  void LearnFrame(int id);
  struct MenuRecord {
    QPointer<QMenu> root;
    QMenu* current = nullptr;  // submenu being filled, else root
    std::map<int, QPointer<QAction>> items;
  };
  void Register(int id, QWidget* widget, ControlKind kind);
  QWidget* Parent(int windowId) const;
  QWidget* WindowWidget(int id) const;
  QWidget* ControlWidget(int id) const;
  // The control of `id` when it is of `kind`, else null.
  template <typename Widget>
  Widget* ControlOf(int id, ControlKind kind) const;
  const Control* ControlShowing(const QWidget* widget) const;
  QMenu* Menu(int menuId) const;
  QAction* Item(int menuId, int itemId) const;
  static bool ChooseByKeyEquivalent(QMenu& menu, const QKeyEvent& key);
  // The tray item's menu at the pointer, for a host that asks the item to show it.
  void PopUpStatusItemMenu();

  std::deque<Event> queue_;
  std::map<int, Window> windows_;
  FrameMargins frameMargins_;
  std::map<int, Control> controls_;
  std::map<int, QFont> fonts_;
  QIcon SymbolIcon(const QString& symbolName, const QPalette& palette);
  // Each symbol's icon is made once per colour: its SVG is parsed and drawn once, for the row
  // buttons made again at every opening of the window.
  std::map<QString, QIcon> icons_;
  std::map<int, MenuRecord> menus_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::unique_ptr<QObject> ownTray_;  // a status-notifier item of our own, see CreateStatusItem
  int statusMenuId_ = 0;  // the tray item's menu, as SetStatusItemMenu named it
  std::unique_ptr<QObject> trayHostWatch_;
  std::function<void()> trayChanged_;
  QPointer<QObject> trayWait_;
  int nextPlainLabelId_ = -1000;
  QObject* terminationWatch_ = nullptr;  // the termination signals reach Post through it
};
