#include "sync/engine.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <vector>

#include "store/files.h"
#include "sync/changeset.h"

namespace {

// The fields a snippet shows, in the order the engine reads and writes them.
// `date` is the row's modification date, carried so that every device lists the snippets
// in the same order.
constexpr const char* kContentFields[] = {"command", "description", "category", "notes", "pin",
                                          "date"};
constexpr int kFieldCount = int(std::size(kContentFields));
using RowValues = std::array<QByteArray, kFieldCount>;
constexpr qsizetype kPinLimit = 5;

// One prepared statement, reset for each use: the engine runs a few statements many
// thousands of times in one sync.
class Prepared {
 public:
  Prepared(sqlite3* connection, const char* sql) {
    if (sqlite3_prepare_v3(connection, sql, -1, SQLITE_PREPARE_PERSISTENT, &handle_, nullptr) !=
        SQLITE_OK) {
      sqlite3_finalize(handle_);
      handle_ = nullptr;
    }
  }
  ~Prepared() { sqlite3_finalize(handle_); }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
  explicit operator bool() const { return handle_ != nullptr; }

  Prepared& Bind(int index, QByteArrayView text) {
    sqlite3_bind_text(handle_, index, text.data() ? text.data() : "", int(text.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  Prepared& Bind(int index, qint64 number) {
    sqlite3_bind_int64(handle_, index, number);
    return *this;
  }
  // True while there is a row; a failure is kept for Failed().
  bool Row() {
    const int rc = sqlite3_step(handle_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) failed_ = true;
    sqlite3_reset(handle_);
    return false;
  }
  // Runs a statement that returns no rows.
  bool Run() {
    const int rc = sqlite3_step(handle_);
    sqlite3_reset(handle_);
    if (rc != SQLITE_DONE) failed_ = true;
    return rc == SQLITE_DONE;
  }
  void Done() { sqlite3_reset(handle_); }
  QByteArray Text(int column) const {
    return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(handle_, column)),
                      sqlite3_column_bytes(handle_, column));
  }
  qint64 Integer(int column) const { return sqlite3_column_int64(handle_, column); }
  bool Failed() const { return failed_; }

 private:
  sqlite3_stmt* handle_ = nullptr;
  bool failed_ = false;
};

// The fields of one snippet as this device holds them, by field name.
using Cells = std::map<QByteArray, FieldEdit>;

bool StampNewer(const Stamp& a, const Stamp& b) {
  if (a.clock != b.clock) return a.clock > b.clock;
  return a.device > b.device;
}

// A snippet is shown when it has a command and is not deleted, or when any of its fields
// was edited after the deletion: an edit made on a device that had not seen the deletion
// yet brings the snippet back rather than being lost.
bool IsLive(const Cells& cells, bool* restored = nullptr) {
  if (restored) *restored = false;
  const auto command = cells.find("command");
  if (command == cells.end() || command->second.value.isEmpty()) return false;
  const auto deleted = cells.find("deleted");
  if (deleted == cells.end() || deleted->second.value != "1") return true;
  for (const char* field : kContentFields) {
    const auto cell = cells.find(field);
    if (cell != cells.end() && StampNewer(cell->second.stamp, deleted->second.stamp)) {
      if (restored) *restored = true;
      return true;
    }
  }
  return false;
}

QByteArray ValueOf(const Cells& cells, const char* field, const QByteArray& otherwise = {}) {
  const auto cell = cells.find(field);
  return cell == cells.end() ? otherwise : cell->second.value;
}

// "yyyy-MM-dd HH:mm:ss" in UTC, as the library stamps its rows.
QByteArray StoredDate(qint64 clockMs) {
  return QDateTime::fromMSecsSinceEpoch(clockMs, Qt::UTC)
      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
      .toLatin1();
}

// The row a snippet's fields make. A date never edited (a file of an older device) is
// that of the newest edit.
RowValues ValuesOf(const Cells& cells) {
  RowValues values;
  qint64 newest = 0;
  for (int i = 0; i < kFieldCount; ++i) {
    const auto cell = cells.find(kContentFields[i]);
    if (cell == cells.end()) continue;
    values[std::size_t(i)] = cell->second.value;
    newest = std::max(newest, cell->second.stamp.clock);
  }
  if (values[4] != "1") values[4] = "0";
  if (values[5].isEmpty()) values[5] = StoredDate(newest);
  return values;
}

struct Engine {
  SnippetDatabase& db;
  QByteArray self;
  qint64 now;
  QString root;
  SyncReport& report;
  int changesetsBetweenSnapshots;

