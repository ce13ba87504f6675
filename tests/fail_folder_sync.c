// Preloaded into a program under test: syncing a folder fails as a failing disk makes it
// fail, while files sync as usual.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>

static int IsFolder(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

int fsync(int fd) {
  if (IsFolder(fd)) {
    errno = EIO;
    return -1;
  }
  int (*plain)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  return plain(fd);
}

int fdatasync(int fd) {
  if (IsFolder(fd)) {
    errno = EIO;
    return -1;
  }
  int (*plain)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  return plain(fd);
}
