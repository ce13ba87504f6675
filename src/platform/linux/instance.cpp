#include "platform/instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/termination.h"
#include "platform/toolkit.h"

namespace {

QByteArray Word(InstanceCommand command) {
  switch (command) {
    case InstanceCommand::Toggle: return "toggle\n";
    case InstanceCommand::Quit: return "quit\n";
    default: return "start\n";
  }
}

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// False when the path does not fit a socket address (107 bytes on Linux).
bool SocketAddress(const QString& path, sockaddr_un& address) {
  const QByteArray file = QFile::encodeName(path);
  address = {};
  address.sun_family = AF_UNIX;
  if (file.isEmpty() || size_t(file.size()) >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
  return true;
}

// A non-blocking connection to the socket: the descriptor, or -1 with errno set.
int ConnectTo(const QString& path) {
  sockaddr_un address;
  if (!SocketAddress(path, address)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Whether a live process listens on the socket. One that is busy still has the socket
// bound and its queue full (EAGAIN); a socket whose process is gone refuses.
bool SomeoneListens(const QString& path) {
  const int fd = ConnectTo(path);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  return errno == EAGAIN;
}

bool SendAll(int fd, const QByteArray& bytes) {
  const ssize_t sent = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
  return sent == bytes.size();
}

enum class LockState { Taken, HeldByAnother, Failed };

// The lock file as QLockFile writes it: process id, program, host name, machine id, boot id.
QByteArray LockFileText(const QString& lockPath) {
  QFile file(lockPath);
  return file.open(QIODevice::ReadOnly) ? file.read(1024) : QByteArray();
}

// QLockFile takes over a lock whose process is gone only when the lock names this machine:
// it cannot see another machine's processes. Our folder is on this machine (the runtime
// folder is local by definition, the temporary one too); a lock naming another host got
// there through a shared or moved folder or a renamed machine, and no process of this
// machine holds it unless one answers on the socket. An instance of another machine serves
// another desktop and could not receive our commands anyway: sockets do not cross machines.
bool IsForeignLockWithoutInstance(const QByteArray& text, const QString& socketPath) {
  const QList<QByteArray> lines = text.split('\n');
  if (lines.size() < 3) return false;
  const QString host = QString::fromUtf8(lines[2]);
  const QByteArray machine = lines.size() > 3 ? lines[3] : QByteArray();
  const bool foreign = (!host.isEmpty() && host != QSysInfo::machineHostName()) ||
                       (!machine.isEmpty() && machine != QSysInfo::machineUniqueId());
  return foreign && !SomeoneListens(socketPath);
}

LockState TakeInstanceLock(QLockFile& lock, const QString& lockPath, const QString& socketPath,
                           QString& error) {
  // A lock whose process is gone (a crash) is stale at once and taken over.
  lock.setStaleLockTime(0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (lock.tryLock(0)) return LockState::Taken;
    if (lock.error() != QLockFile::LockFailedError) {
      error = QStringLiteral("cannot create the lock file %1 (%2), so Quorvil cannot make sure "
                             "it runs only once")
                  .arg(lockPath, lock.error() == QLockFile::PermissionError
                                     ? QStringLiteral("permission denied or read-only")
                                     : QStringLiteral("the folder cannot be written"));
      return LockState::Failed;
    }
    const QByteArray seen = LockFileText(lockPath);
    if (attempt > 0 || !IsForeignLockWithoutInstance(seen, socketPath)) break;
    // Two starts may take over at once: one at a time, and only the lock seen just now,
    // never a fresh one a sibling has made meanwhile.
    QLockFile removal(lockPath + QStringLiteral(".rmlock"));
    if (!removal.tryLock(0)) break;
    if (LockFileText(lockPath) == seen) QFile::remove(lockPath);
  }
  return LockState::HeldByAnother;
}

}  // namespace

// Serves the socket on the event loop: a few clients at a time, each with a short time to
// send one short line. Nothing a client does closes the socket or removes its file.
class InstanceListener : public QObject {
 public:
  InstanceListener(Toolkit& gui, int fd, const QString& path, ino_t inode)
      : gui_(gui), fd_(fd), path_(QFile::encodeName(path)), inode_(inode) {
    incoming_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(incoming_, &QSocketNotifier::activated, this, [this] { AcceptWaiting(); });
  }

  ~InstanceListener() override {
    for (Client* client : clients_) ::close(client->fd);
    ::close(fd_);
    // Only our own socket file: a later instance may have made a new one meanwhile.
    struct stat info;
    if (::lstat(path_.constData(), &info) == 0 && info.st_ino == inode_) ::unlink(path_.constData());
  }

 private:
  struct Client : QObject {
    int fd = -1;
    QByteArray line;
  };

  void AcceptWaiting() {
    // A bounded number per wake-up, so a flood cannot hold the event loop.
    for (int round = 0; round < 64; ++round) {
      const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        // Out of descriptors or memory: wait a moment and try again; the socket stays.
        incoming_->setEnabled(false);
        QTimer::singleShot(100, this, [this] { incoming_->setEnabled(true); });
        return;
      }
      if (int(clients_.size()) >= kInstanceMaxClients) {
        SendAll(fd, "error busy\n");
        ::close(fd);
        continue;
      }
      Serve(fd);
    }
  }

  void Serve(int fd) {
    auto* client = new Client;
    client->setParent(this);
    client->fd = fd;
    clients_.push_back(client);
    auto* readable = new QSocketNotifier(fd, QSocketNotifier::Read, client);
    connect(readable, &QSocketNotifier::activated, client, [this, client] { Read(client); });
    // A client that sends nothing, or too slowly, is dropped; what it sent in time (while
    // this instance was busy, say) is read first.
    QTimer::singleShot(kInstanceClientTimeoutMs, client, [this, client] {
      if (Read(client)) Drop(client);
    });
  }

  // Reads what has arrived and answers a whole line. True while the client stays open.
  bool Read(Client* client) {
    if (client->fd < 0) return false;  // dropped already
    char buffer[64];
    for (;;) {
      const ssize_t got = ::recv(client->fd, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (got <= 0) break;  // gone before its line ended
      client->line.append(buffer, got);
      const qsizetype end = client->line.indexOf('\n');
      if (end >= 0) {
        Answer(client, client->line.left(end));
        break;
      }
      if (client->line.size() > kInstanceLineLimit) {
        SendAll(client->fd, "error line too long\n");
        break;
      }
    }
    Drop(client);
    return false;
  }

  void Answer(Client* client, QByteArray word) {
    if (word.endsWith('\r')) word.chop(1);
    // "draft N": the shell's save key wrote draft N (store/shell_draft.h). Only the number
    // is taken, written as the number itself, so the line names no file.
    int draft = 0;
    if (word.startsWith("draft ")) {
      bool isNumber = false;
      const QByteArray digits = word.mid(6);
      draft = digits.toInt(&isNumber);
      if (!isNumber || draft <= 0 || QByteArray::number(draft) != digits) draft = -1;
    }
    if (word != "toggle" && word != "quit" && word != "start" && draft <= 0) {
      SendAll(client->fd, "error unknown command\n");
      return;
    }
    // Carried out only once the answer is in the client's hands: a client that gave up
    // has shut its end, the answer fails, and the command is dropped as it was told.
    if (!SendAll(client->fd, "ok\n")) return;
    if (draft > 0) {
      gui_.Post({ProgramEvent, ShellDraftRequestId, draft});
    } else if (word == "toggle") {
      gui_.Post({HotKeyEvent, 0, 0});
    } else if (word == "start") {
      // A plain start while this one runs: the user wants the window, which on a desktop
      // without a tray nothing else may open.
      gui_.Post({ProgramEvent, LaterStartRequestId, 0});
    } else if (word == "quit") {
      // As a termination signal does: an open alert (the welcome at first start, a
      // question) is closed as dismissed, or the quit would wait for a click.
      NoteTerminationRequested();
      gui_.Post({ProgramEvent, TerminateRequestId, 0});
      gui_.DismissModalDialogs();
    }
  }

  void Drop(Client* client) {
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
    // The notifier may be the one calling: it goes later, and is quiet until then.
    for (auto* notifier : client->findChildren<QSocketNotifier*>()) notifier->setEnabled(false);
    ::close(client->fd);
    client->fd = -1;
    client->deleteLater();
  }

  Toolkit& gui_;
  int fd_;
  QByteArray path_;
  ino_t inode_;
  QSocketNotifier* incoming_ = nullptr;
  std::vector<Client*> clients_;
};

QString PrepareInstanceFolder() {
  const QString folder = InstanceFolder();
  const QByteArray path = QFile::encodeName(folder);
  if (::mkdir(path.constData(), 0700) == 0) {
    // Ours from the first moment; the mode is set again in case the umask took bits away.
    ::chmod(path.constData(), 0700);
  }
  struct stat info;
  QString why;
  if (::lstat(path.constData(), &info) != 0) why = SystemError(errno);
  else if (S_ISLNK(info.st_mode)) why = QStringLiteral("it is a symbolic link");
  else if (!S_ISDIR(info.st_mode)) why = QStringLiteral("it is not a folder");
  else if (info.st_uid != ::geteuid())
    why = QStringLiteral("it belongs to another user (uid %1)").arg(info.st_uid);
  else if ((info.st_mode & 0777) != 0700)
    why = QStringLiteral("its mode is %1, not 700").arg(info.st_mode & 0777, 3, 8, QChar('0'));
  if (why.isEmpty()) return {};
  return QStringLiteral("cannot use %1 for the lock and socket: %2").arg(folder, why);
}

InstanceClaim::~InstanceClaim() {
  listener.reset();  // the socket file goes before the lock is given up
}

Handover HandToRunningInstance(InstanceCommand command, int answerTimeoutMs) {
  const int fd = ConnectTo(InstanceSocketPath());
  if (fd < 0) return errno == EAGAIN ? Handover::NotAnswered : Handover::NoInstance;
  // A busy instance answers and closes at once, perhaps before the word is sent: a failed
  // send still reads what came, so a busy instance is told apart from a silent one.
  const bool sent = SendAll(fd, Word(command));
  QByteArray answer;
  bool ended = !sent;
  auto readWhatCame = [&] {
    char buffer[32];
    for (;;) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0 && answer.size() < 64) {
        answer.append(buffer, got);
        continue;
      }
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ended = true;
      return;
    }
  };
  if (!sent) readWhatCame();
  QDeadlineTimer deadline(answerTimeoutMs);
  while (!answer.contains('\n') && !ended && !deadline.hasExpired()) {
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, int(qMax<qint64>(1, deadline.remainingTime())));
    if (ready > 0) readWhatCame();
  }
  if (!answer.contains('\n')) {
    // Giving up: once our end is shut the instance can no longer answer, and so will not
    // carry the command out; an answer that made it before then still counts.
    ::shutdown(fd, SHUT_RD);
    readWhatCame();
  }
  ::close(fd);
  if (answer.startsWith("ok\n")) return Handover::Delivered;
  return answer.startsWith("error busy\n") ? Handover::Busy : Handover::NotAnswered;
}

