// `quorvil`, the one command users type. Subcommands run here, in a process that loads only
// Qt Core, SQLite and ncurses, so a picker bound to a key in the shell opens at once. A
// start of the window (no arguments, --toggle, --quit) becomes the window program in this
// same process: the pid, the signals and the single-instance lock are those the caller
// sees, and the window program reads the very same arguments.
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "app/command_line.h"
#include "cli/cli.h"
#include "os/process.h"

namespace {

// Where the window program may be, next to this one first (the build tree), then where the
// package installs it, relative to this program so a moved prefix still finds it.
QStringList WindowProgramCandidates(const QString& self) {
  const QString folder = self.isEmpty() ? QStringLiteral(".") : QFileInfo(self).absolutePath();
  return {folder + QStringLiteral("/quorvil-window"),
          QDir::cleanPath(folder + QStringLiteral("/" QUORVIL_WINDOW_FOLDER_FROM_BIN
                                                  "/quorvil-window"))};
}

int RunWindowProgram(char** argv) {
  const QString self = ThisProgramPath();
  const QStringList candidates = WindowProgramCandidates(self);
  for (const QString& candidate : candidates) {
    if (!QFileInfo::exists(candidate)) continue;
    // The window's autostart entry names this command, the one users type, rather than
    // the program it hands over to.
    if (!self.isEmpty()) setenv("QUORVIL_COMMAND_PATH", QFile::encodeName(self).constData(), 1);
    const QByteArray path = QFile::encodeName(candidate);
    execv(path.constData(), argv);
    std::fprintf(stderr, "quorvil: cannot start the window program %s: %s\n", path.constData(),
                 std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr, "quorvil: the window program is missing: neither %s nor %s exists\n",
               qPrintable(candidates[0]), qPrintable(candidates[1]));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // `quorvil list`, `quorvil pick`, ...: the library from a terminal, never a display.
  if (argc > 1 && IsSubcommand(argv[1])) return RunSubcommand(argc, argv, UsageText());
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const LaunchOptions options = ParseCommandLine(arguments);
  if (const auto status = AnswerWithoutStarting(options, UsageText() + '\n' + SubcommandUsageText()))
    return *status;
  return RunWindowProgram(argv);
}
