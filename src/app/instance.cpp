#include "app/instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <unistd.h>

#include "platform/toolkit.h"

namespace {
constexpr int kAnswerTimeoutMs = 2000;

QByteArray Word(LaunchCommand command) {
  switch (command) {
    case LaunchCommand::Toggle: return "toggle\n";
    case LaunchCommand::Quit: return "quit\n";
    default: return "start\n";
  }
}
}  // namespace

QString InstanceSocketPath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder + QStringLiteral("/quorvil-%1.socket").arg(::getuid());
}

InstanceClaim::~InstanceClaim() = default;

bool HandToRunningInstance(LaunchCommand command) {
  QLocalSocket socket;
  socket.connectToServer(InstanceSocketPath());
  if (!socket.waitForConnected(kAnswerTimeoutMs)) return false;
  socket.write(Word(command));
  if (!socket.waitForBytesWritten(kAnswerTimeoutMs)) return false;
  // The running instance answers once it has taken the command.
  return socket.waitForReadyRead(kAnswerTimeoutMs) && socket.readAll().startsWith("ok");
}

std::unique_ptr<InstanceClaim> ListenForLaterStarts(Toolkit& gui, bool& anotherRunning) {
  anotherRunning = false;
  const QString path = InstanceSocketPath();
  auto claim = std::make_unique<InstanceClaim>();
  // The lock decides which of two starts is the instance; a crashed holder's lock is stale
  // (its process is gone) and is taken over.
  claim->lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
  claim->lock->setStaleLockTime(0);
  if (!claim->lock->tryLock(0)) {
    anotherRunning = claim->lock->error() == QLockFile::LockFailedError;
    return nullptr;
  }
  // Whatever socket is left belongs to a program that is gone.
  QLocalServer::removeServer(path);
  claim->server = std::make_unique<QLocalServer>();
  claim->server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!claim->server->listen(path)) return nullptr;
  QLocalServer* raw = claim->server.get();
  QObject::connect(raw, &QLocalServer::newConnection, raw, [raw, &gui] {
    while (QLocalSocket* client = raw->nextPendingConnection()) {
      QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      QObject::connect(client, &QLocalSocket::readyRead, client, [client, &gui] {
        if (!client->canReadLine()) return;
        const QByteArray word = client->readLine().trimmed();
        if (word == "toggle") gui.Post({HotKeyEvent, 0, 0});
        else if (word == "quit") {
          // As a termination signal does: an open alert (the welcome at first start, a
          // question) is closed as dismissed, or the quit would wait for a click.
          gui.Post({MenuEvent, TerminateRequestId, 0});
          gui.DismissModalDialogs();
        }
        client->write("ok\n");
        client->flush();
      });
    }
  });
  return claim;
}
