#include "shortcut/capture_sheet.h"

#include "app/app.h"
#include "app/menus.h"
#include "app/message_box.h"
#include "app/preferences.h"
#include "app/program_events.h"
#include "app/reachability.h"
#include "shortcut/hot_key.h"
#include "shortcut/key_names.h"
#include "ui/identifiers.h"

namespace {

// The two steps every change makes: remove what is registered, register the text.
void Unregister(App& app, const QString& text) {
  UnregisterHotKeys(app.state.HotKeyRegistry, app.os.hotKeys, text);
}
Outcome Register(App& app, const QString& text) {
  return RegisterHotKey(app.state.HotKeyRegistry, app.os.hotKeys, app.state.KeyNames, text);
}

constexpr int kSheetWidth = 380;
constexpr int kSheetHeight = 130;
// Where no program may bind a global key (GNOME before 48, Sway) every key gets a note of two
// or three lines saying what works there instead: the sheet is this much taller for it.
constexpr int kLongNoteExtra = 36;
const QString kNeedsModifierNote =
    QStringLiteral("Add Ctrl, Alt or Super, or use an F key");

void OpenSheet(Toolkit& gui, const QString& shortcutText, bool longNotes) {
  const int extra = longNotes ? kLongNoteExtra : 0;
  gui.BringToFront(window::Main);
  gui.OpenWindow(window::CaptureSheet, QString(), {0, 0, kSheetWidth, kSheetHeight + extra},
                 WindowStyle::Sheet, window::Main);
  gui.LoadFont(font::EditorTitleFont, QStringLiteral(".AppleSystemUIFont"), 14, true);
  const int title = gui.CreatePlainLabel(window::CaptureSheet, {0, 10, kSheetWidth, 25},
                                         QStringLiteral("Set Global Shortcut"), true);
  gui.SetControlFont(title, font::EditorTitleFont);
  gui.CreateCaptureField(window::CaptureSheet, control::CaptureField,
                         {kSheetWidth / 2 - 60, 50, 120, 25},
                         shortcutText, QStringLiteral("add shortcut"),
                         ShortcutTextForKeyPress, ShortcutDisplayName);
  // Says why a key was not taken; empty until then.
  gui.CreateLabel(window::CaptureSheet, control::CaptureNote, {10, 76, kSheetWidth - 20, 18 + extra},
                  QString(), /*bordered=*/false, /*centred=*/true, /*firstLineOnly=*/false,
                  /*wrapped=*/longNotes);
  gui.CreatePushButton(window::CaptureSheet, control::CaptureCancelButton,
                       {kSheetWidth - 160, 94 + extra, 80, 25}, QStringLiteral("Cancel"));
  gui.CreatePushButton(window::CaptureSheet, control::CaptureSaveButton,
                       {kSheetWidth - 80, 94 + extra, 70, 25}, QStringLiteral("Save"));
  gui.BeginSheet(window::Main, window::CaptureSheet);
}

void EndSheet(Toolkit& gui) {
  gui.EndSheet(window::Main, window::CaptureSheet);
  if (gui.WindowExists(window::CaptureSheet)) {
    gui.ReleaseFont(font::EditorTitleFont);
    gui.CloseWindow(window::CaptureSheet);
  }
  if (gui.WindowExists(window::Main)) gui.BringToFront(window::Main);
}

// Each captured combination works at once; one that cannot be registered leaves none. A
// bare key (Return, Escape, a letter) would be taken from every program on the desktop: it
// is refused with a note and the field keeps the combination it had.
void CaptureChanged(Toolkit& gui, App& app, QString& accepted) {
  const QString text = gui.Text(control::CaptureField);
  if (!text.isEmpty() && !IsGlobalShortcutAllowed(text)) {
    gui.SetText(control::CaptureField, accepted);
    gui.SetText(control::CaptureNote, kNeedsModifierNote);
    return;
  }
  accepted = text;
  gui.SetText(control::CaptureNote, QString());
  Unregister(app, text);
  if (text.isEmpty()) return;
  // Taken by another program, or a desktop without global shortcuts: say so, rather than
  // let a combination that does nothing look set.
  const Outcome registered = Register(app, text);
  if (!registered) {
    Unregister(app, text);
    gui.SetText(control::CaptureNote, registered.error);
  }
}

void Save(App& app) {
  PreferenceValues& prefs = app.state.Preferences;
  const QString text = app.gui.Text(control::CaptureField);
  if (text.isEmpty()) Unregister(app, text);
  StoreShortcutText(app, text);
  prefs.ShortcutText = text;
  // Usually registered already by the last change; the registry keeps one per combination.
  Register(app, prefs.ShortcutText);
  EndSheet(app.gui);
  UpdateShortcutMenuItem(app);
  // Where programs may bind no global key but the desktop runs a command on one (GNOME
  // before 48), the key goes into the desktop's own settings, as the sheet's note said.
  HotKeys& hotKeys = app.os.hotKeys;
  const QString desktop = hotKeys.CommandKeyDesktop();
  if (text.isEmpty() || hotKeys.GlobalShortcutsAvailable() || desktop.isEmpty()) return;
  const ParsedShortcut parsed = ParseShortcutText(app.state.KeyNames, text);
  if (!parsed.ok) return;
  const Outcome outcome = hotKeys.BindCommandKey(parsed.keyCode, parsed.modifiers, ToggleCommand(app));
  if (!outcome)
    ShowMessageBox(app, QStringLiteral("Error!"),
                   QStringLiteral("The %1 keyboard shortcut could not be changed.\n%2")
                       .arg(desktop, outcome.error),
                   kMessageStopIcon);
}

// Cancelling gives back the hot key the user had before the sheet opened, whatever the
// captured, unsaved combinations registered meanwhile.
void Cancel(App& app) {
  EndSheet(app.gui);
  const QString stored = app.state.Preferences.ShortcutText;
  Unregister(app, stored);
  Register(app, stored);
}

}  // namespace

void RunCaptureSheet(App& app) {
  Toolkit& gui = app.gui;
  // The sheet belongs to the snippet window; a choice that arrives after the window went
  // away (a hot key queued before it) would leave an invisible sheet no one can end.
  if (!gui.WindowExists(window::Main)) return;
  OpenSheet(gui, app.state.Preferences.ShortcutText, !app.os.hotKeys.GlobalShortcutsAvailable());
  QString accepted = gui.Text(control::CaptureField);
  // What the user does elsewhere while the sheet is up is dropped; what the program sent
  // itself (a queued idle turn, the library check's answer, a later start) is handed back
  // to the main loop when the sheet ends, or it would be lost for good.
  std::vector<Event> handBack;
  for (;;) {
    const Event event = gui.WaitEvent();
    if (event.kind == ProgramEvent) {
      handBack.push_back(event);
      if (event.id != program_event::Terminate) continue;
      // The toolkit has already put the sheet away for the quit: end it as cancelled and
      // hand the request on to the main loop.
      Cancel(app);
      gui.PutBack(handBack);
      return;
    }
    if (event.kind != ControlEvent) continue;  // hot key, menus, tray clicks, close requests
    switch (event.id) {
      case control::CaptureField: CaptureChanged(gui, app, accepted); break;
      case control::CaptureSaveButton:
        Save(app);
        gui.PutBack(handBack);
        return;
      case control::CaptureCancelButton:
        Cancel(app);
        gui.PutBack(handBack);
        return;
      default: break;
    }
  }
}
