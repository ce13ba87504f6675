#include "os/sockets.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

// Where the socket call cannot mark the ends itself: marked right after. A program started by
// another thread in between would inherit them.
bool MakeSocketPair(int ends[2]) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    if (::fcntl(ends[i], F_SETFD, FD_CLOEXEC) != 0) {
      const int number = errno;
      ::close(ends[0]);
      ::close(ends[1]);
      errno = number;
      return false;
    }
  }
  return true;
}
