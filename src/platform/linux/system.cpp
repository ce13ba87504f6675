// Facts about the desktop session, from Qt and the XDG base directories.
#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include "platform/linux/desktop_services.h"
#include "store/dates.h"

namespace {

QString XdgFolder(const char* variable, const char* fallbackUnderHome) {
  const QString set = qEnvironmentVariable(variable);
  // The XDG rules ignore relative paths.
  if (!set.isEmpty() && QDir::isAbsolutePath(set)) return QDir::cleanPath(set);
  return QDir::homePath() + '/' + fallbackUnderHome;
}

class DesktopSystem : public System {
 public:
  QString HomeFolder() override { return QDir::homePath(); }
  QString ApplicationSupportFolder() override { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
  QString SettingsFolder() override { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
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
