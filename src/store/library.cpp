#include "store/library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sqlite3.h>

#include "store/files.h"
#include "store/schema.h"

namespace {

// Another program holds the file: it has been waited for already.
bool IsLockedByAnother(int code) {
  return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

}  // namespace

Outcome OpenOrCreateLibrary(SnippetDatabase& db, const QString& path, bool* checkLeftToCaller) {
  const auto failed = [&db] {
    return Outcome::Failure(QStringLiteral("Failed to create database!\n") + LastErrorText(db),
                            db.lastErrorCode);
  };
  // A fresh account may have no data folder yet; without it the file cannot be created
  // and every snippet the user saves would be lost.
  const QString folder = QFileInfo(path).absolutePath();
  if (!QFileInfo::exists(folder)) QDir().mkpath(folder);

  bool opened = Open(db, path);
  const QFileInfo info(path);
  if (!info.exists() || info.isDir() || info.size() <= 0) {
    if (opened) Close(db);
    opened = false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      db.lastError = file.errorString();
      db.lastErrorCode = 0;
      return failed();
    }
    file.close();
  }
  // Snippets often hold host names, user names and tokens: the library, and the journals
  // SQLite makes beside it with the same mode, are the user's alone.
  constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  if (const QFileInfo file(path); file.isFile() && (file.permissions() & kOthers))
    MakeOwnerOnly(path);
  if (!opened && !Open(db, path)) return failed();
  // Every statement below is checked, and the first that fails ends the open: a library
  // another program holds locked is waited for once, not once a statement.
  if (checkLeftToCaller) *checkLeftToCaller = false;
  const std::optional<SchemaState> state = ReadSchemaState(db);
  if (!state && IsLockedByAnother(db.lastErrorCode)) return failed();
  const bool upToDate = state && IsUpToDate(*state);
  if (checkLeftToCaller && upToDate) {
    *checkLeftToCaller = true;
  } else if (const Outcome check = CheckLibrary(db); IsDamagedLibrary(check)) {
    // A damaged file is kept as it is for rescue: read, never written.
    Open(db, path, OpenMode::ReadOnly);
    return check;
  } else if (IsLockedByAnother(db.lastErrorCode)) {
    return failed();
  }

  // The library is often the user's only copy: every commit reaches the disk before it is
  // acknowledged, so a power cut never leaves a damaged file. EXTRA also syncs the folder
  // once the journal is removed: that removal is the commit, and a journal a power cut
  // brought back would roll an acknowledged save back at the next start. Set before the
  // migrations, so that a connection left open after one fails has them too; neither
  // waits for a lock once the schema has been read.
  if (!Execute(db, QStringLiteral("PRAGMA synchronous = EXTRA;")) ||
      !Execute(db, QStringLiteral("PRAGMA temp_store = MEMORY;"))) {
    return failed();
  }
  if (!upToDate) {
    const Outcome migrated = MigrateLibrary(db);
    // A file that cannot be written (a read-only copy) but has today's tables is read as
    // it is, unstamped, as it was before versions were kept.
    const bool onlyTheStamp = state && state->version >= LatestSchemaVersion();
    if (!migrated && !(onlyTheStamp && (migrated.code & 0xff) == SQLITE_READONLY))
      return Outcome::Failure(QStringLiteral("Failed to create database!\n") + migrated.error,
                              migrated.code);
  }
  return Outcome::Success();
}

Outcome CheckLibrary(SnippetDatabase& db) {
  Statement check = Query(db, QStringLiteral("PRAGMA quick_check(5);"));
  QStringList problems;
  while (check.NextRow()) {
    const QString line = check.ColumnText(0);
    if (line != QLatin1String("ok")) problems << line;
  }
  if (!problems.isEmpty()) return Outcome::Failure(problems.join(u'\n'), SQLITE_CORRUPT);
  // A file that is not a database at all fails as it always did, when its table is made
  // (the first migration).
  if ((db.lastErrorCode & 0xff) == SQLITE_CORRUPT)
    return Outcome::Failure(LastErrorText(db), SQLITE_CORRUPT);
  return Outcome::Success();
}

bool IsDamagedLibrary(const Outcome& outcome) {
  return !outcome.ok && (outcome.code & 0xff) == SQLITE_CORRUPT;
}

struct LibraryCheckAside::Shared {
  SnippetDatabase db;
  std::function<void()> whenDone;
  std::mutex lock;
  std::condition_variable answered;
  Outcome result;
  bool done = false;
  bool abandoned = false;
};

LibraryCheckAside::LibraryCheckAside(const QString& path, std::function<void()> whenDone)
    : shared_(std::make_shared<Shared>()) {
  shared_->whenDone = std::move(whenDone);
  if (!Open(shared_->db, path, OpenMode::ReadOnly)) {
    Close(shared_->db);
    shared_->done = true;
    if (shared_->whenDone) shared_->whenDone();
    return;
  }
  thread_ = std::thread([shared = shared_] {
    const Outcome check = CheckLibrary(shared->db);
    Close(shared->db);
    const std::lock_guard<std::mutex> hold(shared->lock);
    if (IsDamagedLibrary(check)) shared->result = check;
    shared->done = true;
    shared->answered.notify_all();
    if (!shared->abandoned && shared->whenDone) shared->whenDone();
  });
}

LibraryCheckAside::~LibraryCheckAside() {
  bool done = false;
  {
    const std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->abandoned = true;
    done = shared_->done;
  }
  if (!thread_.joinable()) return;
  if (done) thread_.join();
  else thread_.detach();
}

Outcome LibraryCheckAside::Result() {
  std::unique_lock<std::mutex> hold(shared_->lock);
  shared_->answered.wait(hold, [this] { return shared_->done; });
  return shared_->result;
}
void FollowLibraryFile(SnippetDatabase& db, const QString& path) {
  if (!db.connection) return;
  int moved = 0;
  if (sqlite3_file_control(db.connection, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK ||
      !moved) {
    return;
  }
  if (!QFileInfo::exists(path)) {
    // The old file is still readable through the open connection: copy it back first.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) QDir().mkpath(folder);
    if (!Execute(db, QStringLiteral("VACUUM INTO ?1;"), {path})) return;  // keep the old one
  }
  const int timeout = db.busyTimeoutMs;
  Close(db);
  db.busyTimeoutMs = timeout;
  OpenOrCreateLibrary(db, path);
}
