// Facts about the desktop session, from Qt and the XDG base directories.
#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include "platform/linux/desktop_services.h"
#include "store/identity.h"

namespace {

class DesktopSystem : public System {
 public:
  QString HomeFolder() override { return QDir::homePath(); }
  QString ApplicationSupportFolder() override { return DataFolder(); }
  QString SettingsFolder() override { return ::SettingsFolder(); }
  QString ApplicationPath() override { return QCoreApplication::applicationFilePath(); }
  // A Linux desktop always meets the minimum; the check matters for a macOS build.
  int OsMajorVersion() override { return 11; }
  QString LocaleIdentifier() override { return QLocale::system().name(); }
  QStringList PreferredLanguages() override { return QLocale::system().uiLanguages(); }
  QDateTime Now() override { return QDateTime::currentDateTime(); }
};

}  // namespace

std::unique_ptr<System> MakeDesktopSystem() { return std::make_unique<DesktopSystem>(); }