  qint64 lastClock = 0;
  std::vector<FieldEdit> outgoing{};
  std::set<QByteArray> touched{};  // snippets whose row must be written again
  bool failed = false;

  Prepared loadCells{db.connection,
                     "SELECT field, value, clock, device, base_clock, base_device FROM "
                     "sync_fields WHERE uid = ?1"};
  Prepared storeCell{db.connection,
                     "INSERT OR REPLACE INTO sync_fields (uid, field, value, clock, device, "
                     "base_clock, base_device) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"};
  Prepared history{db.connection,
                   "INSERT INTO sync_history (at, kind, uid, field, kept, kept_device, "
                   "kept_clock, replaced, replaced_device, replaced_clock) VALUES (?1, ?2, ?3, "
                   "?4, ?5, ?6, ?7, ?8, ?9, ?10)"};
  Prepared rowOf{db.connection, "SELECT snippet_id FROM sync_rows WHERE uid = ?1"};
  Prepared uidOf{db.connection, "SELECT uid FROM sync_rows WHERE snippet_id = ?1"};
  Prepared storeRow{db.connection,
                    "INSERT OR REPLACE INTO sync_rows (uid, snippet_id, command, description, "
                    "category, notes, pin, date) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"};
  Prepared forgetRow{db.connection, "DELETE FROM sync_rows WHERE uid = ?1"};
  Prepared sameCommand{db.connection, "SELECT id FROM commands WHERE command = ?1 AND id != ?2"};
  Prepared updateSnippet{db.connection,
                         "UPDATE commands SET command = ?1, description = ?2, category = ?3, "
                         "notes = ?4, favorite = ?5, modification_date = ?6 WHERE id = ?7"};
  Prepared insertSnippet{db.connection,
                         "INSERT INTO commands (command, description, category, notes, favorite, "
                         "modification_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"};
  Prepared deleteSnippet{db.connection, "DELETE FROM commands WHERE id = ?1"};

  bool Ready() const {
    for (const Prepared* p : {&loadCells, &storeCell, &history, &rowOf, &uidOf, &storeRow,
                              &forgetRow, &sameCommand, &updateSnippet, &insertSnippet,
                              &deleteSnippet})
      if (!*p) return false;
    return true;
  }

  // Later than every clock this library has seen, and than the time: two edits made here
  // never share a clock, and an edit made after one received is never older than it.
  qint64 NextClock() {
    lastClock = std::max(lastClock + 1, now);
    return lastClock;
  }

  Cells Load(const QByteArray& uid) {
    Cells cells;
    loadCells.Bind(1, uid);
    while (loadCells.Row()) {
      FieldEdit cell;
      cell.uid = uid;
      cell.field = loadCells.Text(0);
      cell.value = loadCells.Text(1);
      cell.stamp = {loadCells.Integer(2), loadCells.Text(3)};
      cell.base = {loadCells.Integer(4), loadCells.Text(5)};
      cells[cell.field] = std::move(cell);
    }
    failed |= loadCells.Failed();
    return cells;
  }

  void Store(const FieldEdit& cell) {
    lastClock = std::max(lastClock, cell.stamp.clock);
    failed |= !storeCell.Bind(1, cell.uid)
                   .Bind(2, cell.field)
                   .Bind(3, cell.value)
                   .Bind(4, cell.stamp.clock)
                   .Bind(5, cell.stamp.device)
                   .Bind(6, cell.base.clock)
                   .Bind(7, cell.base.device)
                   .Run();
  }

  void Note(const char* kind, const FieldEdit& kept, const FieldEdit* replaced) {
    history.Bind(1, now).Bind(2, QByteArrayView(kind)).Bind(3, kept.uid).Bind(4, kept.field);
    history.Bind(5, kept.value).Bind(6, kept.stamp.device).Bind(7, kept.stamp.clock);
    if (replaced) {
      history.Bind(8, replaced->value).Bind(9, replaced->stamp.device).Bind(10, replaced->stamp.clock);
    } else {
      history.Bind(8, QByteArrayView()).Bind(9, QByteArrayView()).Bind(10, qint64(0));
    }
    failed |= !history.Run();
  }

