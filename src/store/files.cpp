#include "store/files.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/files.h"

namespace {

QString SystemError(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

void SyncFolderOf(const QString& path) {
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool MakeOwnerOnly(const QString& path) {
  return ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) == 0;
}

QString MakePartialFileBeside(const QString& path, QString* error) {
  const QFileInfo target(path);
  QByteArray name = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") +
                                      target.fileName() + QStringLiteral(".partial-XXXXXX"));
  // mkstemp creates the file exclusively with mode 0600.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    if (error) *error = SystemError(errno);
    return {};
  }
  ::close(fd);
  return QFile::decodeName(name);
}

bool SyncFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

Outcome PutInPlace(const QString& partial, const QString& path) {
  const QByteArray from = QFile::encodeName(partial);
  const QByteArray to = QFile::encodeName(path);
  struct stat there = {};
  const bool occupied = ::lstat(to.constData(), &there) == 0;
  int rc;
  if (!occupied) {
    // Atomic and never replacing: a name that appeared since the look is not overwritten.
    rc = RenameWithoutReplacing(from.constData(), to.constData()) ? 0 : -1;
  } else if (S_ISLNK(there.st_mode)) {
    ::unlink(from.constData());
    return Outcome::Failure(QStringLiteral("a symbolic link is in the way at ") + path);
  } else if (S_ISREG(there.st_mode) && there.st_size == 0) {
    rc = ::rename(from.constData(), to.constData());
  } else {
    ::unlink(from.constData());
    return Outcome::Failure(QStringLiteral("output file already exists"));
  }
  if (rc != 0) {
    const int number = errno;
    ::unlink(from.constData());
    return Outcome::Failure(number == EEXIST ? QStringLiteral("output file already exists")
                                             : SystemError(number));
  }
  SyncFolderOf(path);
  return Outcome::Success();
}
