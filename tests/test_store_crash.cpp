// A save killed at any of its file writes, or cut off by a power loss, never damages the
// library and never loses a snippet whose save was acknowledged. The real storage core runs
// on a thin SQLite file layer of this test's own, put in front of the program's: it counts
// the writes and kills the process at a chosen one, or records every write and sync so the
// states a power loss can leave on the disk can be built and opened again.
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "store/backup.h"
#include "store/database.h"
#include "store/library.h"
#include "store/snippets.h"
#include "store_library.h"

namespace {

// ---- the file layer -----------------------------------------------------------------------

// One change to the library's files, as a power loss sees it.
struct FileChange {
  enum Kind { Create, Write, Truncate, Sync, Delete } kind = Write;
  int file = 0;               // 0 the library, 1 its journal
  qint64 offset = 0;          // Write: where; Truncate: the new size
  QByteArray bytes;           // Write
  bool folderSynced = false;  // Sync, Delete: the folder's entries reached the disk too
};

FileChange Change(FileChange::Kind kind, int file = 0) {
  FileChange change;
  change.kind = kind;
  change.file = file;
  return change;
}

enum class Watch { Pass, Kill, Record };

struct Watcher {
  Watch mode = Watch::Pass;
  int killAt = 0;  // Kill: the write that never happens
  int writes = 0;  // writes, truncates, syncs and deletes so far
  std::vector<FileChange> changes;
} watcher;

struct WatchedFile {
  sqlite3_file base;
  int role;                // 0 the library, 1 its journal, -1 anything else
  bool folderSyncPending;  // a journal just made: its first sync also syncs the folder
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_vfs watchedVfs;
sqlite3_io_methods watchedMethods;

sqlite3_vfs* Below() { return static_cast<sqlite3_vfs*>(watchedVfs.pAppData); }
sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<WatchedFile*>(file)->real(); }

// Every write to the library's files passes here first; a kill here is a kill -9 just
// before the write.
void Arrive(int role, FileChange change) {
  if (role < 0) return;
  ++watcher.writes;
  if (watcher.mode == Watch::Kill && watcher.writes == watcher.killAt) ::raise(SIGKILL);
  if (watcher.mode == Watch::Record) {
    change.file = role;
    watcher.changes.push_back(std::move(change));
  }
}

int WatchedClose(sqlite3_file* file) { return Real(file)->pMethods->xClose(Real(file)); }
int WatchedRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  return Real(file)->pMethods->xRead(Real(file), out, amount, offset);
}
int WatchedWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  FileChange change = Change(FileChange::Write);
  change.offset = offset;
  if (watcher.mode == Watch::Record)
    change.bytes = QByteArray(static_cast<const char*>(data), amount);
  Arrive(reinterpret_cast<WatchedFile*>(file)->role, std::move(change));
  return Real(file)->pMethods->xWrite(Real(file), data, amount, offset);
}
int WatchedTruncate(sqlite3_file* file, sqlite3_int64 size) {
  FileChange change = Change(FileChange::Truncate);
  change.offset = size;
  Arrive(reinterpret_cast<WatchedFile*>(file)->role, change);
  return Real(file)->pMethods->xTruncate(Real(file), size);
}
int WatchedSync(sqlite3_file* file, int flags) {
  auto* watched = reinterpret_cast<WatchedFile*>(file);
  FileChange change = Change(FileChange::Sync);
  change.folderSynced = watched->folderSyncPending;
  Arrive(watched->role, change);
  const int rc = Real(file)->pMethods->xSync(Real(file), flags);
  if (rc == SQLITE_OK) watched->folderSyncPending = false;
  return rc;
}
int WatchedFileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Real(file)->pMethods->xFileSize(Real(file), size);
}
int WatchedLock(sqlite3_file* file, int level) {
  return Real(file)->pMethods->xLock(Real(file), level);
}
int WatchedUnlock(sqlite3_file* file, int level) {
  return Real(file)->pMethods->xUnlock(Real(file), level);
}
int WatchedCheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int WatchedFileControl(sqlite3_file* file, int op, void* arg) {
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int WatchedSectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int WatchedDeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
int WatchedShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
  return Real(file)->pMethods->xShmMap(Real(file), page, size, extend, out);
}
int WatchedShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void WatchedShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }
int WatchedShmUnmap(sqlite3_file* file, int remove) {
  return Real(file)->pMethods->xShmUnmap(Real(file), remove);
}
int WatchedFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}
int WatchedUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

int WatchedOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* watched = reinterpret_cast<WatchedFile*>(file);
  watched->role = (flags & SQLITE_OPEN_MAIN_DB) ? 0 : (flags & SQLITE_OPEN_MAIN_JOURNAL) ? 1 : -1;
  // SQLite's unix layer syncs the folder at the first sync of a journal it created.
  watched->folderSyncPending = watched->role == 1 && (flags & SQLITE_OPEN_CREATE);
  const int rc = Below()->xOpen(Below(), name, watched->real(), flags, outFlags);
  if (rc != SQLITE_OK || !watched->real()->pMethods) {
    file->pMethods = nullptr;
    return rc;
  }
  file->pMethods = &watchedMethods;
  if (watched->role == 1 && (flags & SQLITE_OPEN_CREATE) && watcher.mode == Watch::Record)
    watcher.changes.push_back(Change(FileChange::Create, 1));
  return rc;
}

int WatchedDelete(sqlite3_vfs*, const char* name, int syncFolder) {
  FileChange change = Change(FileChange::Delete);
  change.folderSynced = syncFolder != 0;
  Arrive(QByteArray(name).endsWith("-journal") ? 1 : -1, change);
  return Below()->xDelete(Below(), name, syncFolder);
}

// Puts the layer in front of whatever file layer is the default now (the program's own).
void InstallWatchedFiles() {
  sqlite3_vfs* below = sqlite3_vfs_find(nullptr);
  watchedVfs = *below;
  watchedVfs.pNext = nullptr;
  watchedVfs.zName = "quorvil-test-watched";
  watchedVfs.pAppData = below;
  watchedVfs.szOsFile = int(sizeof(WatchedFile)) + below->szOsFile;
  watchedVfs.xOpen = WatchedOpen;
  watchedVfs.xDelete = WatchedDelete;
  watchedMethods = {3,
                    WatchedClose,
                    WatchedRead,
                    WatchedWrite,
                    WatchedTruncate,
                    WatchedSync,
                    WatchedFileSize,
                    WatchedLock,
                    WatchedUnlock,
                    WatchedCheckReservedLock,
                    WatchedFileControl,
                    WatchedSectorSize,
                    WatchedDeviceCharacteristics,
                    WatchedShmMap,
                    WatchedShmLock,
                    WatchedShmBarrier,
                    WatchedShmUnmap,
                    WatchedFetch,
                    WatchedUnfetch};
  sqlite3_vfs_register(&watchedVfs, 1);
}

// The files live in memory where it can: neither a kill nor the model needs the disk, and
// each of the many saves and rollbacks then syncs in no time.
QString ScratchTemplate() {
  const QFileInfo memory("/dev/shm");
  return memory.isDir() && memory.isWritable() ? QStringLiteral("/dev/shm/quorvil-crash-XXXXXX")
                                               : QDir::tempPath() + "/quorvil-crash-XXXXXX";
}

// ---- the library and its saves ------------------------------------------------------------

Snippet Make(const QString& command, const QString& notes = QString()) {
  Snippet s;
  s.command = command;
  s.description = "about " + command;
  s.category = "Other";
  s.notes = notes.isEmpty() ? "notes of " + command : notes;
  return s;
}

constexpr int kSeeded = 40;
Snippet Seed(int i) {
  return Make(QStringLiteral("ssh deploy@host-%1 -p 22%1").arg(i),
              QString("line of notes %1 ").arg(i).repeated(12));
}

