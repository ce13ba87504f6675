#include "os/sockets.h"

#include <sys/socket.h>

// Marked close-on-exec as they are made, so no program another thread starts can inherit them.
bool MakeSocketPair(int ends[2]) {
  return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0;
}