  // An edit made here: stored, and sent with this sync's file.
  void Edit(Cells& cells, const QByteArray& uid, const char* field, const QByteArray& value) {
    FieldEdit edit;
    edit.uid = uid;
    edit.field = field;
    edit.value = value;
    const auto old = cells.find(field);
    if (old != cells.end()) edit.base = old->second.stamp;
    edit.stamp = {NextClock(), self};
    Store(edit);
    cells[edit.field] = edit;
    outgoing.push_back(std::move(edit));
  }

  std::optional<qint64> RowOf(const QByteArray& uid) {
    rowOf.Bind(1, uid);
    std::optional<qint64> id;
    if (rowOf.Row()) id = rowOf.Integer(0);
    rowOf.Done();
    failed |= rowOf.Failed();
    return id;
  }

  QByteArray UidOf(qint64 id) {
    uidOf.Bind(1, id);
    QByteArray uid;
    if (uidOf.Row()) uid = uidOf.Text(0);
    uidOf.Done();
    return uid;
  }

  void RememberRow(const QByteArray& uid, qint64 id, const RowValues& values) {
    failed |= !storeRow.Bind(1, uid)
                   .Bind(2, id)
                   .Bind(3, values[0])
                   .Bind(4, values[1])
                   .Bind(5, values[2])
                   .Bind(6, values[3])
                   .Bind(7, qint64(values[4] == "1"))
                   .Bind(8, values[5])
                   .Run();
  }

  // A new snippet's identity: the digest of its command, so the same command added on two
  // devices is one snippet whose fields merge; a random one when a snippet here already
  // has that identity (it was renamed since).
  QByteArray NewUid(const QByteArray& command) {
    const QByteArray digest =
        QCryptographicHash::hash(command, QCryptographicHash::Sha256).toHex().left(32);
    if (!RowOf(digest)) return digest;
    QByteArray random(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), 4);
    return random.toHex();
  }

  // The library's changes since the last sync, found against the copy of each row kept
  // at that sync, made into edits.
  void Collect() {
    struct Changed {
      qint64 id;
      QByteArray uid;
      RowValues values;
    };
    std::vector<Changed> changed;
    {
      Prepared rows(db.connection,
                    "SELECT c.id, r.uid, c.command, IFNULL(c.description, ''), "
                    "IFNULL(c.category, ''), IFNULL(c.notes, ''), "
                    "CASE WHEN c.favorite = 1 THEN '1' ELSE '0' END, "
                    "IFNULL(c.modification_date, '') FROM commands c "
                    "LEFT JOIN sync_rows r ON r.snippet_id = c.id WHERE r.uid IS NULL OR "
                    "c.command IS NOT r.command OR IFNULL(c.description, '') IS NOT "
                    "r.description OR IFNULL(c.category, '') IS NOT r.category OR "
                    "IFNULL(c.notes, '') IS NOT r.notes OR (c.favorite = 1) IS NOT (r.pin = 1) OR "
                    "IFNULL(c.modification_date, '') IS NOT r.date");
      if (!rows) {
        failed = true;
        return;
      }
      while (rows.Row()) {
        Changed row{rows.Integer(0), rows.Text(1), {}};
        for (int i = 0; i < kFieldCount; ++i) row.values[std::size_t(i)] = rows.Text(2 + i);
        changed.push_back(std::move(row));
      }
      failed |= rows.Failed();
    }
    for (Changed& row : changed) {
      if (row.uid.isEmpty()) row.uid = NewUid(row.values[0]);
      Cells cells = Load(row.uid);
      for (int i = 0; i < kFieldCount; ++i) {
        const auto cell = cells.find(kContentFields[i]);
        if (cell == cells.end() || cell->second.value != row.values[std::size_t(i)])
          Edit(cells, row.uid, kContentFields[i], row.values[std::size_t(i)]);
      }
      if (ValueOf(cells, "deleted") != "0") Edit(cells, row.uid, "deleted", "0");
      RememberRow(row.uid, row.id, row.values);
    }
    // Rows deleted since the last sync: every row of the library has its copy by now, so
    // there are some only when the copies outnumber the rows. Counted first, which spares a
    // second pass over a large library at most syncs.
    qint64 rowsNow = 0, rowsThen = 0;
    {
      Prepared counts(db.connection,
                      "SELECT (SELECT COUNT(*) FROM commands), (SELECT COUNT(*) FROM sync_rows)");
      if (counts && counts.Row()) {
        rowsNow = counts.Integer(0);
        rowsThen = counts.Integer(1);
      }
      counts.Done();
    }
    if (rowsThen <= rowsNow) return;
    std::vector<QByteArray> gone;
    {
      Prepared rows(db.connection,
                    "SELECT uid FROM sync_rows WHERE snippet_id NOT IN (SELECT id FROM commands)");
      if (!rows) {
        failed = true;
        return;
      }
      while (rows.Row()) gone.push_back(rows.Text(0));
      failed |= rows.Failed();
    }
    for (const QByteArray& uid : gone) {
      Cells cells = Load(uid);
      Edit(cells, uid, "deleted", "1");
      failed |= !forgetRow.Bind(1, uid).Run();
    }
  }