// The saves the killed copy makes, in order: two new snippets, then an edit of the first
// that changes its command and notes.
struct Save {
  QString key;  // empty: a new snippet
  Snippet snippet;
};
const std::vector<Save>& Saves() {
  static const std::vector<Save> saves = {
      {{}, Make("rsync -a ~/src/ backup:/src", QString("kept whole ").repeated(60))},
      {{}, Make("journalctl -u quorvil --since today")},
      {"rsync -a ~/src/ backup:/src", Make("rsync -a --delete ~/src/ backup:/src", "edited notes")},
  };
  return saves;
}

using Rows = QStringList;  // each snippet's fields joined, sorted

Rows RowsOf(const std::vector<Snippet>& snippets) {
  Rows rows;
  for (const Snippet& s : snippets)
    rows << QStringList{s.command, s.description, s.category, s.notes, QString::number(s.favorite)}
                .join(u'\x1f');
  rows.sort();
  return rows;
}

// What the library holds when the first `saves` saves are in.
Rows Expected(bool seeded, int saves) {
  std::vector<Snippet> snippets;
  if (seeded)
    for (int i = 0; i < kSeeded; ++i) snippets.push_back(Seed(i));
  for (int i = 0; i < saves; ++i) {
    const Save& save = Saves()[i];
    if (save.key.isEmpty()) {
      snippets.push_back(save.snippet);
    } else {
      for (Snippet& s : snippets)
        if (s.command == save.key) s = save.snippet;
    }
  }
  return RowsOf(snippets);
}

Rows Stored(SnippetDatabase& db) {
  Rows rows;
  Statement row = Query(db, "SELECT command, description, category, notes, favorite FROM commands");
  while (row.NextRow()) {
    rows << QStringList{row.ColumnText(0), row.ColumnText(1), row.ColumnText(2), row.ColumnText(3),
                        QString::number(row.ColumnInteger(4))}
                .join(u'\x1f');
  }
  rows.sort();
  return rows;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens the library as the program starts (a hot journal is rolled back here) and says what
// is wrong with it: nothing when it is intact and holds one of the `allowed` contents.
// `damaged` tells whether the file itself failed (rather than what it holds).
QString Problem(const QString& path, const std::vector<Rows>& allowed, bool* damaged = nullptr) {
  SnippetDatabase db;
  db.busyTimeoutMs = 250;
  const Outcome opened = OpenOrCreateLibrary(db, path);
  QString problem;
  if (damaged) *damaged = true;
  if (!opened) {
    problem = "open: " + opened.error;
  } else if (Statement check = Query(db, "PRAGMA integrity_check");
             !check || !check.NextRow() || check.ColumnText(0) != "ok") {
    problem = "integrity_check: " + (check ? check.ColumnText(0) : LastErrorText(db));
  } else if (const Rows rows = Stored(db);
             std::find(allowed.begin(), allowed.end(), rows) == allowed.end()) {
    problem = QString("%1 snippets, none of the expected contents").arg(rows.size());
    if (damaged) *damaged = false;
  } else if (const QByteArray journal = ReadAll(path + "-journal");
             !journal.isEmpty() && journal[0]) {
    // SQLite writes a journal's first bytes only once its contents are synced; it leaves one
    // without them as it is, since such a journal was never needed. One with them must have
    // been rolled back.
    problem = "a journal that needed rolling back is still there after the open";
  }
  Close(db);
  return problem;
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    qFatal("cannot write %s", qPrintable(path));
  file.write(bytes);
}

// Lays the files of a library down as given: absent ones are removed.
void Lay(const QString& path, const std::optional<QByteArray>& library,
         const std::optional<QByteArray>& journal) {
  QFile::remove(path);
  QFile::remove(path + "-journal");
  if (library) WriteAll(path, *library);
  if (journal) WriteAll(path + "-journal", *journal);
}

std::optional<QByteArray> Bytes(const QString& path) {
  if (!QFile::exists(path)) return std::nullopt;
  return ReadAll(path);
}

// The killed copy: a fork of this process (quicker to start than a new program, and nothing
// of the test's own runs in it) that opens the library as a start does, makes the first
// `saves` saves and acknowledges each on `out` once it returned. It never returns.
[[noreturn]] void RunCopyBody(int out, const QString& path, int killAt, int saves) {
  const auto say = [out](const QByteArray& line) {
    if (::write(out, line.constData(), size_t(line.size())) != line.size()) ::_exit(4);
  };
  watcher.mode = Watch::Kill;
  watcher.killAt = killAt;
  watcher.writes = 0;
  SnippetDatabase db;
  if (!OpenOrCreateLibrary(db, path)) ::_exit(2);
  for (int done = 0; done < saves;) {
    const Save& save = Saves()[std::size_t(done)];
    bool matched = true;
    const Outcome saved = save.key.isEmpty() ? InsertSnippet(db, save.snippet)
                                             : UpdateSnippet(db, save.key, save.snippet, &matched);
    if (!saved || !matched) ::_exit(3);
    say("acknowledged " + QByteArray::number(++done) + '\n');
  }
  Close(db);
  say("writes " + QByteArray::number(watcher.writes) + '\n');
  ::_exit(0);
}

struct CopyRun {
  bool killed = false;  // by SIGKILL
  int exitCode = -1;
  int acknowledged = 0;
  int writes = -1;  // counted when it ran to the end
};

CopyRun RunCopy(const QString& path, int killAt, int saves) {
  int pipe[2];
  if (::pipe(pipe) != 0) qFatal("pipe failed");
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) qFatal("fork failed");
  if (pid == 0) {
    ::close(pipe[0]);
    RunCopyBody(pipe[1], path, killAt, saves);
  }
  ::close(pipe[1]);
  QByteArray said;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    said.append(buffer, n);
  }
  ::close(pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  CopyRun run;
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (const QByteArray& line : said.split('\n')) {
    if (line.startsWith("acknowledged ")) run.acknowledged = line.mid(13).toInt();
    if (line.startsWith("writes ")) run.writes = line.mid(7).toInt();
  }
  return run;
}

