// PENDING: the paste, alerts, export, backup and login work replaces this file.
#include "app/app.h"
#include "app/welcome_about.h"
#include "login/start_at_login.h"
#include "paste/paste.h"
#include "platform/linux/desktop_services.h"
#include "store/backup.h"
#include "store/csv_export.h"
// Defines the paste, alert, export, backup and login actions with empty bodies or fixed answers,
// none of which reads the App it is given. The factories at the end wrap private classes that
// behave the same way.
void CopySnippet(App&, const QString&) {}
bool CopyToClipboard(App&, const QString&) { return true; }
bool PasteIntoTerminal(App&, const QString&) { return false; }
void PostKeyPress(App&, std::uint16_t, std::uint64_t) {}
void ShowWelcomeAlert(App&) {}
void ShowAboutAlert(App&) {}
void OpenWebPage(App&, const QString&) {}
void ExportCsv(App&) {}
void BackupDatabase(App&) {}
void ToggleStartAtLogin(App&) {}
namespace {
// Post sends nothing and answers false, whatever key, flags or direction it is given.
class NoKeys : public KeyPoster { bool Post(std::uint16_t, std::uint64_t, bool) override { return false; } };
class NoWorkspace : public Workspace {
  bool LaunchApplication(const QString&) override { return false; }
  void OpenAddress(const QString&) override {}
  void RevealFile(const QString&) override {}
};
class NoSound : public Sound { bool Play(SoundKind) override { return false; } };
}
// None of the three factories returns null, since make_unique throws when memory runs out.
std::unique_ptr<KeyPoster> MakeX11KeyPoster() { return std::make_unique<NoKeys>(); }
std::unique_ptr<Workspace> MakeDesktopWorkspace() { return std::make_unique<NoWorkspace>(); }
std::unique_ptr<Sound> MakeDesktopSound() { return std::make_unique<NoSound>(); }
