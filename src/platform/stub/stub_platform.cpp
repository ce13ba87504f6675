// A platform with nothing behind its interface: every service answers as a machine that has
// none would. The build compiles and links the window program against it to prove that the
// layers above need nothing but the platform's own headers; a real port writes a folder of
// its own with these same functions.
#include <QDateTime>
#include <QDir>
#include <QLockFile>
#include <QObject>

#include "platform/desktop_services.h"
#include "platform/desktop_tray.h"
#include "platform/instance.h"
#include "platform/keymap.h"

namespace {

// Shows nothing and returns at once, so a caller goes on as if the user had dismissed each dialog.
class NoAlerts : public Alerts {
 public:
  AlertAnswer Run(const AlertRequest& request) override {
    // Answers as Escape would: an escapeButton of 1 gives 1, while -1 with three buttons gives 2,
    // the last one. The suppression box counts as unchecked.
    return {request.escapeButton >= 0 ? request.escapeButton : int(request.buttons.size()) - 1,
            false};
  }
  QString ChooseSaveFile(const QString&, const QString&, const QString&) override { return {}; }
  QString ChooseOpenFile(const QString&, const QString&) override { return {}; }
  QString ChooseFolder(const QString&, const QString&) override { return {}; }
  // Counts as cancelled; the answer pointer is not written to.
  bool AskText(const QString&, const QString&, const QString&, QString*) override { return false; }
};

// Both per-user folders are the home folder itself, so what callers store there lands directly in
// it, not in a subfolder.
class HomeOnlySystem : public System {
 public:
  QString HomeFolder() override { return QDir::homePath(); }
  QString ApplicationSupportFolder() override { return QDir::homePath(); }
  QString SettingsFolder() override { return QDir::homePath(); }
  QString ApplicationPath() override { return {}; }
  int OsMajorVersion() override { return 0; }
  QString LocaleIdentifier() override { return QStringLiteral("en_US"); }
  QStringList PreferredLanguages() override { return {QStringLiteral("en-US")}; }
  QDateTime Now() override { return QDateTime::currentDateTime(); }
};

class NoHotKeys : public HotKeys {
 public:
  // Succeeds although the handler is dropped: Register refuses each combination, so there is no
  // press to report.
  Outcome InstallHandler(std::function<void(const HotKeyIdentifier*)>) override {
    return Outcome::Success();
  }
  Outcome Register(std::uint32_t, std::uint32_t, const QString&, HotKeyIdentifier,
                   std::uintptr_t*) override {
    // The reference is left unset, as the interface promises it only on success.
    return Outcome::Failure(QStringLiteral("no global shortcuts on this platform"));
  }
  Outcome Unregister(std::uintptr_t) override { return Outcome::Success(); }
};

class NoKeyPoster : public KeyPoster {
 public:
  bool Post(std::uint16_t, std::uint64_t, bool) override { return false; }
  // The base class answers true; false here tells callers beforehand that the snippet has to stay
  // on the clipboard.
  bool CanType() override { return false; }
};

class NoWorkspace : public Workspace {
 public:
  bool LaunchApplication(const QString&) override { return false; }
  bool HasApplication(const QString&) override { return false; }
  bool CanRaiseWindows() override { return false; }
  void OpenAddress(const QString&) override {}
  void RevealFile(const QString&) override {}
};

class Silence : public Sound {
 public:
  bool Play(SoundKind) override { return false; }
};

class NoLoginItem : public LoginItem {
 public:
  Outcome Install(const QString&) override {
    return Outcome::Failure(QStringLiteral("no start at login on this platform"));
  }
  // Install never leaves anything behind, and the interface counts nothing to undo as a success.
  Outcome Remove() override { return Outcome::Success(); }
};

}  // namespace

std::unique_ptr<Alerts> MakeDesktopAlerts() { return std::make_unique<NoAlerts>(); }
std::unique_ptr<System> MakeDesktopSystem() { return std::make_unique<HomeOnlySystem>(); }
std::unique_ptr<Workspace> MakeDesktopWorkspace() { return std::make_unique<NoWorkspace>(); }
std::unique_ptr<Sound> MakeDesktopSound() { return std::make_unique<Silence>(); }
std::unique_ptr<LoginItem> MakeDesktopLoginItem(System&) { return std::make_unique<NoLoginItem>(); }
DesktopInput ChooseDesktopInput() {
  return {std::make_unique<NoHotKeys>(), std::make_unique<NoKeyPoster>(), QStringLiteral("none"),
          QStringLiteral("none")};
}

// The layout cannot be read: a US keyboard is assumed.
KeyLevels KeyLevelsOf(const QKeyEvent&) { return {}; }

bool DesktopTrayHostPresent() { return false; }
// The callback is dropped and never runs, which agrees with DesktopTrayHostPresent answering false
// throughout. The caller still gets a real, empty object to own, not null.
std::unique_ptr<QObject> WatchDesktopTrayHosts(std::function<void()>) {
  return std::make_unique<QObject>();
}
std::unique_ptr<QObject> MakeDesktopTrayItem(const QIcon&, std::function<void()>,
                                             std::function<QMenu*()>, std::function<void()>) {
  return std::make_unique<QObject>();
}

// One instance per user through the lock alone: a later start finds no one to hand over to.
class InstanceListener : public QObject {};
InstanceClaim::~InstanceClaim() = default;
QString PrepareInstanceFolder() { return {}; }
// The command and the number are ignored. A second start is therefore noticed only when
// ListenForLaterStarts fails to take the lock.
Handover HandToRunningInstance(InstanceCommand, int) { return Handover::NoInstance; }
// Returns null with anotherRunning set when the lock is taken, and then leaves error alone.
// Otherwise the caller owns the claim and must keep it as long as the program runs, because
// destroying the QLockFile in it releases the lock.
std::unique_ptr<InstanceClaim> ListenForLaterStarts(Toolkit&, bool& anotherRunning, QString* error) {
  auto claim = std::make_unique<InstanceClaim>();
  claim->lock = std::make_unique<QLockFile>(InstanceFolder() + QStringLiteral("/quorvil.lock"));
  // A timeout of 0 tries once without waiting, so a later start learns the result immediately.
  anotherRunning = !claim->lock->tryLock(0);
  if (anotherRunning) return nullptr;
  // Set together with a valid claim: here the text is a notice that the instance can't be reached,
  // so callers must judge success by the returned pointer, not by error.
  if (error) *error = QStringLiteral("later starts cannot reach this instance on this platform");
  return claim;
}
bool InstanceHoldsLock(QString*) { return false; }