  // Another device's edit: kept when it is newer than the field here. Two different values
  // of which neither was made over the other are a conflict, and the user is told which won.
  void Apply(const FieldEdit& incoming) {
    Cells cells = Load(incoming.uid);
    const auto here = cells.find(incoming.field);
    if (here == cells.end() || Newer(incoming, here->second)) {
      if (here != cells.end() && here->second.value != incoming.value &&
          !(incoming.base == here->second.stamp) && incoming.field != "date") {
        Note("conflict", incoming, &here->second);
        ++report.conflicts;
      }
      Store(incoming);
      touched.insert(incoming.uid);
      ++report.editsApplied;
    } else if (here->second.stamp != incoming.stamp && here->second.value != incoming.value &&
               !(here->second.base == incoming.stamp) && incoming.field != "date") {
      Note("conflict", here->second, &incoming);
      ++report.conflicts;
    }
  }

  // The other devices' files not applied yet, each device's in order. A file that fails
  // its checksum (not copied in whole yet), or one not there yet while a later one is,
  // stops that device's files until a later sync.
  void ApplyFolder(bool includingSelf) {
    std::map<QByteArray, qint64> applied;
    {
      Prepared rows(db.connection, "SELECT device, seq FROM sync_applied");
      while (rows && rows.Row()) applied[rows.Text(0)] = rows.Integer(1);
    }
    Prepared mark(db.connection,
                  "INSERT OR REPLACE INTO sync_applied (device, seq) VALUES (?1, ?2)");
    const QStringList devices = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    const bool nothingRead = std::none_of(applied.begin(), applied.end(), [this](const auto& a) {
      return a.first != self && a.second > 0;
    });
    if (!includingSelf && nothingRead) {
      for (const auto& [device, seq] : StartFromSnapshots(devices))
        if (seq > applied[device]) {
          applied[device] = seq;
          failed |= !mark.Bind(1, device).Bind(2, seq).Run();
        }
    }
    for (const QString& name : devices) {
      const QByteArray device = name.toUtf8();
      if (!IsDeviceId(device) || (device == self && !includingSelf)) continue;
      std::vector<std::pair<qint64, QString>> files;
      for (const QString& file : QDir(root + u'/' + name).entryList(QDir::Files))
        if (const qint64 seq = ChangesetSeq(file); seq > applied[device])
          files.emplace_back(seq, root + u'/' + name + u'/' + file);
      std::sort(files.begin(), files.end());
      for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [seq, path] = files[i];
        QFile file(path);
        std::vector<FieldEdit> edits;
        // A device's files are read in the order it wrote them, none passed over: a folder
        // sync may deliver a later one first, and the earlier one is waited for.
        if (seq != applied[device] + 1 || !file.open(QIODevice::ReadOnly) ||
            !DecodeChangeset(file.readAll(), device, seq, &edits)) {
          report.filesWaiting += int(files.size() - i);
          break;
        }
        for (const FieldEdit& edit : edits) Apply(edit);
        applied[device] = seq;
        failed |= !mark.Bind(1, device).Bind(2, seq).Run();
        ++report.filesApplied;
      }
    }
  }

