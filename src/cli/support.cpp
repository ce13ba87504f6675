/*
 * Turns command lines, SQLite failures and output errors into values and one-line messages that
 * the subcommands share. A subcommand parses its arguments first, then opens the library, which
 * checks the path before it touches the database and ends each failure with a printed reason and
 * false. The lock wait is read from the environment once per opening and kept in the connection,
 * so the message about a locked library names the wait in force. Callers therefore only return an
 * exit status after a failed call, and close the library themselves after a successful one.
 */
#include "cli/support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "store/files.h"
#include "store/library.h"

// Replaces "\r\n" before the single characters, otherwise such a break would leave two separators.
// The line goes out in one fwrite with its length.
void PrintError(const QString& subcommand, const QString& message) {
  QString line = subcommand.isEmpty() ? QStringLiteral("quorvil: ")
                                      : QStringLiteral("quorvil %1: ").arg(subcommand);
  // One line, whatever the message held: SQLite's and the store's texts may break lines.
  line += QString(message).replace(QStringLiteral("\r\n"), QStringLiteral(": "))
              .replace(u'\n', QStringLiteral(": "))
              .replace(u'\r', QStringLiteral(": "))
              .trimmed();
  // A message that ended in a line break now ends in a colon: "disk I/O error\n" became "disk I/O
  // error:" after trimming, and loses the colon here.
  if (line.endsWith(u':')) line.chop(1);
  line += u'\n';
  const QByteArray bytes = line.toUtf8();
  std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
}

// Goes through the arguments once, left to right. An option given twice keeps its last value, so a
// caller that needs every occurrence cannot get them from here.
std::optional<Arguments> ParseArguments(const QString& subcommand, const QStringList& arguments,
                                        std::initializer_list<KnownOption> options,
                                        int maxPositional) {
  Arguments parsed;
  bool optionsEnded = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // A lone "-" counts as an ordinary argument. After "--", so does anything that starts with a
    // dash.
    if (optionsEnded || argument == u'-' || !argument.startsWith(u'-')) {
      if (parsed.positional.size() >= maxPositional) {
        PrintError(subcommand, QStringLiteral("unexpected argument '%1'").arg(argument));
        return std::nullopt;
      }
      parsed.positional << argument;
      continue;
    }
    if (argument == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    // Only the long form is split, at the first "=": "--notes=a=b" gives the name "--notes" and
    // the value "a=b". "-0=x" stays whole and is refused as unknown.
    const qsizetype equals = argument.startsWith(QLatin1String("--")) ? argument.indexOf(u'=') : -1;
    const QString name = equals < 0 ? argument : argument.left(equals);
    const KnownOption* known = nullptr;
    for (const KnownOption& option : options)
      if (option.name == name) known = &option;
    if (!known) {
      PrintError(subcommand, QStringLiteral("unknown option '%1'").arg(name));
      return std::nullopt;
    }
    if (!known->takesValue) {
      if (equals >= 0) {
        PrintError(subcommand, QStringLiteral("%1 takes no value").arg(name));
        return std::nullopt;
      }
      // The entry itself marks the flag as given. Its value is empty, so callers must ask has(),
      // not value().
      parsed.values[name] = QString();
    } else if (equals >= 0) {
      parsed.values[name] = argument.mid(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // Takes the next argument whatever it looks like, so "--csv -" works and "--notes --pin"
      // stores "--pin" as the notes. The increment keeps the loop from reading it again.
      parsed.values[name] = arguments[++i];
    } else {
      PrintError(subcommand, QStringLiteral("%1 needs a value").arg(name));
      return std::nullopt;
    }
  }
  return parsed;
}

// Only "y" or "yes", in either case and with blanks around it, is a yes. An empty line, end of
// input or a failed read is a no.
bool ConfirmedOnTerminal(const QString& question) {
  QFile tty(QStringLiteral("/dev/tty"));
  if (!tty.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) return false;
  tty.write((question + QStringLiteral(" [y/N] ")).toUtf8());
  const QByteArray answer = tty.readLine(64).trimmed().toLower();
  return answer == "y" || answer == "yes";
}

QString LibraryFilePath() { return LibraryPath(DataFolder()); }

// Zero is a valid setting and means no waiting. A text that is no number, or a negative one, falls
// back to the default.
int BusyTimeoutMs() {
  bool valid = false;
  const int timeout = qEnvironmentVariableIntValue("QUORVIL_BUSY_TIMEOUT_MS", &valid);
  return valid && timeout >= 0 ? timeout : kBusyTimeoutMs;
}

namespace {

// The folder SQLite's own file layer puts its temporary files in: the first of these that
// is a folder it may write.
QString SqliteTemporaryFolder() {
  // The order matters: it follows SQLite's own search, so the folder named in the message is the
  // one SQLite would use. An unset variable gives an empty entry, which the loop skips.
  const QStringList candidates = {qEnvironmentVariable("SQLITE_TMPDIR"), qEnvironmentVariable("TMPDIR"),
                                  QStringLiteral("/var/tmp"), QStringLiteral("/usr/tmp"),
                                  QStringLiteral("/tmp"), QStringLiteral(".")};
  for (const QString& folder : candidates) {
    if (folder.isEmpty()) continue;
    const QByteArray name = QFile::encodeName(folder);
    struct stat info = {};
    // Creating a file in a folder takes both write and search permission.
    if (::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        ::access(name.constData(), W_OK | X_OK) == 0)
      return folder;
  }
  return {};
}

// Whether the file system of `folder` has room for a sort: a megabyte or more.
bool HasRoom(const QString& folder) {
  struct statvfs space = {};
  // When the space cannot be found out, the temporary folder is not blamed and the message names
  // the library's disk.
  if (::statvfs(QFile::encodeName(folder).constData(), &space) != 0) return true;
  // Counts the blocks open to ordinary users, widened to 64 bits before multiplying. With blocks
  // of 4096 bytes, 256 free ones are exactly enough and 255 are not.
  return qint64(space.f_bavail) * qint64(space.f_frsize) >= 1024 * 1024;
}

}  // namespace

QString DatabaseProblem(int code, const QString& reason, const QString& path, int waitedMs) {
  // Extended codes keep the primary code in their low byte: 517 (SQLITE_BUSY_SNAPSHOT) becomes 5,
  // SQLITE_BUSY.
  const int primary = code & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    return QStringLiteral("the library %1 is locked by another program (waited %2 s)")
        .arg(path)
        .arg(waitedMs / 1000.0);
  }
  if (primary == SQLITE_FULL) {
    // Reading a large list sorts it in SQLite's temporary folder, not in the library: say
    // which of the two ran out of room.
    const QString temporary = SqliteTemporaryFolder();
    if (!temporary.isEmpty() && !HasRoom(temporary))
      return QStringLiteral("the temporary folder %1 is full (SQLite sorts a large list there); "
                            "free space there or set TMPDIR to a folder with room")
          .arg(temporary);
    return QStringLiteral("the disk holding the library %1 is full").arg(path);
  }
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
    return QStringLiteral("the library %1 is damaged (%2); quorvil export --csv FILE saves "
                          "what can be read, quorvil restore FILE puts a backup in its place")
        .arg(path, reason);
  }
  return QStringLiteral("cannot use the library %1: %2")
      .arg(path, reason.isEmpty() ? QStringLiteral("unknown error") : reason);
}

