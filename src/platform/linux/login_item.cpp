// Start at login on a freedesktop session: an autostart entry in the user's configuration
// folder, which every common desktop reads at login.
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/linux/desktop_services.h"
#include "platform/login_item.h"

namespace {

// Each call works out the entry's path anew, so nothing is remembered between Install and Remove.
// `system` is kept by reference and must outlive this object.
class XdgAutostart : public LoginItem {
 public:
  explicit XdgAutostart(System& system) : system_(system) {}

  Outcome Install(const QString& appPath) override {
    if (appPath.isEmpty()) return Outcome::Failure(QStringLiteral("The program's own path is unknown."));
    const QString path = EntryPath();
    const QFileInfo folder(QFileInfo(path).absolutePath());
    // Only a missing folder is created. If something that is not a folder has that name, Install
    // fails and leaves it as it is.
    if (!folder.isDir()) {
      if (folder.exists() || !QDir().mkpath(folder.absoluteFilePath()))
        return Outcome::Failure(QStringLiteral("Cannot create the folder ") + folder.absoluteFilePath());
      // Mode 700 goes only to a folder made here; one that was already there keeps its
      // permissions.
      QFile::setPermissions(folder.absoluteFilePath(),
                            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return Outcome::Failure(file.errorString());
    file.write(RenderAutostartEntry(appPath).toUtf8());
    // commit() renames the finished temporary file over the entry, so a failure leaves an earlier
    // entry whole. It also reports an error of the write before it.
    if (!file.commit()) return Outcome::Failure(file.errorString());
    return Outcome::Success();
  }

  Outcome Remove() override {
    const QString path = EntryPath();
    const QFileInfo entry(path);
    // exists() follows links and is false for a dangling one; isSymLink() catches that case, so
    // the link is still deleted.
    if (!entry.exists() && !entry.isSymLink()) return Outcome::Success();  // nothing to undo
    QFile file(path);
    if (!file.remove()) return Outcome::Failure(file.errorString());
    return Outcome::Success();
  }

 private:
  QString EntryPath() const {
    return system_.SettingsFolder() + QStringLiteral("/autostart/") +
           QLatin1String(kApplicationId) + QStringLiteral(".desktop");
  }
  System& system_;
};

}  // namespace

std::unique_ptr<LoginItem> MakeXdgLoginItem(System& system) {
  return std::make_unique<XdgAutostart>(system);
}

std::unique_ptr<LoginItem> MakeDesktopLoginItem(System& system) { return MakeXdgLoginItem(system); }
