#include <QApplication>

#include "app/application.h"
#include "platform/linux/desktop_services.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorvil"));
  QApplication::setOrganizationName(QStringLiteral("olmek"));
  QApplication::setApplicationVersion(QStringLiteral(QUORVIL_VERSION));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quorvil.svg")));

  auto alerts = MakeDesktopAlerts();
  auto system = MakeDesktopSystem();
  auto hotKeys = MakeX11HotKeys();
  auto keyPoster = MakeX11KeyPoster();
  auto workspace = MakeDesktopWorkspace();
  auto sound = MakeDesktopSound();
  Services services{*alerts, *system, *hotKeys, *keyPoster, *workspace, *sound};
  Toolkit gui;
  App app{{}, gui, services};
  return Main(app);
}