  // Writes the snippet's row as its fields now stand: added, changed or removed.
  void Render(const QByteArray& uid, int depth = 0) {
    Cells cells = Load(uid);
    bool restored = false;
    const bool live = IsLive(cells, &restored);
    const std::optional<qint64> id = RowOf(uid);
    if (!live) {
      if (id) {
        failed |= !deleteSnippet.Bind(1, *id).Run();
        failed |= !forgetRow.Bind(1, uid).Run();
      }
      return;
    }
    const QByteArray command = ValueOf(cells, "command");
    // The library holds each command once: a snippet here with the same command is the
    // same snippet, added on two devices or renamed onto it. The one with the smaller
    // identity stays and takes the newer of each field; the other is deleted.
    sameCommand.Bind(1, command).Bind(2, id.value_or(0));
    std::optional<qint64> other;
    if (sameCommand.Row()) other = sameCommand.Integer(0);
    sameCommand.Done();
    if (other && depth < 4) {
      const QByteArray otherUid = UidOf(*other);
      if (!otherUid.isEmpty() && otherUid != uid) {
        const QByteArray& keep = std::min(uid, otherUid);
        const QByteArray& drop = std::max(uid, otherUid);
        Cells kept = Load(keep);
        Cells dropped = Load(drop);
        for (const char* field : kContentFields) {
          const auto from = dropped.find(field);
          const auto to = kept.find(field);
          if (from != dropped.end() && (to == kept.end() || Newer(from->second, to->second))) {
            FieldEdit moved = from->second;
            moved.uid = keep;
            Store(moved);
            outgoing.push_back(moved);
          }
        }
        Edit(dropped, drop, "deleted", "1");
        Note("merged", dropped["command"], nullptr);
        ++report.merged;
        Render(drop, depth + 1);
        Render(keep, depth + 1);
        return;
      }
    }
    if (restored) {
      Note("restored", cells["deleted"], nullptr);
      ++report.restored;
    }
    const RowValues values = ValuesOf(cells);
    Prepared& write = id ? updateSnippet : insertSnippet;
    write.Bind(1, values[0]).Bind(2, values[1]).Bind(3, values[2]).Bind(4, values[3]);
    write.Bind(5, qint64(values[4] == "1")).Bind(6, values[5]);
    if (id) write.Bind(7, *id);
    failed |= !write.Run();
    const qint64 row = id ? *id : sqlite3_last_insert_rowid(db.connection);
    RememberRow(uid, row, values);
  }

  // More than five pins after a merge: the five pinned most recently stay, the same five on
  // every device, and the others are unpinned by an edit that travels like any other.
  void KeepPinLimit() {
    std::vector<std::pair<Stamp, QByteArray>> pinned;
    {
      Prepared rows(db.connection,
                    "SELECT r.uid FROM sync_rows r JOIN commands c ON c.id = r.snippet_id "
                    "WHERE c.favorite = 1");
      while (rows && rows.Row()) pinned.emplace_back(Stamp{}, rows.Text(0));
    }
    if (qsizetype(pinned.size()) <= kPinLimit) return;
    for (auto& [stamp, uid] : pinned) {
      const Cells cells = Load(uid);
      if (const auto pin = cells.find("pin"); pin != cells.end()) stamp = pin->second.stamp;
    }
    std::sort(pinned.begin(), pinned.end(), [](const auto& a, const auto& b) {
      if (a.first != b.first) return StampNewer(a.first, b.first);
      return a.second > b.second;
    });
    Prepared unpin(db.connection,
                   "UPDATE commands SET favorite = 0 WHERE id = (SELECT snippet_id FROM "
                   "sync_rows WHERE uid = ?1)");
    Prepared unpinCopy(db.connection, "UPDATE sync_rows SET pin = 0 WHERE uid = ?1");
    for (std::size_t i = kPinLimit; i < pinned.size(); ++i) {
      Cells cells = Load(pinned[i].second);
      const FieldEdit was = cells["pin"];
      Edit(cells, pinned[i].second, "pin", "0");
      Note("unpinned", cells["pin"], &was);
      failed |= !unpin.Bind(1, pinned[i].second).Run();
      failed |= !unpinCopy.Bind(1, pinned[i].second).Run();
      ++report.unpinned;
    }
  }

