// The subcommand table: a subcommand is one row here and one function.
#include <QStringDecoder>
#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/import_command.h"
#include "cli/support.h"

namespace {

// One row ties a name typed on the command line to its help text and its function. The strings are
// literals, so a pointer to a row stays valid for the whole run.
struct Subcommand {
  const char* name;
  const char* synopsis;  // the arguments, after the name
  const char* summary;   // one line of help
  // Gets the arguments after the subcommand's name, already checked and decoded as UTF-8.
  // RunSubcommand returns its result unchanged as the exit status.
  int (*run)(const QStringList& arguments);
};

// Declared ahead of the table because the last row takes its address, while its body, through
// SubcommandUsageText, walks that same table.
int RunHelp(const QStringList&);

// The help lists the rows in this order. Names must be distinct, as Find stops at the first match.
// A "\n" inside a summary starts a new indented help line.
constexpr Subcommand kSubcommands[] = {
    {"list", "[TEXT] [--category NAME] [--exact|--fuzzy] [--json] [-0]",
     "print the snippets whose text holds every word of TEXT, best matches first (pinned,\n"
     "command starting with the first word, a word of it, the command, the description or\n"
     "notes; then most used, newest), one command a line (line breaks as \\n, other control\n"
     "characters as escapes); --exact the window's own rule and order, --fuzzy scattered\n"
     "matches too, below the others; --json one object a line with every field and the\n"
     "use count and last use, -0 raw commands ending in NUL",
     RunList},
    {"add", "COMMAND [--description TEXT] [--category NAME] [--notes TEXT] [--pin]",
     "add a snippet, as the window's editor would;\n"
     "add --from-shell -- COMMAND (the shell's save key) asks for the description and\n"
     "category at the terminal, and for what to do with a secret the command holds",
     RunAdd},
    {"edit", "ID [--command TEXT] [--description TEXT] [--category NAME] [--notes TEXT] "
             "[--pin|--unpin]",
     "change the snippet with ID (the \"id\" of list --json), as the window's editor would;\n"
     "fields not given stay as they are",
     RunEdit},
    {"delete", "ID [--yes]",
     "delete the snippet with ID, after asking on the terminal (--yes: without asking)",
     RunDelete},
    {"pick", "[TEXT] [--fuzzy] [--var NAME=VALUE]... [--allow-controls]",
     "choose a snippet in the terminal; prints its command (Enter) or nothing (Escape);\n"
     "best matches first as list orders them; Ctrl-F (or --fuzzy) adds scattered matches;\n"
     "its placeholders are asked for on the bottom line unless --var gives them; a command\n"
     "holding a control character other than tab is printed only with --allow-controls",
     RunPick},
    {"fill", "ID|COMMAND [--var NAME=VALUE]...",
     "print the command with its placeholders (<name>, <name=default>) filled in: values\n"
     "from --var, else asked at the terminal, else the defaults",
     RunFill},
    {"export", "--csv FILE|- [--force]",
     "write the library as CSV, as the menu's export does, to a new name, an empty file,\n"
     "a device or a pipe; --force replaces an existing CSV (never a database or a link)",
     RunExport},
    {"backup", "[FILE]",
     "copy the library to FILE, by default to the menu's dated backup in your home folder",
     RunBackup},
    {"import", "FILE [--format csv|pet|navi] [--dry-run]",
     "bring snippets in from a CSV export, a pet snippet file or a navi cheatsheet;\n"
     "--dry-run counts what would come in and writes nothing",
     RunImportCommand},
    {"restore", "FILE [--yes]",
     "replace the library with a backup, after checking it and asking; the replaced\n"
     "library is kept as ~/Quorvil_Replaced_<date_time>.db",
     RunRestore},
    {"sync", "[--folder DIR [--device NAME]] | --status | --history | --take-back N",
     "merge this library with your other devices' through DIR, a folder a sync program\n"
     "(Syncthing, a cloud drive, a git repository) already shares: --folder sets it up,\n"
     "without options syncs once and says what it did; --status tells how the last sync\n"
     "went, --history lists what syncs settled (conflicts, merges, restored snippets, pins),\n"
     "each line numbered; --take-back N puts back the value line N replaced, as an edit",
     RunSync},
    {"init", "bash|zsh|fish",
     "print the shell code that binds Ctrl-G (or $QUORVIL_PICK_KEY) to the picker and\n"
     "Alt-S (or $QUORVIL_SAVE_KEY) to saving the command just run, and defines\n"
     "quorvil-save-last N (the last N commands as one snippet):\n"
     "eval \"$(quorvil init bash)\" in ~/.bashrc",
     RunInit},
    {"help", "", "show this help", RunHelp},
};

// The usage text of the window's options, handed over by RunSubcommand. It is kept here because
// the shared signature of the run functions has no parameter for it, and RunHelp is its reader.
QString g_optionsUsage;

// Prints the window's options first, then the subcommands. An argument is refused as a usage
// error, so "help list" prints no help.
int RunHelp(const QStringList& arguments) {
  if (!arguments.isEmpty()) {
    PrintError(QStringLiteral("help"), QStringLiteral("unexpected argument '%1'").arg(arguments[0]));
    return kExitUsage;
  }
  // WriteOut has already reported a failed write, so only the status is left to set.
  return WriteOut((g_optionsUsage + u'\n' + SubcommandUsageText()).toUtf8()) ? 0 : kExitFailure;
}

// Compares the whole name, case included: neither "List" nor "lis" finds "list". Returns null when
// no row matches.
const Subcommand* Find(const char* name) {
  for (const Subcommand& subcommand : kSubcommands)
    if (std::strcmp(subcommand.name, name) == 0) return &subcommand;
  return nullptr;
}

}  // namespace