// ---- the power-loss model -----------------------------------------------------------------

constexpr int kSector = 512;

struct DiskFiles {
  std::optional<QByteArray> library, journal;
  std::optional<QByteArray>& operator[](int file) { return file == 0 ? library : journal; }
};

void Apply(DiskFiles& files, const FileChange& change) {
  std::optional<QByteArray>& file = files[change.file];
  switch (change.kind) {
    case FileChange::Create:
      if (!file) file = QByteArray();
      break;
    case FileChange::Write:
      // Data written to a file whose name never reached the disk is not found again.
      if (!file) break;
      if (file->size() < change.offset + change.bytes.size())
        file->resize(change.offset + change.bytes.size(), '\0');
      file->replace(change.offset, change.bytes.size(), change.bytes);
      break;
    case FileChange::Truncate:
      if (file) file->resize(change.offset, '\0');
      break;
    case FileChange::Sync:
      break;
    case FileChange::Delete:
      file.reset();
      break;
  }
}

// A write cut to the given sectors (counted from the write's first sector boundary).
FileChange Torn(const FileChange& write, qint64 from, qint64 to) {
  FileChange part = write;
  part.offset = write.offset + from;
  part.bytes = write.bytes.mid(from, to - from);
  return part;
}

// Where a write's sectors begin, relative to the write: 0 and every 512-byte boundary in it.
std::vector<qint64> SectorStarts(const FileChange& write) {
  std::vector<qint64> starts{0};
  for (qint64 at = (write.offset / kSector + 1) * kSector; at < write.offset + write.bytes.size();
       at += kSector)
    starts.push_back(at - write.offset);
  return starts;
}

struct PowerLossState {
  std::vector<FileChange> applied;  // in order
  bool afterAcknowledgement = false;
  QString description;
};

