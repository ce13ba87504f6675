#pragma once
// The few services whose real effects leave the process. Each has a real Linux
// implementation (platform/linux, platform/x11) and a recording fake for tests.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "store/outcome.h"

// ---- Modal alerts and the save dialog ------------------------------------------------
enum class AlertIcon { Application, Note, Stop, Caution };

struct AlertRequest {
  QString title;            // the alert's message text
  QString text;             // its informative text
  AlertIcon icon = AlertIcon::Application;
  QStringList buttons;      // in order; empty means the system's single OK button
  int defaultButton = 0;    // index into buttons
  int escapeButton = -1;    // answered by Escape and the close button; -1: the last button
  QString suppressionText;  // non-empty: show a suppression check box with this title
};

struct AlertAnswer {
  int button = 0;           // index of the button pressed (0 for the single OK button)
  bool suppressed = false;  // state of the suppression check box
};

class Alerts {
 public:
  virtual ~Alerts() = default;
  virtual AlertAnswer Run(const AlertRequest& request) = 0;
  // Returns the chosen path, or the empty text when the user cancels. `pattern` is
  // "Description|*.ext".
  virtual QString ChooseSaveFile(const QString& title, const QString& proposedName,
                                 const QString& pattern) = 0;
  // Returns the chosen existing file, or the empty text when the user cancels. `pattern` is
  // "Description|*.ext" pairs, as for the save dialog.
  virtual QString ChooseOpenFile(const QString& title, const QString& pattern) = 0;
  // Returns the chosen existing folder, or the empty text when the user cancels; the dialog
  // opens at `start` when it is a folder.
  virtual QString ChooseFolder(const QString& title, const QString& start) = 0;
  // Asks for one line of text, offering `proposed`; false when the user cancels.
  virtual bool AskText(const QString& title, const QString& label, const QString& proposed,
                       QString* answer) = 0;
};

// ---- Facts about the machine and the user ------------------------------------------------
class System {
 public:
  virtual ~System() = default;
  virtual QString HomeFolder() = 0;                // no trailing slash
  virtual QString ApplicationSupportFolder() = 0;  // per-user data folder, no trailing slash
  virtual QString SettingsFolder() = 0;            // per-user configuration folder
  virtual QString ApplicationPath() = 0;           // the running program; empty if unknown
  virtual int OsMajorVersion() = 0;
  virtual QString LocaleIdentifier() = 0;          // e.g. "en_US"
  virtual QStringList PreferredLanguages() = 0;    // e.g. {"de-DE", "en-US"}
  virtual QDateTime Now() = 0;                     // local time
};

// ---- System-wide hot keys ------------------------------------------------------------------
struct HotKeyIdentifier {
  std::uint32_t signature = 0;
  std::uint32_t number = 0;
};

class HotKeys {
 public:
  virtual ~HotKeys() = default;
  // Installs the handler that is called on the main thread for each press of a registered
  // combination. `identifier` is null when the press could not be read.
  virtual Outcome InstallHandler(std::function<void(const HotKeyIdentifier* identifier)> handler) = 0;
  // Mac virtual key code, Carbon modifier mask and the key's name in the key table, which
  // tells apart the characters of one code ("0" and ")"): the key grabbed is the one that
  // types that character on the active layout. Sets `reference` on success.
  virtual Outcome Register(std::uint32_t keyCode, std::uint32_t modifiers, const QString& keyName,
                           HotKeyIdentifier identifier, std::uintptr_t* reference) = 0;
  virtual Outcome Unregister(std::uintptr_t reference) = 0;
  // Where the desktop, not the program, owns the keys (the GlobalShortcuts portal): the
  // user picks the key in the desktop's own dialog, and the desktop names the key it chose.
  virtual bool DesktopChoosesKeys() { return false; }
  virtual void ChooseKeys() {}
  // Called with the desktop's name for the bound key, e.g. "Ctrl+Alt+K"; empty when unbound.
  virtual void WatchKeyDescription(std::function<void(const QString& description)>) {}
  // Called with false when the desktop stops honouring a combination Register accepted (it
  // refused the binding, closed it and refused it again, or its portal went away for good),
  // and with true when it is bound again.
  virtual void WatchReach(std::function<void(bool reaches)>) {}
  // Where no program may bind a global key but the desktop runs a command on a key of its
  // own settings (GNOME's custom shortcuts): the desktop's name; empty elsewhere.
  virtual QString CommandKeyDesktop() { return {}; }
  // False where the desktop lets no program bind a global key (Sway, GNOME before 48): a
  // key is then bound in the desktop's own settings, to a command.
  virtual bool GlobalShortcutsAvailable() { return true; }
  // Whether the desktop's own settings already run `command` on a key (one the program
  // added earlier, or the user by hand).
  virtual bool CommandKeyBound(const QString& /*command*/) { return false; }
  // Makes the desktop run `command` on the combination, in its own settings.
  virtual Outcome BindCommandKey(std::uint32_t /*keyCode*/, std::uint32_t /*modifiers*/,
                                 const QString& /*command*/) {
    return Outcome::Failure(
        QStringLiteral("This desktop has no keyboard shortcuts of its own for commands."));
  }
};

// ---- Synthetic key presses -----------------------------------------------------------------
class KeyPoster {
 public:
  virtual ~KeyPoster() = default;
  // One key event (mac virtual key code, Quartz event flags). Returns false when it could
  // not be created.
  virtual bool Post(std::uint16_t keyCode, std::uint64_t flags, bool keyDown) = 0;
  // False where keys cannot reach other programs at all (a Wayland desktop that offers no
  // way to type): the snippet then stays on the clipboard with a note.
  virtual bool CanType() { return true; }
  // Why the last Post that returned false failed, in a sentence the user can be shown;
  // empty when there is nothing more to say.
  virtual QString LastFailure() { return {}; }
};

// ---- Other programs: terminals, browser, file manager --------------------------------------
class Workspace {
 public:
  virtual ~Workspace() = default;
  // Starts the named application or brings it to the front; false when it cannot.
  virtual bool LaunchApplication(const QString& name) = 0;
  // Whether the named application is installed ("iTerm": the menu then offers a choice of
  // terminal).
  virtual bool HasApplication(const QString& name) = 0;
  // False where no program may raise another's window (Wayland): the terminal the user came
  // from gets the keyboard back when the program's own window goes away.
  virtual bool CanRaiseWindows() { return true; }
  virtual void OpenAddress(const QString& address) = 0;
  virtual void RevealFile(const QString& path) = 0;
};

// ---- Sounds ----------------------------------------------------------------------------------
enum class SoundKind { Copy, Done };

class Sound {
 public:
  virtual ~Sound() = default;
  // Starts the sound and returns at once; false when it is not playing.
  virtual bool Play(SoundKind kind) = 0;
};

// ---- Start at login ---------------------------------------------------------------------------
class LoginItem {
 public:
  virtual ~LoginItem() = default;
  // Makes the desktop session start the program at `appPath` when the user logs in.
  virtual Outcome Install(const QString& appPath) = 0;
  // Undoes Install; nothing to undo is a success.
  virtual Outcome Remove() = 0;
};

struct Services {
  Alerts& alerts;
  System& system;
  HotKeys& hotKeys;
  KeyPoster& keyPoster;
  Workspace& workspace;
  Sound& sound;
  LoginItem& loginItem;
};