// Decides by the first character alone: "list" and a mistyped "lsit" give true, "--help" and "-"
// give false, as do a null and an empty argument. Whether the name exists is left to
// RunSubcommand.
bool IsSubcommand(const char* firstArgument) {
  // Anything not an option is meant as a subcommand, so a mistyped one is reported as such
  // rather than starting the window.
  return firstArgument && firstArgument[0] != '-' && firstArgument[0] != '\0';
}

// Builds the help from the table on every call, so a new row shows up without a change here.
QString SubcommandUsageText() {
  QString text = QStringLiteral("Usage: quorvil SUBCOMMAND [ARGUMENTS]\n\n"
                                "Works on the window's library; no display needed.\n\n");
  for (const Subcommand& subcommand : kSubcommands) {
    // Both values go into one arg() call, which fills the markers in a single pass: a percent sign
    // in a synopsis cannot be taken for a marker.
    text += QStringLiteral("  %1 %2\n").arg(QString::fromLatin1(subcommand.name),
                                            QString::fromUtf8(subcommand.synopsis));
    for (const QString& line : QString::fromUtf8(subcommand.summary).split(u'\n'))
      text += QStringLiteral("      ") + line + u'\n';
  }
  return text;
}

// Needs argv[1] to be present, which holds once IsSubcommand has accepted it. Decodes all the
// arguments before the subcommand starts, so a bad one stops the run before the library is
// touched.
int RunSubcommand(int argc, char** argv, const QString& optionsUsage) {
  // Must be set before run is called, since RunHelp reads it.
  g_optionsUsage = optionsUsage;
  const Subcommand* subcommand = Find(argv[1]);
  if (!subcommand) {
    PrintError(QString(), QStringLiteral("unknown subcommand '%1' (see 'quorvil help')")
                              .arg(QString::fromUtf8(argv[1])));
    return kExitUsage;
  }
  // Snippets are UTF-8 text: an argument that is not would be stored or matched as
  // something the user did not type.
  QStringList arguments;
  // argv[0] is the program and argv[1] the subcommand, so the arguments start at 2.
  for (int i = 2; i < argc; ++i) {
    // A fresh decoder for each argument keeps an error from carrying over to the next. Stateless
    // makes a sequence cut off at the end an error, where a decoder with state would wait for more
    // bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens when the result becomes a QString, so hasError() says something only
    // after this line.
    const QString argument = decoder(QByteArrayView(argv[i]));
    if (decoder.hasError()) {
      // Names the argument by its place, since its bytes cannot be shown as text: argv[2] is
      // reported as argument 1.
      PrintError(QString::fromLatin1(subcommand->name),
                 QStringLiteral("argument %1 is not valid UTF-8").arg(i - 1));
      return kExitUsage;
    }
    arguments << argument;
  }
  return subcommand->run(arguments);
}
