/*
 * Finds the program's path through procfs and names it through prctl.
 */
#include "os/process.h"

#include <QFileInfo>
#include <sys/prctl.h>

QString ThisProgramPath() {
  return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

void NameThisProcess(const char* name) { ::prctl(PR_SET_NAME, name, 0, 0, 0); }
