/*
 * Runs a shell command as a child process, gathers its output in a polling loop bounded by time
 * and line count, kills what still runs, then cuts the bytes into trimmed choices.
 */
#include "store/choices_command.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <csignal>
#include <unistd.h>

CommandChoices RunChoicesCommand(const QString& command, const QString& folder) {
  CommandChoices choices;
  QProcess process;
  process.setProgram(QStringLiteral("/bin/sh"));
  process.setArguments({QStringLiteral("-c"), command});
  process.setWorkingDirectory(folder);
  // A command that reads its input, such as a bare cat, meets end of file at once instead of
  // waiting out the limit.
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  // A group of its own, so that what the shell started ends with it at the limit.
  process.setChildProcessModifier([] { ::setpgid(0, 0); });
  process.start();
  if (!process.waitForStarted(kChoicesCommandTimeLimitMs)) {
    choices.problem = QStringLiteral("the choices command could not be started");
    return choices;
  }
  // Counted from here, so a slow start does not use up the command's own time.
  const QDeadlineTimer deadline(kChoicesCommandTimeLimitMs);
  QByteArray output;
  bool finished = false;
  while (!deadline.hasExpired() && output.count('\n') < kChoicesCommandLineLimit) {
    if (process.state() == QProcess::NotRunning) {
      finished = true;
      break;
    }
    process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    output += process.readAllStandardOutput();
  }
  // Picks up output still buffered when the loop ended.
  output += process.readAllStandardOutput();
  if (process.state() != QProcess::NotRunning) {
    ::kill(-pid_t(process.processId()), SIGKILL);
    process.kill();
    process.waitForFinished(500);
  }
  // Blank lines and the empty piece after a final line feed are dropped: "a\r\n\n b\n" gives "a"
  // and "b".
  for (const QByteArray& line : output.split('\n')) {
    if (choices.lines.size() >= kChoicesCommandLineLimit) break;
    const QString text = QString::fromUtf8(line).trimmed();
    if (!text.isEmpty()) choices.lines << text;
  }
  if (!finished && choices.lines.size() < kChoicesCommandLineLimit)
    choices.problem = QStringLiteral("the choices command took longer than 2 seconds");
  return choices;
}
