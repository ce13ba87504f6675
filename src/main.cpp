// The window program: the tray, the snippet window and the global shortcut. Users start it
// as `quorvil`, which hands every start of the window over to it in the same process (and
// runs the subcommands itself).
#include <QApplication>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "os/process.h"
#include "platform/desktop_services.h"
#include "platform/instance.h"
#include "store/database.h"
#include "store/identity.h"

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

// Qt ends a start that reaches no display with qFatal, after warnings of its own and advice to
// reinstall. While the application object is made, its messages are held back: without a
// display the user reads one line on what the window needs and where the terminal commands
// are; with one, what was held back is said as usual.
struct HeldMessage {
  QtMsgType type;
  QString text;
};
bool holdingStartMessages = false;
std::vector<HeldMessage> heldMessages;
QtMessageHandler usualHandler = nullptr;

void HoldStartMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (!holdingStartMessages) {
    usualHandler(type, context, text);
    return;
  }
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "quorvil: the snippet window needs a desktop session (X11 or Wayland), "
                         "and none was reached; from a terminal, \"quorvil list\", \"quorvil "
                         "pick\" and \"quorvil add\" work without one (quorvil help)\n");
    std::fflush(stderr);
    _exit(1);
  }
  heldMessages.push_back({type, text});
}

// `quorvil --toggle` typed in a terminal with nothing running starts Quorvil, which would then
// hold the prompt for as long as it runs. It goes on in a process of its own, in a session of
// its own, and the command returns once that process listens for later starts (or with its
// status, when it ended first: no display, say). Returns -1 in the process that goes on.
int readyPipe[2] = {-1, -1};

int GoOnDetached() {
  if (pipe2(readyPipe, O_CLOEXEC) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) {
    close(readyPipe[0]);
    close(readyPipe[1]);
    readyPipe[0] = readyPipe[1] = -1;
    return -1;  // stays in the foreground, as before
  }
  if (child == 0) {
    close(readyPipe[0]);
    setsid();
    if (const int nothing = open("/dev/null", O_RDONLY); nothing >= 0) {
      dup2(nothing, STDIN_FILENO);
      close(nothing);
    }
    return -1;
  }
  close(readyPipe[1]);
  pollfd ready{readyPipe[0], POLLIN, 0};
  char byte = 0;
  if (poll(&ready, 1, 30000) > 0 && read(readyPipe[0], &byte, 1) == 1) return 0;
  if (ready.revents == 0) return 0;  // still starting after 30 s: it runs on its own
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Tells the waiting command that this instance listens, and leaves the terminal alone from
// now on: what it prints would land in the middle of the user's next commands.
void ReportListening() {
  if (readyPipe[1] < 0) return;
  const char byte = 1;
  // A waiting command that is gone already needs no answer.
  [[maybe_unused]] const ssize_t written = write(readyPipe[1], &byte, 1);
  close(readyPipe[1]);
  readyPipe[1] = -1;
  if (const int nothing = open("/dev/null", O_WRONLY); nothing >= 0) {
    dup2(nothing, STDOUT_FILENO);
    dup2(nothing, STDERR_FILENO);
    close(nothing);
  }
}

// The running instance answered, but was serving as many starts as it takes at once.
int Busy(LaunchCommand command) {
  const char* what = command == LaunchCommand::Toggle ? "--toggle"
                     : command == LaunchCommand::Quit ? "--quit"
                                                      : "the start";
  std::fprintf(stderr,
               "quorvil: Quorvil is running but busy with other requests: %s was not delivered; "
               "try again\n",
               what);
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
  NameThisProcess("quorvil");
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
    case Handover::Busy: return Busy(options.command);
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
  if (options.command == LaunchCommand::Toggle && isatty(STDIN_FILENO)) {
    if (const int status = GoOnDetached(); status >= 0) return status;
  }

  usualHandler = qInstallMessageHandler(HoldStartMessages);
  holdingStartMessages = true;
  QApplication application(argc, argv);
  holdingStartMessages = false;
  for (const HeldMessage& held : heldMessages)
    usualHandler(held.type, QMessageLogContext(), held.text);
  heldMessages.clear();
  QApplication::setApplicationName(QLatin1String(kApplicationName));
  QApplication::setOrganizationName(QLatin1String(kOrganizationName));
  QApplication::setApplicationVersion(ApplicationVersion());
  QApplication::setDesktopFileName(QLatin1String(kApplicationId));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quorvil.svg")));

  auto alerts = MakeDesktopAlerts();
  auto system = std::make_unique<CommandPathSystem>(MakeDesktopSystem(), commandPath);
  DesktopInput input = ChooseDesktopInput();
  if (qEnvironmentVariableIsSet("QUORVIL_DEBUG_INPUT"))
    std::fprintf(stderr, "quorvil: shortcut through %s, typing through %s\n",
                 qPrintable(input.shortcutWay), qPrintable(input.typingWay));
  auto workspace = MakeDesktopWorkspace();
  auto sound = MakeDesktopSound();
  auto loginItem = MakeDesktopLoginItem(*system);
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
        case Handover::Busy: return Busy(options.command);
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
  ReportListening();
  gui.WatchTerminationRequests(StopWaitingForLocks);
  // Started by --toggle with nothing running: show the window as the shortcut would.
  if (!RunStartup(app, options.command == LaunchCommand::Toggle)) return 0;
  RunEventLoop(app);
  return 0;
}
