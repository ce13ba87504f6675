// The window program: the tray, the snippet window and the global shortcut. Users start it
// as `quorvil`, which hands every start of the window over to it in the same process (and
// runs the subcommands itself).
#include <QApplication>
#include <QThread>
#include <cstdio>
#include <sys/prctl.h>

#include "app/application.h"
#include "app/command_line.h"
#include "platform/linux/desktop_services.h"
#include "platform/linux/instance.h"
#include "store/database.h"

namespace {

// What a later start hands to the running one; help, version and errors never get that far.
InstanceCommand ForRunningInstance(LaunchCommand command) {
  switch (command) {
    case LaunchCommand::Toggle: return InstanceCommand::Toggle;
    case LaunchCommand::Quit: return InstanceCommand::Quit;
    default: return InstanceCommand::Start;
  }
}

// One line on stderr and a failing status: the command reached no running Quorvil.
int NotDelivered(LaunchCommand command) {
  if (command == LaunchCommand::Toggle || command == LaunchCommand::Quit) {
    std::fprintf(stderr, "quorvil: Quorvil is running but did not answer: %s was not delivered\n",
                 command == LaunchCommand::Toggle ? "--toggle" : "--quit");
  } else {
    std::fprintf(stderr, "quorvil: Quorvil is already running but did not answer\n");
  }
  return 1;
}

// The facts of the machine, but with `quorvil` as the program's path: the autostart entry
// then names the command users type, which hands over to this program.
class CommandPathSystem : public System {
 public:
  CommandPathSystem(std::unique_ptr<System> system, QString commandPath)
      : system_(std::move(system)), commandPath_(std::move(commandPath)) {}
  QString HomeFolder() override { return system_->HomeFolder(); }
  QString ApplicationSupportFolder() override { return system_->ApplicationSupportFolder(); }
  QString SettingsFolder() override { return system_->SettingsFolder(); }
  QString ApplicationPath() override {
    return commandPath_.isEmpty() ? system_->ApplicationPath() : commandPath_;
  }
  int OsMajorVersion() override { return system_->OsMajorVersion(); }
  QString LocaleIdentifier() override { return system_->LocaleIdentifier(); }
  QStringList PreferredLanguages() override { return system_->PreferredLanguages(); }
  QDateTime Now() override { return system_->Now(); }

 private:
  std::unique_ptr<System> system_;
  QString commandPath_;
};

}  // namespace

int main(int argc, char** argv) {
  // Seen as `quorvil` by ps, top and killall, as before the window became a program of its own.
  prctl(PR_SET_NAME, "quorvil", 0, 0, 0);
  // The command that started this program; not passed on to the programs it starts.
  const QString commandPath = qEnvironmentVariable("QUORVIL_COMMAND_PATH");
  qunsetenv("QUORVIL_COMMAND_PATH");
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const LaunchOptions options = ParseCommandLine(arguments);
  if (const auto status = AnswerWithoutStarting(options, UsageText())) return *status;
  // Lock and socket live in a folder only this user can reach, or another user could take
  // our commands or keep every start out.
  if (const QString refused = PrepareInstanceFolder(); !refused.isEmpty()) {
    std::fprintf(stderr, "quorvil: %s\n", qPrintable(refused));
    return 1;
  }
  switch (HandToRunningInstance(ForRunningInstance(options.command))) {
    case Handover::Delivered: return 0;
    case Handover::NotAnswered: return NotDelivered(options.command);
    case Handover::NoInstance: break;
  }
  if (options.command == LaunchCommand::Quit) {
    // Nothing answers: with nothing running there is nothing to quit; an instance that
    // holds the lock without a socket cannot be told.
    QString error;
    if (!InstanceHoldsLock(&error)) return 0;
    if (!error.isEmpty()) {
      std::fprintf(stderr, "quorvil: %s\n", qPrintable(error));
      return 1;
    }
    return NotDelivered(options.command);
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorvil"));
  QApplication::setOrganizationName(QStringLiteral("olmek"));
  QApplication::setApplicationVersion(QStringLiteral(QUORVIL_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("com.olmek.Quorvil"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quorvil.svg")));

  auto alerts = MakeDesktopAlerts();
  auto system = std::make_unique<CommandPathSystem>(MakeDesktopSystem(), commandPath);
  DesktopInput input = ChooseDesktopInput();
  if (qEnvironmentVariableIsSet("QUORVIL_DEBUG_INPUT"))
    std::fprintf(stderr, "quorvil: shortcut through %s, typing through %s\n",
                 qPrintable(input.shortcutWay), qPrintable(input.typingWay));
  auto workspace = MakeDesktopWorkspace();
  auto sound = MakeDesktopSound();
  auto loginItem = MakeXdgLoginItem(*system);
  Services services{*alerts, *system, *input.hotKeys, *input.keyPoster, *workspace, *sound,
                    *loginItem};
  Toolkit gui;
  App app{{}, gui, services};

  bool anotherRunning = false;
  QString instanceError;
  const auto instance = ListenForLaterStarts(gui, anotherRunning, &instanceError);
  if (anotherRunning) {
    // Started at the same moment: it may not listen yet. A command it did not take is
    // not sent again, so it never arrives twice.
    for (int attempt = 0; attempt < 10; ++attempt) {
      switch (HandToRunningInstance(ForRunningInstance(options.command))) {
        case Handover::Delivered: return 0;
        case Handover::NotAnswered: return NotDelivered(options.command);
        case Handover::NoInstance: break;
      }
      QThread::msleep(200);
    }
    return NotDelivered(options.command);
  }
  if (!instance) {
    std::fprintf(stderr, "quorvil: %s\n", qPrintable(instanceError));
    return 1;
  }
  // The instance keeps its lock and runs on without a socket; later starts say they
  // could not reach it.
  if (!instance->listener) std::fprintf(stderr, "quorvil: %s\n", qPrintable(instanceError));
  gui.WatchTerminationRequests(StopWaitingForLocks);
  // Started by --toggle with nothing running: show the window as the shortcut would.
  if (!RunStartup(app, options.command == LaunchCommand::Toggle)) return 0;
  RunEventLoop(app);
  return 0;
}
