// An operating system that offers nothing beyond POSIX: what the build checks the layers
// above against. A real port has a folder of its own in place of this one.
#include "os/files.h"
#include "os/posix/files.h"
#include "os/process.h"

bool RenameWithoutReplacing(const char* from, const char* to) { return LinkInPlace(from, to); }

QString ThisProgramPath() { return {}; }

void NameThisProcess(const char*) {}
