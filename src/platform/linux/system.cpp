// Facts about the desktop session, from Qt and the XDG base directories.
#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include "platform/linux/desktop_services.h"
#include "store/dates.h"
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
  // Only dates use it, and dates follow LC_TIME, which Qt's own system locale does not.
  QString LocaleIdentifier() override { return DateLocaleIdentifier(); }
  QStringList PreferredLanguages() override { return QLocale::system().uiLanguages(); }
  QDateTime Now() override { return QDateTime::currentDateTime(); }
};

}  // namespace

std::unique_ptr<System> MakeDesktopSystem() { return std::make_unique<DesktopSystem>(); }
