#include "store/shell_draft.h"

#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/identity.h"

namespace {

// The first line says which kind; the command follows as it is.
constexpr char kNewLine[] = "new\n";
constexpr char kExistingLine[] = "existing\n";

}  // namespace

QString ShellDraftPath(qint64 number) {
  return InstanceFolder() + QStringLiteral("/quorvil-%1.draft-%2").arg(::geteuid()).arg(number);
}

bool WriteShellDraft(qint64 number, const ShellDraft& draft, QString* error) {
  // Only into the folder the window checked at its start: this user's alone, no link.
  struct stat folder;
  if (::lstat(QFile::encodeName(InstanceFolder()).constData(), &folder) != 0 ||
      !S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid() || (folder.st_mode & 077) != 0) {
    if (error) *error = QStringLiteral("%1 is not a folder of this user's alone").arg(InstanceFolder());
    return false;
  }
  const QByteArray path = QFile::encodeName(ShellDraftPath(number));
  // One left by an earlier process of the same number goes; a link put there is removed,
  // never followed.
  ::unlink(path.constData());
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  const QByteArray bytes = QByteArray(draft.existing ? kExistingLine : kNewLine) + draft.command.toUtf8();
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
      ::close(fd);
      ::unlink(path.constData());
      return false;
    }
    done += wrote;
  }
  ::close(fd);
  return true;
}

std::optional<ShellDraft> TakeShellDraft(qint64 number) {
  const QByteArray path = QFile::encodeName(ShellDraftPath(number));
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info;
  QByteArray bytes;
  bool fits = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
              info.st_size <= kShellDraftLimit;
  if (fits) {
    QFile file;
    fits = file.open(fd, QIODevice::ReadOnly) && (bytes = file.read(kShellDraftLimit + 1)).size() <= kShellDraftLimit;
  }
  ::close(fd);
  // Taken once: the file goes whatever it held (a link or a folder is left alone).
  if (fits || (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode))) ::unlink(path.constData());
  if (!fits) return std::nullopt;
  ShellDraft draft;
  if (bytes.startsWith(kExistingLine)) draft.existing = true;
  else if (!bytes.startsWith(kNewLine)) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  draft.command = decoder(bytes.mid(qsizetype(std::strlen(draft.existing ? kExistingLine : kNewLine))));
  if (decoder.hasError() || draft.command.isEmpty()) return std::nullopt;
  return draft;
}

void RemoveShellDraft(qint64 number) {
  const QByteArray path = QFile::encodeName(ShellDraftPath(number));
  struct stat info;
  if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.constData());
}
