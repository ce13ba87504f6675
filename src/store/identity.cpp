#include "store/identity.h"

#include <QDir>
#include <unistd.h>

#include "store/fixed_text.h"

namespace {

QString XdgFolder(const char* variable, const char* fallbackUnderHome) {
  const QString set = qEnvironmentVariable(variable);
  if (!set.isEmpty() && QDir::isAbsolutePath(set)) return QDir::cleanPath(set);
  // Cleaned: a home of "/" would otherwise give "//.local/share" in every message.
  return QDir::cleanPath(QDir::homePath() + u'/' + QLatin1String(fallbackUnderHome));
}

}  // namespace

QString ApplicationVersion() { return QStringLiteral(QUORVIL_VERSION); }

QString DataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

QString SettingsFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

QString LibraryPath(const QString& dataFolder) {
  return CutToCapacity(dataFolder.isEmpty() ? QString::fromLatin1(kDatabaseFileName)
                                            : dataFolder + u'/' + QLatin1String(kDatabaseFileName),
                       kDatabasePathCapacity);
}

QString SettingsPath(const QString& settingsFolder) {
  return settingsFolder + u'/' + QLatin1String(kOrganizationName) + u'/' +
         QLatin1String(kApplicationName) + QStringLiteral(".conf");
}

QString InstanceFolder() {
  // A relative path is ignored, as the XDG rules ask: it would name another folder, and so
  // another instance, in every working folder.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) return runtime;
  return QDir::tempPath() + QStringLiteral("/quorvil-%1").arg(::geteuid());
}

QString InstanceSocketPath() {
  return InstanceFolder() + QStringLiteral("/quorvil-%1.socket").arg(::geteuid());
}