// The states a power loss can leave: it strikes before each sync (or after the last write,
// once the save was acknowledged). What a sync made durable is there; of the changes since,
// any subset (prefixes, single drops and a sample when there are too many), and writes torn at
// sector boundaries. A file's sync makes its own data durable; a new or removed name is durable
// once the folder was synced.
std::vector<PowerLossState> PowerLossStates(const std::vector<FileChange>& changes) {
  std::vector<PowerLossState> states;
  const auto isBarrier = [](const FileChange& c) {
    return c.kind == FileChange::Sync || (c.kind == FileChange::Delete && c.folderSynced);
  };
  std::vector<std::size_t> strikes;
  for (std::size_t i = 0; i < changes.size(); ++i)
    if (isBarrier(changes[i])) strikes.push_back(i);
  strikes.push_back(changes.size());

  for (const std::size_t strike : strikes) {
    std::vector<bool> durable(strike, false);
    std::vector<std::size_t> pending;
    for (std::size_t j = 0; j < strike; ++j) {
      const FileChange& c = changes[j];
      if (c.kind == FileChange::Sync) continue;
      const bool nameChange = c.kind == FileChange::Create || c.kind == FileChange::Delete;
      if (c.kind == FileChange::Delete && c.folderSynced) durable[j] = true;
      for (std::size_t s = j + 1; s < strike && !durable[j]; ++s) {
        const FileChange& later = changes[s];
        durable[j] = nameChange
                         ? (later.kind == FileChange::Sync || later.kind == FileChange::Delete) &&
                               later.folderSynced
                         : later.kind == FileChange::Sync && later.file == c.file;
      }
      if (!durable[j]) pending.push_back(j);
    }
    const bool acknowledged = strike == changes.size();
    const QString where =
        acknowledged ? QString("after the save") : QString("before change %1").arg(strike);
    // Builds one state from the pending changes chosen, the write at `torn` cut to `part`.
    const auto state = [&](const std::vector<bool>& chosen, const QString& what,
                           std::optional<std::size_t> torn = {}, FileChange part = {}) {
      PowerLossState s;
      s.afterAcknowledgement = acknowledged;
      s.description = where + ", " + what;
      std::size_t p = 0;
      for (std::size_t j = 0; j < strike; ++j) {
        if (changes[j].kind == FileChange::Sync) continue;
        if (durable[j]) {
          s.applied.push_back(changes[j]);
          continue;
        }
        if (torn && j == *torn)
          s.applied.push_back(part);
        else if (chosen[p])
          s.applied.push_back(changes[j]);
        ++p;
      }
      states.push_back(std::move(s));
    };
    const std::size_t n = pending.size();
    if (n <= 8) {
      for (std::size_t mask = 0; mask < (std::size_t(1) << n); ++mask) {
        std::vector<bool> chosen(n);
        for (std::size_t b = 0; b < n; ++b) chosen[b] = mask & (std::size_t(1) << b);
        state(chosen, QString("pending subset %1 of %2").arg(mask).arg(n));
      }
    } else {
      for (std::size_t m = 0; m <= n; ++m) {
        std::vector<bool> chosen(n, false);
        std::fill(chosen.begin(), chosen.begin() + m, true);
        state(chosen, QString("first %1 of %2 pending").arg(m).arg(n));
      }
      for (std::size_t d = 0; d < n; ++d) {
        std::vector<bool> chosen(n, true);
        chosen[d] = false;
        state(chosen, QString("pending %1 of %2 dropped").arg(d).arg(n));
      }
      // And a fixed sample of the other subsets, the same every run.
      QRandomGenerator random(strike);
      for (int sample = 0; sample < 100; ++sample) {
        std::vector<bool> chosen(n);
        for (std::size_t b = 0; b < n; ++b) chosen[b] = random.bounded(2) == 1;
        state(chosen, QString("pending sample %1 of %2").arg(sample).arg(n));
      }
    }
    // Torn writes: the changes before it in, the write partly, nothing after it.
    for (std::size_t t = 0; t < n; ++t) {
      const FileChange& write = changes[pending[t]];
      if (write.kind != FileChange::Write) continue;
      const std::vector<qint64> starts = SectorStarts(write);
      if (starts.size() < 2) continue;
      std::vector<bool> chosen(n, false);
      std::fill(chosen.begin(), chosen.begin() + t, true);
      for (std::size_t k = 1; k < starts.size(); ++k) {
        state(chosen, QString("pending write %1 torn after sector %2").arg(t).arg(k), pending[t],
              Torn(write, 0, starts[k]));
        // Only the sector at k reached the disk.
        const qint64 end = k + 1 < starts.size() ? starts[k + 1] : write.bytes.size();
        state(chosen, QString("pending write %1, only sector %2").arg(t).arg(k), pending[t],
              Torn(write, starts[k], end));
      }
    }
  }
  return states;
}

