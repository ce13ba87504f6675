#include "paste/paste.h"

#include "app/app.h"

namespace {
// Quartz key codes and flags: V with Command held, then the left Command key alone.
constexpr std::uint16_t kKeyV = 9;
constexpr std::uint16_t kKeyLeftCommand = 55;
constexpr std::uint64_t kCommandFlag = 0x100000;
// Time the terminal gets to come forward before the keys are posted.
constexpr int kActivationPauseMs = 150;
}  // namespace

void CopySnippet(App& app, const QString& command) {
  // The sound starts first and plays on its own; a missing sound changes nothing else.
  app.os.sound.Play(SoundKind::Copy);
  CopyToClipboard(app, command);
  if (app.state.Preferences.AlwaysPaste != 1) return;
  QString terminal;
  switch (app.state.Preferences.TerminalChoice) {
    case 0: terminal = QStringLiteral("Terminal"); break;
    case 1: terminal = QStringLiteral("iTerm"); break;
    default: return;  // a value written by other means names no terminal
  }
  PasteIntoTerminal(app, terminal);
}

bool CopyToClipboard(App& app, const QString& text) {
  // Both the clipboard and the primary selection: terminals paste from either.
  app.gui.SetClipboardText(text.isNull() ? QString("") : text);
  return true;
}

bool PasteIntoTerminal(App& app, const QString& applicationName) {
  if (!app.os.workspace.LaunchApplication(applicationName)) return false;
  app.gui.Pause(kActivationPauseMs);
  // Paste only: no Return is ever sent, so the command waits at the prompt.
  PostKeyPress(app, kKeyV, kCommandFlag);
  PostKeyPress(app, kKeyLeftCommand, 0);
  return true;
}

void PostKeyPress(App& app, std::uint16_t keyCode, std::uint64_t flags) {
  if (!app.os.keyPoster.Post(keyCode, flags, true)) return;
  app.os.keyPoster.Post(keyCode, flags, false);
}