  // The library was replaced (a restore) since the last sync, or this device's state is
  // gone while its files are there: the state is read again from every device's files,
  // this one's included, and each row of the library matched to a snippet there by its
  // command, so what the library now lacks goes out as deletions and what differs as edits.
  void Rebuild() {
    report.rebuilt = true;
    ApplyFolder(/*includingSelf=*/true);
    touched.clear();
    std::vector<QByteArray> uids;
    {
      Prepared rows(db.connection, "SELECT DISTINCT uid FROM sync_fields");
      while (rows && rows.Row()) uids.push_back(rows.Text(0));
    }
    Prepared byCommand(db.connection, "SELECT id FROM commands WHERE command = ?1");
    qint64 missing = 0;
    for (const QByteArray& uid : uids) {
      const Cells cells = Load(uid);
      if (!IsLive(cells)) continue;
      const QByteArray command = ValueOf(cells, "command");
      byCommand.Bind(1, command);
      // A snippet the restored library lacks is given a row number no row has, so the
      // next step finds it gone.
      const qint64 id = byCommand.Row() ? byCommand.Integer(0) : --missing;
      byCommand.Done();
      RememberRow(uid, id, ValuesOf(cells));
    }
  }

  // A device that has read nothing yet takes the newest whole snapshot of each other device,
  // rather than all their files: the fields it holds, and which files of every device it
  // covers (those are not read again). Files after it are read as usual; the edits of a
  // snapshot merge by the same rule as any, so the order the snapshots come in is no matter.
  std::map<QByteArray, qint64> StartFromSnapshots(const QStringList& devices) {
    std::map<QByteArray, qint64> covered;
    for (const QString& name : devices) {
      const QByteArray device = name.toUtf8();
      if (!IsDeviceId(device) || device == self) continue;
      const QString folder = root + u'/' + name;
      std::vector<std::pair<qint64, QString>> snapshots;
      for (const QString& file : QDir(folder).entryList(QDir::Files))
        if (const qint64 seq = SnapshotSeq(file); seq > 0)
          snapshots.emplace_back(seq, folder + u'/' + file);
      std::sort(snapshots.rbegin(), snapshots.rend());
      // The newest whole one; one still being copied in is passed for the one before.
      for (const auto& [seq, path] : snapshots) {
        QFile file(path);
        Snapshot snapshot;
        if (!file.open(QIODevice::ReadOnly) || !DecodeSnapshot(file.readAll(), device, seq, &snapshot))
          continue;
        for (const FieldEdit& edit : snapshot.fields) Apply(edit);
        covered[device] = std::max(covered[device], seq);
        for (const auto& [other, read] : snapshot.applied)
          if (other != self) covered[other] = std::max(covered[other], read);
        ++report.snapshotsRead;
        break;
      }
    }
    return covered;
  }