struct ModelResult {
  int states = 0;
  int syncPoints = 0;  // syncs of a file, and removals followed by a sync of the folder
  int failing = 0;
  int damaged = 0;  // of the failing: unreadable or failing integrity_check
  QStringList firstFailures;
};

constexpr int kModelSeeded = 12;

// Records one save into a small library at the given synchronous setting, then opens every
// state a power loss can leave.
ModelResult RunPowerLossModel(const QString& synchronous) {
  ModelResult result;
  QTemporaryDir folder(ScratchTemplate());
  TempLibrary library(folder.filePath(".quorvil.db"));
  for (int i = 0; i < kModelSeeded; ++i) InsertSnippet(library.db, Seed(i));
  if (!synchronous.isEmpty()) Execute(library.db, "PRAGMA synchronous = " + synchronous);
  const DiskFiles before{Bytes(library.path), Bytes(library.path + "-journal")};
  const Snippet added = Saves()[0].snippet;

  watcher.changes.clear();
  watcher.mode = Watch::Record;
  const bool saved = bool(InsertSnippet(library.db, added));
  watcher.mode = Watch::Pass;
  Close(library.db);
  if (!saved) {
    result.firstFailures << "the save itself failed";
    ++result.failing;
    return result;
  }
  std::vector<FileChange> changes = std::move(watcher.changes);
  watcher.changes.clear();
  result.syncPoints = int(std::count_if(changes.begin(), changes.end(), [](const FileChange& c) {
    return c.kind == FileChange::Sync || (c.kind == FileChange::Delete && c.folderSynced);
  }));

  std::vector<Snippet> seeds;
  for (int i = 0; i < kModelSeeded; ++i) seeds.push_back(Seed(i));
  const Rows without = RowsOf(seeds);
  seeds.push_back(added);
  const Rows with = RowsOf(seeds);

  QTemporaryDir scratch(ScratchTemplate());
  const QString path = scratch.filePath(".quorvil.db");
  for (const PowerLossState& state : PowerLossStates(changes)) {
    DiskFiles files = before;
    for (const FileChange& change : state.applied) Apply(files, change);
    Lay(path, files.library, files.journal);
    bool damaged = false;
    const QString problem = Problem(
        path,
        state.afterAcknowledgement ? std::vector<Rows>{with} : std::vector<Rows>{without, with},
        &damaged);
    ++result.states;
    if (!problem.isEmpty()) {
      ++result.failing;
      if (damaged) ++result.damaged;
      if (result.firstFailures.size() < 5)
        result.firstFailures << state.description + ": " + problem;
    }
  }
  return result;
}

}  // namespace

class StoreCrashTest : public QObject {
  Q_OBJECT
 private slots:
  void killedAtEveryWrite_data();
  void killedAtEveryWrite();
  void restoreOverAJournalLeftByACrash_data();
  void restoreOverAJournalLeftByACrash();
  void powerLossAtEverySync_data();
  void powerLossAtEverySync();
};

void StoreCrashTest::killedAtEveryWrite_data() {
  QTest::addColumn<bool>("seeded");
  QTest::addColumn<int>("saves");
  QTest::newRow("a library of 40 snippets, three saves") << true << int(Saves().size());
  QTest::newRow("a library made by the first start, one save") << false << 1;
}