std::unique_ptr<InstanceClaim> ListenForLaterStarts(Toolkit& gui, bool& anotherRunning,
                                                    QString* error) {
  anotherRunning = false;
  QString why;
  const QString path = InstanceSocketPath();
  const QString lockPath = path + QStringLiteral(".lock");
  auto claim = std::make_unique<InstanceClaim>();
  claim->lock = std::make_unique<QLockFile>(lockPath);
  switch (TakeInstanceLock(*claim->lock, lockPath, path, why)) {
    case LockState::Taken: break;
    case LockState::HeldByAnother: anotherRunning = true; [[fallthrough]];
    case LockState::Failed:
      if (error) *error = why;
      return nullptr;
  }
  sockaddr_un address;
  const QByteArray file = QFile::encodeName(path);
  int fd = -1;
  if (!SocketAddress(path, address)) {
    why = QStringLiteral("the path is longer than the %1 bytes a socket path may have")
              .arg(sizeof address.sun_path - 1);
  } else if ((fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) < 0) {
    why = SystemError(errno);
  } else {
    // We hold the lock: whatever is left at the path belongs to an instance that is gone.
    struct stat info;
    if (::lstat(file.constData(), &info) == 0 && !S_ISDIR(info.st_mode)) ::unlink(file.constData());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(file.constData(), 0600) != 0 || ::listen(fd, 32) != 0 ||
        ::lstat(file.constData(), &info) != 0) {
      why = SystemError(errno);
      ::close(fd);
    } else {
      claim->listener = std::make_unique<InstanceListener>(gui, fd, path, info.st_ino);
    }
  }
  if (!claim->listener && error) {
    *error = QStringLiteral("cannot listen on %1 (%2): later starts cannot reach this Quorvil")
                 .arg(path, why);
  }
  return claim;
}

bool InstanceHoldsLock(QString* error) {
  const QString path = InstanceSocketPath();
  const QString lockPath = path + QStringLiteral(".lock");
  QLockFile lock(lockPath);
  QString why;
  const LockState state = TakeInstanceLock(lock, lockPath, path, why);
  if (error) *error = why;
  return state != LockState::Taken;
}