  // After this device wrote changeset `seq`: a snapshot of everything it holds when its
  // changesets since its last snapshot are many or large enough (see SyncLibrary).
  Outcome MaybeWriteSnapshot(qint64 seq) {
    const QString folder = root + u'/' + QString::fromUtf8(self);
    qint64 lastSnapshot = 0, snapshotBytes = 0, logBytes = 0;
    int logFiles = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo& file : files) {
      if (const qint64 at = SnapshotSeq(file.fileName()); at > lastSnapshot) {
        lastSnapshot = at;
        snapshotBytes = file.size();
      }
    }
    for (const QFileInfo& file : files) {
      if (ChangesetSeq(file.fileName()) > lastSnapshot) {
        ++logFiles;
        logBytes += file.size();
      }
    }
    if (logFiles < changesetsBetweenSnapshots && (lastSnapshot == 0 || logBytes <= snapshotBytes))
      return Outcome::Success();
    Snapshot snapshot;
    snapshot.device = self;
    snapshot.seq = seq;
    // A snapshot that cannot be read together is only left for a later sync: the sync itself
    // stands.
    bool unreadable = false;
    {
      Prepared rows(db.connection, "SELECT device, seq FROM sync_applied");
      while (rows && rows.Row()) snapshot.applied[rows.Text(0)] = rows.Integer(1);
      unreadable |= !rows || rows.Failed();
    }
    snapshot.applied[self] = seq;
    {
      Prepared rows(db.connection,
                    "SELECT uid, field, value, clock, device, base_clock, base_device FROM "
                    "sync_fields");
      while (rows && rows.Row()) {
        snapshot.fields.push_back({rows.Text(0), rows.Text(1), rows.Text(2),
                                   {rows.Integer(3), rows.Text(4)}, {rows.Integer(5), rows.Text(6)}});
      }
      unreadable |= !rows || rows.Failed();
    }
    if (unreadable) return Outcome::Failure(QStringLiteral("cannot read the library for a snapshot"));
    const Outcome written = WriteWhole(folder + u'/' + SnapshotFileName(seq), EncodeSnapshot(snapshot));
    if (written) report.snapshotWritten = true;
    return written;
  }

  // A file other devices may read the moment it has its name: written under a hidden name,
  // flushed to the disk, then named.
  Outcome WriteWhole(const QString& path, const QByteArray& bytes) {
    QString problem;
    int held = -1;
    const QString partial = MakePartialFileBeside(path, &problem, &held);
    if (partial.isEmpty()) return Outcome::Failure(problem);
    const auto release = qScopeGuard([held] { ReleasePartial(held); });
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
      QFile::remove(partial);
      return Outcome::Failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    file.close();
    if (!SyncFile(partial)) {
      QFile::remove(partial);
      return Outcome::Failure(QStringLiteral("cannot write %1 to the disk").arg(path));
    }
    if (const Outcome placed = PutInPlace(partial, path); !placed) {
      QFile::remove(partial);
      return placed;
    }
    return Outcome::Success();
  }

  // This device's next file number: past every file of its subfolder, so a file written
  // by a sync that then failed is never written over.
  qint64 NextSeq() {
    qint64 seq = 0;
    Prepared mine(db.connection, "SELECT seq FROM sync_applied WHERE device = ?1");
    mine.Bind(1, self);
    if (mine.Row()) seq = mine.Integer(0);
    mine.Done();
    for (const QString& file : QDir(root + u'/' + QString::fromUtf8(self)).entryList(QDir::Files))
      seq = std::max(seq, ChangesetSeq(file));
    return seq + 1;
  }

  Outcome WriteOutgoing() {
    if (outgoing.empty()) return Outcome::Success();
    const QString folder = root + u'/' + QString::fromUtf8(self);
    if (!MakeOwnerOnlyFolders(folder))
      return Outcome::Failure(QStringLiteral("cannot make the folder %1").arg(folder));
    const qint64 seq = NextSeq();
    const QString path = folder + u'/' + ChangesetFileName(seq);
    if (const Outcome written = WriteWhole(path, EncodeChangeset(self, seq, outgoing)); !written)
      return written;
    Prepared mark(db.connection, "INSERT OR REPLACE INTO sync_applied (device, seq) VALUES (?1, ?2)");
    failed |= !mark.Bind(1, self).Bind(2, seq).Run();
    report.written = path;
    report.editsSent = int(outgoing.size());
    // The changeset is out: a snapshot that fails is only tried again at a later sync.
    if (const Outcome snapshot = MaybeWriteSnapshot(seq); !snapshot) report.snapshotProblem = snapshot.error;
    return Outcome::Success();
  }
};

}  // namespace

QString SyncRootIn(const QString& folder) { return folder + QStringLiteral("/quorvil-sync"); }

QByteArray NewDeviceId() {
  QByteArray random(8, '\0');
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), 2);
  return random.toHex();
}

