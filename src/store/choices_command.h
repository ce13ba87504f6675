#pragma once
// A placeholder's choices taken from what a command prints, one a line. Quorvil otherwise
// never runs anything: callers run only a command whose exact text the user approved.
#include <QString>
#include <QStringList>

constexpr int kChoicesCommandTimeLimitMs = 2000;
constexpr int kChoicesCommandLineLimit = 1000;

struct CommandChoices {
  QStringList lines;  // non-empty lines, the first 1,000
  QString problem;    // why there are none (could not start, took too long); empty otherwise
};

// Runs `command` with /bin/sh -c in `folder`, its input empty, for at most 2 s; what it
// prints after that, or after the first 1,000 lines, is not read.
CommandChoices RunChoicesCommand(const QString& command, const QString& folder);
