/*
 * Renames through renameat2, and turns to a hard link only when that call reports EINVAL.
 */
#include "os/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include "os/posix/files.h"

bool RenameWithoutReplacing(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  // A file system without the flag.
  return errno == EINVAL && LinkInPlace(from, to);
}