// A copy of this program opens the library and makes its saves; it is killed (SIGKILL)
// just before its first file write, then its second, and so on through every write. Each
// time the next start must find the library intact, with every acknowledged save in it and
// the save in flight either wholly there or wholly absent; a journal left behind is rolled
// back by that start. A start killed while it rolls a journal back is tried the same way.
void StoreCrashTest::killedAtEveryWrite() {
  QFETCH(bool, seeded);
  QFETCH(int, saves);
  QTemporaryDir folder(ScratchTemplate());
  const QString path = folder.filePath("data/.quorvil.db");
  std::optional<QByteArray> pristine;
  if (seeded) {
    TempLibrary seed(path);
    for (int i = 0; i < kSeeded; ++i) QVERIFY(InsertSnippet(seed.db, Seed(i)));
    Close(seed.db);
    pristine = ReadAll(path);
  }
  QDir().mkpath(QFileInfo(path).absolutePath());

  Lay(path, pristine, std::nullopt);
  const CopyRun whole = RunCopy(path, 0, saves);
  QVERIFY(!whole.killed);
  QCOMPARE(whole.exitCode, 0);
  QCOMPARE(whole.acknowledged, saves);
  QVERIFY(whole.writes > 0);

  int journalsLeft = 0;
  int lastWithJournal = 0, acknowledgedThen = 0;
  for (int k = 1; k <= whole.writes; ++k) {
    Lay(path, pristine, std::nullopt);
    const CopyRun run = RunCopy(path, k, saves);
    QVERIFY2(run.killed,
             qPrintable(QString("write %1 of %2 was not reached").arg(k).arg(whole.writes)));
    // A journal with its header written is one the next start must roll back.
    const QByteArray journal = ReadAll(path + "-journal");
    if (!journal.isEmpty() && journal[0]) {
      ++journalsLeft;
      lastWithJournal = k;
      acknowledgedThen = run.acknowledged;
    }
    const QString problem =
        Problem(path, {Expected(seeded, run.acknowledged),
                       Expected(seeded, std::min(run.acknowledged + 1, saves))});
    QVERIFY2(problem.isEmpty(), qPrintable(QString("killed at write %1 of %2 (%3 acknowledged): %4")
                                               .arg(k)
                                               .arg(whole.writes)
                                               .arg(run.acknowledged)
                                               .arg(problem)));
  }
  // Every save writes its journal before the library, so some kills must have left one.
  QVERIFY(journalsLeft > 0);

  // The start after the latest of those kills rolls back a journal over a library already
  // partly rewritten; it is killed at each of its own writes, and the start after must still
  // find the library as it was before the interrupted save.
  Lay(path, pristine, std::nullopt);
  QVERIFY(RunCopy(path, lastWithJournal, saves).killed);
  const std::optional<QByteArray> crashedLibrary = Bytes(path);
  const std::optional<QByteArray> crashedJournal = Bytes(path + "-journal");
  QVERIFY(crashedJournal);
  const CopyRun recovery = RunCopy(path, 0, 0);
  QCOMPARE(recovery.exitCode, 0);
  QVERIFY(recovery.writes > 0);
  for (int k = 1; k <= recovery.writes; ++k) {
    Lay(path, crashedLibrary, crashedJournal);
    QVERIFY(RunCopy(path, k, 0).killed);
    const QString problem = Problem(path, {Expected(seeded, acknowledgedThen)});
    QVERIFY2(problem.isEmpty(),
             qPrintable(QString("start killed at write %1 of %2 of its rollback: %3")
                            .arg(k)
                            .arg(recovery.writes)
                            .arg(problem)));
  }
  qInfo(
      "%d writes killed, %d of them leaving a journal to roll back; the rollback killed at each "
      "of its %d writes",
      whole.writes, journalsLeft, recovery.writes);
}

void StoreCrashTest::restoreOverAJournalLeftByACrash_data() {
  QTest::addColumn<bool>("openedFirst");
  QTest::newRow("library closed (the command line)") << false;
  QTest::newRow("library opened by the start (the window)") << true;
}