Outcome SyncLibrary(SnippetDatabase& db, const QString& folder, const QByteArray& deviceId,
                    qint64 nowMs, SyncReport* report, int changesetsBetweenSnapshots) {
  *report = {};
  if (!IsDeviceId(deviceId))
    return Outcome::Failure(QStringLiteral("'%1' cannot name a device (letters, digits, _ and -)")
                                .arg(QString::fromUtf8(deviceId)));
  if (!QFileInfo(folder).isDir())
    return Outcome::Failure(QStringLiteral("the sync folder %1 is not there").arg(folder));
  // A file a killed sync left half written, under its hidden name, goes: no reader takes it
  // for a changeset, but the folder sync would carry it everywhere for good.
  RemoveAbandonedPartials(SyncRootIn(folder) + u'/' + QString::fromUtf8(deviceId), {QString()});
  if (!Execute(db, QStringLiteral("BEGIN IMMEDIATE;")))
    return Outcome::Failure(LastErrorText(db), db.lastErrorCode);
  bool committed = false;
  const auto rollback = qScopeGuard([&] {
    if (!committed) Execute(db, QStringLiteral("ROLLBACK;"));
  });
  Outcome outcome;
  {
    Engine engine{db, deviceId, nowMs, SyncRootIn(folder), *report, changesetsBetweenSnapshots};
    const auto failure = [&db](const QString& what) {
      const QString reason = LastErrorText(db);
      return Outcome::Failure(what + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason),
                              db.lastErrorCode);
    };
    if (!engine.Ready()) return failure(QStringLiteral("the library has no sync tables"));
    {
      Prepared newest(db.connection, "SELECT IFNULL(MAX(clock), 0) FROM sync_fields");
      if (newest && newest.Row()) engine.lastClock = newest.Integer(0);
      newest.Done();
    }
    // Whether this device has synced into this library before, and written files before.
    bool known = false;
    {
      Prepared mine(db.connection, "SELECT 1 FROM sync_applied WHERE device = ?1");
      known = mine && mine.Bind(1, deviceId).Row();
      mine.Done();
    }
    const bool hasFiles =
        !QDir(engine.root + u'/' + QString::fromUtf8(deviceId)).entryList(QDir::Files).isEmpty();
    if (!known && hasFiles) engine.Rebuild();
    engine.Collect();
    if (!report->rebuilt) engine.ApplyFolder(/*includingSelf=*/false);
    for (const QByteArray& uid : std::set<QByteArray>(engine.touched)) engine.Render(uid);
    // Pins past the limit come only from a merge: this program never stores a sixth.
    if (!engine.touched.empty()) engine.KeepPinLimit();
    if (engine.failed) return failure(QStringLiteral("sync failed"));
    outcome = engine.WriteOutgoing();
    if (!outcome) return outcome;
    if (engine.failed) return failure(QStringLiteral("sync failed"));
    if (!known && engine.outgoing.empty()) {
      // Remembered as synced, so a later sync of this library is not taken for a restore.
      Execute(db, QStringLiteral("INSERT OR IGNORE INTO sync_applied (device, seq) VALUES (?1, 0)"),
              {QString::fromUtf8(deviceId)});
    }
  }
  if (!Execute(db, QStringLiteral("COMMIT;")))
    return Outcome::Failure(LastErrorText(db), db.lastErrorCode);
  committed = true;
  return outcome;
}

QString SyncReportText(const SyncReport& r) {
  // "1 file", "2 files": the count with its noun.
  const auto counted = [](qint64 n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
  };
  QStringList parts;
  parts << (r.editsSent > 0 ? "sent " + counted(r.editsSent, "field edit", "field edits")
                            : QStringLiteral("nothing new to send"));
  parts << QStringLiteral("applied %1 (%2)")
               .arg(counted(r.filesApplied, "file", "files"),
                    counted(r.editsApplied, "field change", "field changes"));
  if (r.conflicts)
    parts << counted(r.conflicts, "conflict", "conflicts") + " settled (the later edit kept)";
  if (r.merged) parts << counted(r.merged, "duplicate", "duplicates") + " merged";
  if (r.restored)
    parts << counted(r.restored, "snippet", "snippets") + " restored (edited after their deletion)";
  if (r.unpinned) parts << QStringLiteral("%1 unpinned (more than 5 pins)").arg(r.unpinned);
  if (r.filesWaiting)
    parts << counted(r.filesWaiting, "file", "files") + " not complete yet, left for later";
  if (r.snapshotsRead) parts << "started from " + counted(r.snapshotsRead, "snapshot", "snapshots");
  if (r.snapshotWritten) parts << QStringLiteral("wrote a snapshot");
  if (!r.snapshotProblem.isEmpty()) parts << QStringLiteral("no snapshot written (%1)").arg(r.snapshotProblem);
  if (r.rebuilt) parts << QStringLiteral("the library was replaced since the last sync: its snippets were sent as edits");
  return parts.join(QStringLiteral("; "));
}
