// The one place that decides, at start-up, how this session reaches the keyboard: the global
// shortcut (X11 grabs or the GlobalShortcuts portal) and typing into another program
// (XTest, the virtual-keyboard protocol, the RemoteDesktop portal, or nothing: the clipboard
// alone).
#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>

#include "platform/linux/desktop_services.h"
#include "platform/wayland/global_shortcuts.h"
#include "platform/wayland/gnome_keybinding.h"
#include "platform/wayland/portal.h"
#include "platform/wayland/remote_desktop.h"
#include "platform/wayland/virtual_keyboard.h"
#include "store/identity.h"

namespace {

// Where no way to type exists: every key fails, and the caller leaves the snippet on the
// clipboard with a note.
class ClipboardOnlyPoster : public KeyPoster {
 public:
  bool Post(std::uint16_t, std::uint64_t, bool) override { return false; }
  bool CanType() override { return false; }
};

constexpr char kRestoreTokenKey[] = "RemoteDesktopRestoreToken";

// The program's settings file, the one the preferences live in.
QSettings Settings() { return QSettings(SettingsPath(SettingsFolder()), QSettings::IniFormat); }

}  // namespace

DesktopInput ChooseDesktopInput() {
  DesktopInput input;
  const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  if (!wayland) {
    // X11, and XWayland when the user asks for it (QT_QPA_PLATFORM=xcb): grabs and XTest.
    // Offscreen, both fail quietly as they always have.
    input.hotKeys = MakeX11HotKeys();
    input.keyPoster = MakeX11KeyPoster();
    input.shortcutWay = QStringLiteral("X11 key grab");
    input.typingWay = QStringLiteral("XTest");
    return input;
  }
  // The portal hot keys follow the portal themselves: without the interface every
  // registration fails (and the note naming --toggle shows); when it appears later, or
  // restarts, the shortcut is bound then. GNOME before 48 has no such portal, but its own
  // settings run a command on a key: the note offers to put --toggle there.
  PortalHotKeyOptions options;
  options.gnomeCustomShortcuts =
      IsGnomeDesktop() && !QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty();
  input.hotKeys = MakePortalHotKeys(PortalBus(), options);
  input.shortcutWay = QStringLiteral("GlobalShortcuts portal");
  input.keyPoster = MakeVirtualKeyboardPoster();
  input.typingWay = QStringLiteral("virtual keyboard");
  if (!input.keyPoster) {
    // GNOME and KDE: the desktop asks the user once; the consent is kept in the settings.
    const RemoteDesktopTokenStore tokens{
        [] { return Settings().value(QLatin1String(kRestoreTokenKey)).toString(); },
        [](const QString& token) {
          QSettings settings = Settings();
          if (token.isEmpty()) settings.remove(QLatin1String(kRestoreTokenKey));
          else settings.setValue(QLatin1String(kRestoreTokenKey), token);
        }};
    input.keyPoster = MakeRemoteDesktopPoster(PortalBus(), tokens);
    input.typingWay = QStringLiteral("RemoteDesktop portal");
  }
  if (!input.keyPoster) {
    input.keyPoster = std::make_unique<ClipboardOnlyPoster>();
    input.typingWay = QStringLiteral("clipboard only");
  }
  return input;
}
