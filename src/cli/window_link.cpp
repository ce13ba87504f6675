#include "cli/window_link.h"

#include <QDeadlineTimer>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "store/identity.h"

namespace {

// As long as a later start of the window waits for its answer.
constexpr int kAnswerTimeoutMs = 5000;

int ConnectToWindow() {
  const QByteArray path = QFile::encodeName(InstanceSocketPath());
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends one line and waits for the window's "ok". The window acts only once its answer has
// reached this side; giving up shuts our end first, so a line is acted on only when "ok" came.
bool SayToWindow(const QByteArray& line) {
  const int fd = ConnectToWindow();
  if (fd < 0) return false;
  QByteArray answer;
  if (::send(fd, line.constData(), std::size_t(line.size()), MSG_NOSIGNAL) == line.size()) {
    QDeadlineTimer deadline(kAnswerTimeoutMs);
    while (!answer.contains('\n') && !deadline.hasExpired()) {
      pollfd waiting{fd, POLLIN, 0};
      if (::poll(&waiting, 1, int(qMax<qint64>(1, deadline.remainingTime()))) <= 0) continue;
      char buffer[32];
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) break;
      answer.append(buffer, got);
    }
    if (!answer.contains('\n')) {
      ::shutdown(fd, SHUT_RD);
      char buffer[32];
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) answer.append(buffer, got);
    }
  }
  ::close(fd);
  return answer.startsWith("ok\n");
}

}  // namespace

bool InDesktopSession() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool HandDraftToWindow(const ShellDraft& draft) {
  const qint64 number = ::getpid();
  if (!WriteShellDraft(number, draft, nullptr)) return false;
  if (SayToWindow(QByteArrayLiteral("draft ") + QByteArray::number(number) + '\n')) return true;
  RemoveShellDraft(number);
  return false;
}
