/*
 * Turns the program's arguments into one launch command, and answers the commands that need no
 * running program. The parser's result goes to the answering step, which prints and gives an exit
 * status, or gives none when the launch must go on.
 */
#include "app/command_line.h"

#include <cstdio>

#include "store/identity.h"

// The list must not hold the program's own name: any string not matched here, even an empty one,
// makes the result Invalid.
LaunchOptions ParseCommandLine(const QStringList& arguments) {
  LaunchOptions options;
  for (const QString& argument : arguments) {
    LaunchCommand command;
    if (argument == "--toggle") command = LaunchCommand::Toggle;
    else if (argument == "--quit") command = LaunchCommand::Quit;
    else if (argument == "--help" || argument == "-h") command = LaunchCommand::Help;
    else if (argument == "--version" || argument == "-v") command = LaunchCommand::Version;
    else {
      // Returns at once, so an unknown option is an error even after --help.
      return {LaunchCommand::Invalid, QStringLiteral("unknown option '%1'").arg(argument)};
    }
    // --help and --version win over everything; two different actions are an error.
    if (command == LaunchCommand::Help || command == LaunchCommand::Version) {
      // Help replaces Version but not the reverse, so both orders of the two give Help.
      if (options.command != LaunchCommand::Help) options.command = command;
      continue;
    }
    if (options.command == LaunchCommand::Help || options.command == LaunchCommand::Version)
      continue;
    // A repeated option passes: --toggle --toggle is still Toggle, while --toggle --quit is
    // refused.
    if (options.command != LaunchCommand::Start && options.command != command) {
      return {LaunchCommand::Invalid, QStringLiteral("--toggle and --quit cannot be combined")};
    }
    options.command = command;
  }
  return options;
}

QString UsageText() {
  return QStringLiteral(
      "Usage: quorvil [--toggle | --quit | --help | --version]\n"
      "\n"
      "Keeps a library of terminal command snippets. Without options, starts Quorvil in the\n"
      "tray (showing its window where the desktop has no tray), or shows the window of the\n"
      "Quorvil already running.\n"
      "\n"
      "  --toggle   show or dismiss the snippet window, as the global shortcut does\n"
      "             (starts Quorvil first if it is not running); bind it to a shortcut\n"
      "             of your desktop where global key grabs are not available (Wayland)\n"
      "  --quit     quit the running Quorvil\n"
      "  --help     show this help\n"
      "  --version  show the version\n");
}

// An empty result means start, toggle or quit is still to be carried out; bad usage goes to stderr
// with status 2.
std::optional<int> AnswerWithoutStarting(const LaunchOptions& options, const QString& usage) {
  switch (options.command) {
    case LaunchCommand::Help:
      std::fputs(qPrintable(usage), stdout);
      return 0;
    case LaunchCommand::Version:
      std::printf("%s %s\n", kApplicationName, qPrintable(ApplicationVersion()));
      return 0;
    case LaunchCommand::Invalid:
      std::fprintf(stderr, "quorvil: %s (see 'quorvil --help')\n", qPrintable(options.error));
      return 2;
    default: return std::nullopt;
  }
}
