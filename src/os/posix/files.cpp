/*
 * Moves a file by linking its new name before unlinking the old.
 */
#include "os/posix/files.h"

#include <unistd.h>

bool LinkInPlace(const char* from, const char* to) {
  if (::link(from, to) != 0) return false;
  ::unlink(from);
  return true;
}