// A save killed after it began rewriting the library leaves a journal that must be rolled
// back. Restoring a backup then must give exactly the backup, and keep the replaced library
// as it was before the interrupted save: never the journal played into the backup.
void StoreCrashTest::restoreOverAJournalLeftByACrash() {
  QFETCH(bool, openedFirst);
  QTemporaryDir folder(ScratchTemplate());
  const QString path = folder.filePath("data/.quorvil.db");
  const QString backup = folder.filePath("Quorvil_Backup_12-16-2026.db");
  std::vector<Snippet> backedUp;
  {
    TempLibrary other(folder.filePath("other/.quorvil.db"));
    for (int i = 0; i < 3; ++i) {
      backedUp.push_back(Make(QString("from the backup %1").arg(i)));
      QVERIFY(InsertSnippet(other.db, backedUp.back()));
    }
    QVERIFY(BackupTo(other.db, backup));
    TempLibrary seed(path);
    for (int i = 0; i < kSeeded; ++i) QVERIFY(InsertSnippet(seed.db, Seed(i)));
  }
  const QByteArray pristine = ReadAll(path);
  const CopyRun whole = RunCopy(path, 0, int(Saves().size()));
  QVERIFY(whole.writes > 0);
  // The kills of the last save that leave a journal to roll back over a library already
  // partly rewritten; the one halfway through those writes.
  std::vector<int> halfway;
  int acknowledged = -1;
  for (int k = whole.writes; k > 0; --k) {
    Lay(path, pristine, std::nullopt);
    const CopyRun run = RunCopy(path, k, int(Saves().size()));
    QVERIFY(run.killed);
    const QByteArray journal = ReadAll(path + "-journal");
    const bool rewriting = !journal.isEmpty() && journal[0] && ReadAll(path) != pristine;
    if (rewriting) {
      halfway.push_back(k);
      acknowledged = run.acknowledged;
    } else if (!halfway.empty()) {
      break;
    }
  }
  QVERIFY(!halfway.empty());
  Lay(path, pristine, std::nullopt);
  QVERIFY(RunCopy(path, halfway[halfway.size() / 2], int(Saves().size())).killed);

  SnippetDatabase db;
  db.busyTimeoutMs = 250;
  if (openedFirst) QVERIFY(OpenOrCreateLibrary(db, path));
  const QString kept = folder.filePath("Quorvil_Replaced_2026-12-16_120000.db");
  const Outcome restored = RestoreLibrary(db, path, backup, kept);
  QVERIFY2(restored, qPrintable(restored.error));
  Close(db);
  QString problem = Problem(path, {RowsOf(backedUp)});
  QVERIFY2(problem.isEmpty(), qPrintable("the restored library: " + problem));
  problem = Problem(kept, {Expected(true, acknowledged)});
  QVERIFY2(problem.isEmpty(), qPrintable("the replaced library kept: " + problem));
}

enum class PowerLoss { Holds, LosesAcknowledged, Damages };
Q_DECLARE_METATYPE(PowerLoss)

void StoreCrashTest::powerLossAtEverySync_data() {
  QTest::addColumn<QString>("synchronous");
  QTest::addColumn<PowerLoss>("expected");
  QTest::newRow("as the program runs") << QString() << PowerLoss::Holds;
  // The model's own checks. FULL syncs each commit but not the removal of the journal, which
  // is the commit itself: a power cut soon after a save can bring the journal back, and the
  // next start then rolls the acknowledged save back (the file stays intact). Without syncs
  // the file itself is damaged.
  QTest::newRow("synchronous = FULL") << QString("FULL") << PowerLoss::LosesAcknowledged;
  QTest::newRow("synchronous = OFF") << QString("OFF") << PowerLoss::Damages;
}

void StoreCrashTest::powerLossAtEverySync() {
  QFETCH(QString, synchronous);
  QFETCH(PowerLoss, expected);
  const ModelResult result = RunPowerLossModel(synchronous);
  qInfo("%d sync points, %d states, %d failing (%d of them damaged)", result.syncPoints,
        result.states, result.failing, result.damaged);
  for (const QString& failure : result.firstFailures) qInfo("  %s", qPrintable(failure));
  QVERIFY(result.states > 0);
  switch (expected) {
    case PowerLoss::Holds:
      QVERIFY(result.syncPoints > 0);
      QCOMPARE(result.failing, 0);
      break;
    case PowerLoss::LosesAcknowledged:
      QVERIFY(result.failing > 0);
      QCOMPARE(result.damaged, 0);
      break;
    case PowerLoss::Damages:
      QVERIFY(result.damaged > 0);
      break;
  }
}

int main(int argc, char** argv) {
  InstallWatchedFiles();
  QCoreApplication application(argc, argv);
  StoreCrashTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_store_crash.moc"
