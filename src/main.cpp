#include <QApplication>
#include <QLocalServer>
#include <QLockFile>
#include <QThread>
#include <cstdio>

#include "app/application.h"
#include "app/command_line.h"
#include "app/instance.h"
#include "cli/import_command.h"
#include "platform/linux/desktop_services.h"

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  // Subcommands work on the library alone: no display, no running instance involved.
  if (arguments.value(0) == QLatin1String("import")) {
    QCoreApplication application(argc, argv);
    return RunImportCommand(arguments.mid(1));
  }
  const LaunchOptions options = ParseCommandLine(arguments);
  switch (options.command) {
    case LaunchCommand::Help:
      std::fputs(qPrintable(UsageText()), stdout);
      return 0;
    case LaunchCommand::Version:
      std::printf("Quorvil %s\n", QUORVIL_VERSION);
      return 0;
    case LaunchCommand::Invalid:
      std::fprintf(stderr, "quorvil: %s\n\n%s", qPrintable(options.error), qPrintable(UsageText()));
      return 2;
    default: break;
  }
  if (HandToRunningInstance(options.command)) return 0;
  if (options.command == LaunchCommand::Quit) return 0;  // nothing running: nothing to quit

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorvil"));
  QApplication::setOrganizationName(QStringLiteral("olmek"));
  QApplication::setApplicationVersion(QStringLiteral(QUORVIL_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("com.olmek.Quorvil"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quorvil.svg")));

  auto alerts = MakeDesktopAlerts();
  auto system = MakeDesktopSystem();
  auto hotKeys = MakeX11HotKeys();
  auto keyPoster = MakeX11KeyPoster();
  auto workspace = MakeDesktopWorkspace();
  auto sound = MakeDesktopSound();
  auto loginItem = MakeXdgLoginItem(*system);
  Services services{*alerts, *system, *hotKeys, *keyPoster, *workspace, *sound, *loginItem};
  Toolkit gui;
  App app{{}, gui, services};

  bool anotherRunning = false;
  const auto instanceServer = ListenForLaterStarts(gui, anotherRunning);
  if (anotherRunning) {
    // It may still be starting: give it a moment to answer.
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (HandToRunningInstance(options.command)) return 0;
      QThread::msleep(200);
    }
    return 1;
  }
  gui.WatchTerminationRequests();
  if (!RunStartup(app)) return 0;
  // Started by --toggle with nothing running: show the window as the shortcut would.
  if (options.command == LaunchCommand::Toggle) gui.Post({HotKeyEvent, 0, 0});
  RunEventLoop(app);
  return 0;
}