bool OpenLibraryFor(SnippetDatabase& db, LibraryUse use, const QString& subcommand,
                    bool* damaged) {
  return OpenLibraryAt(db, LibraryFilePath(), use, subcommand, damaged);
}

// On success the connection stays open and the caller closes it. The path checks come first and
// return directly, as nothing is open yet; later failures go through failed().
bool OpenLibraryAt(SnippetDatabase& db, const QString& path, LibraryUse use,
                   const QString& subcommand, bool* damaged) {
  if (damaged) *damaged = false;
  db.busyTimeoutMs = BusyTimeoutMs();
  // The message is built before Close, and the callers' error text is fetched as an argument, so
  // both come from the live connection. Returning false lets it end a return statement or an ||
  // chain.
  const auto failed = [&](int code, const QString& reason) {
    PrintError(subcommand, DatabaseProblem(code, reason, path, db.busyTimeoutMs));
    Close(db);
    return false;
  };
  // The window's start-up keeps temporary tables in memory; for one pass over a large
  // library (list, pick) SQLite's usual sorter is much faster. It is this connection's
  // setting only.
  const auto sortOnDisk = [&] {
    return Execute(db, QStringLiteral("PRAGMA temp_store = DEFAULT;")) ||
           failed(db.lastErrorCode, LastErrorText(db));
  };

  const QFileInfo info(path);
  if (const QString problem = UntrustedPlaceProblem(path); !problem.isEmpty()) {
    PrintError(subcommand, problem);
    return false;
  }
  if (info.isDir()) {
    PrintError(subcommand, QStringLiteral("the library %1 is a folder, not a file").arg(path));
    return false;
  }
  // Write passes on, since OpenOrCreateLibrary can make the file. Both reading uses stop here, so
  // they never create one.
  if (use != LibraryUse::Write && !info.exists()) {
    PrintError(subcommand, QStringLiteral("there is no library at %1 yet (add a snippet first "
                                          "with 'quorvil add' or in the window)")
                               .arg(path));
    return false;
  }
  if (use == LibraryUse::ReadCheckingLater) {
    if (!Open(db, path)) return failed(db.lastErrorCode, LastErrorText(db));
    return sortOnDisk();
  }
  // Serves Read and Write alike; a Read that gets this far has found an existing file.
  const Outcome outcome = OpenOrCreateLibrary(db, path);
  // Without the caller's flag, or when no connection is left open, a damaged library falls through
  // to the ordinary failure below.
  if (damaged && IsDamagedLibrary(outcome) && IsOpen(db)) {
    *damaged = true;  // opened read-only, for what can still be read
    return true;
  }
  if (!outcome) {
    // The outcome holds the first failure; later statements may have replaced the
    // connection's own last error.
    QString reason = outcome.error;
    // DatabaseProblem adds its own lead-in, so this one would only stand in the way of the reason.
    reason.remove(QStringLiteral("Failed to create database!\n"));
    return failed(outcome.code, reason);
  }
  return sortOnDisk();
}

// Judges by the connection's last error, so ask before running another statement on it.
bool MayBeOlderLibrary(const SnippetDatabase& db) {
  const int primary = db.lastErrorCode & 0xff;
  return primary != SQLITE_BUSY && primary != SQLITE_LOCKED && primary != SQLITE_CORRUPT &&
         primary != SQLITE_NOTADB;
}

// Loops because write() may take only part: if 4096 of 10000 bytes go out, the next round starts
// at the remaining 5904. A size of zero succeeds without a call.
bool WriteOut(const char* data, qsizetype size) {
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, std::size_t(size));
    // A signal came before any byte was written, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      // The reader has gone (`| head -1`): nothing more is wanted, and that is no error.
      // The status is the one a default SIGPIPE would have given.
      if (errno == EPIPE) std::_Exit(128 + 13);
      PrintError(QString(), QStringLiteral("cannot write the output: %1")
                                .arg(QString::fromLocal8Bit(std::strerror(errno))));
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// Passes the length along, so NUL bytes inside the output are written too.
bool WriteOut(const QByteArray& bytes) { return WriteOut(bytes.constData(), bytes.size()); }
