/*
 * Puts finished files under their final names, clears leftovers and checks who can write to the
 * user's data. A file from MakePartialFileBeside is filled by the caller, then needs SyncFile
 * before PutInPlace, which flushes the folder but not the file's contents. The flock taken at
 * creation is what RemoveAbandonedPartials goes by, so the descriptor has to stay open until the
 * file is in place; ReleasePartial comes last. The folder and ownership checks stand apart from
 * that path.
 */
#include "store/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/files.h"

namespace {

QString SystemError(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

// Best effort: the rename is already done when this runs, so a folder that cannot be opened or
// synced is not reported.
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

QString MakePartialFileBeside(const QString& path, QString* error, int* held) {
  const QFileInfo target(path);
  // The same folder keeps the later rename within one file system. mkstemp writes the unique
  // letters into this buffer, so for "/a/b.db" it ends up holding something like
  // "/a/.b.db.partial-k3Xw9Q".
  QByteArray name = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") +
                                      target.fileName() + QStringLiteral(".partial-XXXXXX"));
  // mkstemp creates the file exclusively with mode 0600.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    if (error) *error = SystemError(errno);
    return {};
  }
  // A whole-file lock of flock's kind, apart from SQLite's own record locks on the file.
  if (held && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    *held = fd;
  } else {
    if (held) *held = -1;
    ::close(fd);
  }
  return QFile::decodeName(name);
}

void ReleasePartial(int held) {
  if (held >= 0) ::close(held);
}

int RemoveAbandonedPartials(const QString& folder, const QStringList& prefixes) {
  if (folder.isEmpty()) return 0;  // never the working folder by default
  QStringList patterns;
  // The six question marks match mkstemp's six letters, so a "-journal" name is not listed itself.
  for (const QString& prefix : prefixes) patterns << u'.' + prefix + QStringLiteral("*.partial-??????");
  const QDir dir(folder);
  const QStringList names = dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System);
  int removed = 0;
  for (const QString& name : names) {
    const QByteArray path = QFile::encodeName(dir.filePath(name));
    // O_NOFOLLOW makes a symbolic link fail to open, and O_NONBLOCK keeps a FIFO with a matching
    // name from hanging the open.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info = {};
    // Only a file of this user that no process holds: one being written keeps its lock.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Each successful unlink adds one, so a partial file with a journal counts as two.
      removed += ::unlink(path.constData()) == 0;
      removed += ::unlink((path + "-journal").constData()) == 0;
    }
    ::close(fd);
  }
  return removed;
}

bool SyncFile(const QString& path) {
  // fsync works on the file, not the descriptor, so data written through another descriptor is
  // flushed too.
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
  // lstat looks at a link itself, so a dangling one still counts as occupying the name.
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
    // Kept first, as the unlink may overwrite errno.
    const int number = errno;
    ::unlink(from.constData());
    return Outcome::Failure(number == EEXIST ? QStringLiteral("output file already exists")
                                             : SystemError(number));
  }
  SyncFolderOf(path);
  return Outcome::Success();
}

bool MakeOwnerOnlyFolders(const QString& folder) {
  const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  QStringList missing;
  QString at = clean;
  // Climbs to the nearest existing folder, listing parents first: with only "/home/u" there,
  // "/home/u/a/b" gives "/home/u/a", then "/home/u/a/b".
  while (!at.isEmpty() && at != QLatin1String("/") && !QFileInfo::exists(at)) {
    missing.prepend(at);
    at = QFileInfo(at).path();
  }
  for (const QString& path : missing) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST) return false;
    ::chmod(name.constData(), S_IRWXU);  // the umask may have taken bits, never added any
  }
  // False also when a plain file already has the name, since the loops then had nothing to make.
  return QFileInfo(clean).isDir();
}

namespace {

QString UntrustedProblem(const QString& path, const QString& what) {
  struct stat info = {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
  if (info.st_uid != ::getuid())
    return QStringLiteral("%1 %2 belongs to another user (uid %3), so it is not used")
        .arg(what, path)
        .arg(info.st_uid);
  // Mode 0775 passes when the group is the process's own real group; 0777 is reported whatever the
  // group.
  const bool othersWrite = (info.st_mode & S_IWOTH) ||
                           ((info.st_mode & S_IWGRP) && info.st_gid != ::getgid());
  if (othersWrite)
    return QStringLiteral("%1 %2 can be written by other users, so it is not used (chmod go-w "
                          "makes it yours alone)")
        .arg(what, path);
  return {};
}

}  // namespace

QString UntrustedPlaceProblem(const QString& libraryPath) {
  const QFileInfo library(libraryPath);
  QString problem = UntrustedProblem(library.absolutePath(), QStringLiteral("the data folder"));
  if (problem.isEmpty()) problem = UntrustedProblem(libraryPath, QStringLiteral("the library"));
  return problem;
}
