#pragma once
// The library from a terminal: `quorvil list`, `add`, `pick`, ... Each subcommand works on
// the same file as the window, needs no display, and is recognised before anything
// touches one.
#include <QString>

// Whether `firstArgument` names a subcommand (rather than an option of the window program).
bool IsSubcommand(const char* firstArgument);
// Runs the subcommand argv[1] with the arguments after it; returns the exit status.
// `optionsUsage` is the window program's own usage, which `quorvil help` prints first.
int RunSubcommand(int argc, char** argv, const QString& optionsUsage);
// The subcommands' part of the usage text.
QString SubcommandUsageText();
