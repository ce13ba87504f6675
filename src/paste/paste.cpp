#include "paste/paste.h"

#include <QCoreApplication>

#include "app/app.h"
#include "app/application.h"
#include "app/library.h"
#include "app/message_box.h"
#include "paste/fill_sheet.h"
#include "ui/identifiers.h"

namespace {
// Quartz key codes and flags: V with Command held, then the left Command key alone.
constexpr std::uint16_t kKeyV = 9;
constexpr std::uint16_t kKeyLeftCommand = 55;
constexpr std::uint64_t kCommandFlag = 0x100000;
// Time the terminal gets to come forward before the keys are posted.
constexpr int kActivationPauseMs = 150;
const QString kClipboardOnlyNote = QStringLiteral(
    "This desktop did not let Quorvil type into the terminal, so the snippet is on the "
    "clipboard: press Shift+Insert or Ctrl+Shift+V in your terminal to paste it.");
}  // namespace

void CopySnippet(App& app, const QString& command) {
  // A snippet with placeholders asks for their values first; the sheet copies what results.
  if (AskPlaceholderValues(app, command)) return;
  CopyText(app, command);
  NoteSnippetUse(app, command);
}

void CopyText(App& app, const QString& command) {
  // The sound starts first and plays on its own; a missing sound changes nothing else.
  app.os.sound.Play(SoundKind::Copy);
  CopyToClipboard(app, command);
  if (app.state.Preferences.AlwaysPaste != 1) return;
  if (const QString reason = ReasonNotToType(command); !reason.isEmpty()) {
    ShowMessageBox(app, QStringLiteral("Copied, not pasted"),
                   reason + QStringLiteral(" It is on the clipboard: paste it yourself and check "
                                           "it before pressing Return."),
                   kMessageNoteIcon);
    return;
  }
  if (!app.os.keyPoster.CanType()) {
    ShowMessageBox(app, QStringLiteral("Copied, not pasted"), kClipboardOnlyNote, kMessageNoteIcon);
    return;
  }
  QString terminal;
  switch (app.state.Preferences.TerminalChoice) {
    case 0: terminal = QStringLiteral("Terminal"); break;
    case 1: terminal = QStringLiteral("iTerm"); break;
    default: return;  // a value written by other means names no terminal
  }
  // Pasted: the window goes as Escape sends it, so the next shortcut press opens it again
  // instead of only putting it away from behind the terminal.
  if (PasteIntoTerminal(app, terminal) && app.gui.WindowExists(window::Main))
    DismissMainWindow(app);
}

bool CopyToClipboard(App& app, const QString& text) {
  // Both the clipboard and the primary selection: terminals paste from either.
  app.gui.SetClipboardText(text.isNull() ? QString("") : text);
  return true;
}

bool PasteIntoTerminal(App& app, const QString& applicationName) {
  if (!app.os.workspace.LaunchApplication(applicationName)) return false;
  if (!app.os.workspace.CanRaiseWindows()) {
    // The keys go to the window with the keyboard: this program's own window goes first, and
    // the compositor hears of it before the pause.
    if (app.gui.WindowExists(window::Main)) DismissMainWindow(app);
    QCoreApplication::processEvents();
  }
  app.gui.Pause(kActivationPauseMs);
  // Paste only: no Return is ever sent, so the command waits at the prompt.
  const bool typed = PostKeyPress(app, kKeyV, kCommandFlag);
  // No key after one the desktop did not take: through the RemoteDesktop portal it would
  // ask the user again at once (GNOME showed its dialog a second time after a Cancel).
  if (typed) PostKeyPress(app, kKeyLeftCommand, 0);
  if (!typed && !app.os.workspace.CanRaiseWindows()) {
    // Wayland: the desktop refused to type (the user declined its dialog, a key was not
    // taken). The snippet is on the clipboard all the same.
    const QString reason = app.os.keyPoster.LastFailure();
    ShowMessageBox(app, QStringLiteral("Copied, not pasted"),
                   reason.isEmpty() ? kClipboardOnlyNote : reason + u' ' + kClipboardOnlyNote,
                   kMessageNoteIcon);
    return false;
  }
  return true;
}

bool PostKeyPress(App& app, std::uint16_t keyCode, std::uint64_t flags) {
  if (!app.os.keyPoster.Post(keyCode, flags, true)) return false;
  // A key that did not come up may have typed more than once, or left a modifier held.
  return app.os.keyPoster.Post(keyCode, flags, false);
}

QString ReasonNotToType(const QString& text) {
  bool lineBreak = false, control = false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 ||
        u == 0x2029) {
      lineBreak = true;
    } else if (u != u'\t' && c.category() == QChar::Other_Control) {
      control = true;  // ESC, NUL, DEL, C1 controls: keys and escape sequences to a terminal
    }
  }
  if (lineBreak)
    return QStringLiteral("This snippet has more than one line, and a shell would run every line "
                          "but the last as soon as it arrived, so it was not typed into the "
                          "terminal.");
  if (control)
    return QStringLiteral("This snippet holds a control character, which a terminal takes as a "
                          "key or an escape sequence, so it was not typed into the terminal.");
  return {};
}
