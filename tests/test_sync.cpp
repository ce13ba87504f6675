// Sync between replicas: real library files in a temporary folder, each device with its own
// copy of the shared folder, the files carried between them by the test in every order a
// folder sync could deliver them.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "store/backup.h"
#include "store/library.h"
#include "store/snippets.h"
#include "sync/changeset.h"
#include "sync/engine.h"
#include "sync/take_back.h"

namespace {

struct Replica {
  QByteArray id;
  QString folder;  // this device's copy of the shared folder
  QString path;
  SnippetDatabase db;
  ~Replica() { Close(db); }
};

// The rows as the window would show them, sorted: command|description|category|notes|pin.
QStringList Rows(SnippetDatabase& db) {
  QStringList rows;
  Statement row = Query(db, "SELECT command, description, IFNULL(category, ''), IFNULL(notes, ''), "
                            "favorite FROM commands");
  while (row && row.NextRow())
    rows << QStringList{row.ColumnText(0), row.ColumnText(1), row.ColumnText(2), row.ColumnText(3),
                        QString::number(row.ColumnInteger(4))}
                .join('|');
  rows.sort();
  return rows;
}

// Copies the files device `from` wrote in its folder into the folder of `to`, as a
// folder sync would.
void Deliver(const Replica& from, const Replica& to) {
  const QString source = SyncRootIn(from.folder) + '/' + from.id;
  const QString target = SyncRootIn(to.folder) + '/' + from.id;
  QDir().mkpath(target);
  for (const QString& name : QDir(source).entryList(QDir::Files))
    if (!QFile::exists(target + '/' + name)) QFile::copy(source + '/' + name, target + '/' + name);
}

// What a device joining late finds of device `from`: its newest snapshot and the changesets
// after it, as if the older files had been cleared away. Returns whether there was a snapshot.
bool DeliverFromSnapshot(const Replica& from, const Replica& to) {
  const QString source = SyncRootIn(from.folder) + '/' + from.id;
  const QString target = SyncRootIn(to.folder) + '/' + from.id;
  QDir().mkpath(target);
  qint64 newest = 0;
  for (const QString& name : QDir(source).entryList(QDir::Files)) newest = std::max(newest, SnapshotSeq(name));
  for (const QString& name : QDir(source).entryList(QDir::Files))
    if ((newest > 0 && SnapshotSeq(name) == newest) || ChangesetSeq(name) > newest)
      QFile::copy(source + '/' + name, target + '/' + name);
  return newest > 0;
}

QStringList FilesOf(const Replica& r) {
  return QDir(SyncRootIn(r.folder) + '/' + r.id).entryList(QDir::Files);
}

}  // namespace

class SyncTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> home_;
  std::vector<std::unique_ptr<Replica>> replicas_;

  Replica& Make(const QByteArray& id) {
    auto r = std::make_unique<Replica>();
    r->id = id;
    r->folder = home_->path() + "/" + id + "/shared";
    r->path = home_->path() + "/" + id + "/.quorvil.db";
    QDir().mkpath(r->folder);
    r->db.busyTimeoutMs = 250;
    const Outcome opened = OpenOrCreateLibrary(r->db, r->path);
    if (!opened) qWarning() << opened.error;
    replicas_.push_back(std::move(r));
    return *replicas_.back();
  }
  Replica& Named(const QString& id) {
    for (auto& r : replicas_)
      if (r->id == id.toUtf8()) return *r;
    qFatal("no replica %s", qPrintable(id));
  }

  int snapshotEvery_ = kChangesetsBetweenSnapshots;

  bool Sync(Replica& r, qint64 clock, SyncReport* report = nullptr) {
    SyncReport ignored;
    const Outcome outcome =
        SyncLibrary(r.db, r.folder, r.id, clock, report ? report : &ignored, snapshotEvery_);
    if (!outcome) qWarning() << r.id << outcome.error;
    return outcome.ok;
  }

  // Every device's files reach every other, each syncing after, `rounds` times over.
  bool Exchange(qint64* clock, int rounds = 2) {
    for (int round = 0; round < rounds; ++round) {
      for (auto& from : replicas_)
        for (auto& to : replicas_)
          if (from != to) Deliver(*from, *to);
      for (auto& r : replicas_)
        if (!Sync(*r, ++*clock)) return false;
    }
    return true;
  }

  // The number of the newest history line of `kind` about `field`, or 0.
  static qint64 HistoryLine(Replica& r, const QString& kind, const QString& field) {
    Statement row = Query(r.db, "SELECT MAX(rowid) FROM sync_history WHERE kind = ?1 AND field = ?2",
                          {kind, field});
    return row && row.NextRow() ? row.ColumnInteger64(0) : 0;
  }

  // One step of a case: "DEVICE|CLOCK|add|COMMAND|description|category|notes|pin",
  // "DEVICE|CLOCK|set|COMMAND|FIELD|VALUE" or "DEVICE|CLOCK|delete|COMMAND"; the device syncs
  // at CLOCK after it, so its edit carries that clock.
  bool Step(const QString& step) {
    const QStringList w = step.split('|');
    Replica& r = Named(w[0]);
    bool ok = false;
    if (w[2] == "add") {
      ok = InsertSnippet(r.db, {.command = w[3], .description = w.value(4), .category = w.value(5),
                                .notes = w.value(6), .favorite = w.value(7).toInt()})
               .ok;
    } else if (w[2] == "set") {
      std::optional<Snippet> s = FindSnippet(r.db, w[3]);
      if (!s) return false;
      Snippet edited = *s;
      if (w[4] == "command") edited.command = w[5];
      if (w[4] == "description") edited.description = w[5];
      if (w[4] == "category") edited.category = w[5];
      if (w[4] == "notes") edited.notes = w[5];
      if (w[4] == "pin") edited.favorite = w[5].toInt();
      ok = UpdateSnippet(r.db, w[3], edited).ok;
    } else if (w[2] == "delete") {
      ok = FindSnippet(r.db, w[3]) && DeleteSnippetRow(r.db, w[3]).ok;
    }
    return ok && Sync(r, w[1].toLongLong());
  }

 private slots:
  void init() {
    home_ = std::make_unique<QTemporaryDir>();
    snapshotEvery_ = kChangesetsBetweenSnapshots;
  }
  void cleanup() { replicas_.clear(); }

  // Every case starts from one library shared by all (made on A, synced to the others at
  // clock 50), then each device edits on its own; the files are then carried in one order
  // of the devices or in the reverse, each device syncing after each delivery, and once
  // more all round for what the merge itself wrote. Every replica ends with the expected
  // rows, in either order.
  void replicasEndIdentical_data() {
    QTest::addColumn<int>("devices");
    QTest::addColumn<QStringList>("shared");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("expected");
    const QStringList ls = {"A|10|add|ls -la|list|Other|n|0"};
    for (const bool reverse : {false, true}) {
      const auto row = [reverse](const char* name) {
        return &QTest::newRow(qPrintable(QString(name) + (reverse ? ", reverse order" : "")));
      };
      const auto order = [reverse](QStringList edits) {
        if (reverse) std::reverse(edits.begin(), edits.end());
        return edits;
      };
      *row("different fields of one snippet")
          << 2 << ls
          << order({"A|100|set|ls -la|description|all files", "B|101|set|ls -la|notes|long"})
          << QStringList{"ls -la|all files|Other|long|0"};
      *row("the same field: the later edit") << 2 << ls
          << order({"A|100|set|ls -la|description|from A", "B|101|set|ls -la|description|from B"})
          << QStringList{"ls -la|from B|Other|n|0"};
      *row("the same field at the same time: by the device's bytes") << 2 << ls
          << order({"A|100|set|ls -la|description|alpha", "B|100|set|ls -la|description|beta"})
          << QStringList{"ls -la|beta|Other|n|0"};
      *row("the command itself") << 2 << ls
          << order({"A|100|set|ls -la|command|ls -l", "B|101|set|ls -la|category|Networking"})
          << QStringList{"ls -l|list|Networking|n|0"};
      *row("delete after an edit") << 2 << ls
          << order({"A|100|set|ls -la|description|x", "B|101|delete|ls -la"}) << QStringList{};
      *row("an edit after the delete brings it back") << 2 << ls
          << order({"B|100|delete|ls -la", "A|101|set|ls -la|description|x"})
          << QStringList{"ls -la|x|Other|n|0"};
      *row("the same command added on two devices") << 2 << QStringList{}
          << order({"A|100|add|uptime|from A|Other||0", "B|101|add|uptime|from B|Networking|b|0"})
          << QStringList{"uptime|from B|Networking|b|0"};
      *row("renamed onto a command added elsewhere") << 2
          << QStringList{"A|10|add|ls -l|long list|Other|first|0"}
          << order({"A|100|set|ls -l|command|ll", "B|101|add|ll|alias|Other||1"})
          << QStringList{"ll|alias|Other||1"};
      *row("a pin limit crossed by a merge") << 2
          << QStringList{"A|10|add|p1||Other||1", "A|11|add|p2||Other||1", "A|12|add|p3||Other||1",
                         "A|13|add|p4||Other||1", "A|14|add|q1||Other||0", "A|15|add|q2||Other||0"}
          << order({"A|100|set|q1|pin|1", "B|101|set|q2|pin|1"})
          << QStringList{"p1||Other||0", "p2||Other||1", "p3||Other||1", "p4||Other||1",
                         "q1||Other||1", "q2||Other||1"};
      *row("three devices, one field") << 3 << ls
          << order({"A|100|set|ls -la|description|a", "B|102|set|ls -la|description|b",
                    "C|101|set|ls -la|description|c"})
          << QStringList{"ls -la|b|Other|n|0"};
      *row("three devices: two deletes, a later edit") << 3 << ls
          << order({"A|100|delete|ls -la", "B|101|delete|ls -la", "C|102|set|ls -la|notes|kept"})
          << QStringList{"ls -la|list|Other|kept|0"};
      *row("three devices: edits of every field") << 3 << ls
          << order({"A|100|set|ls -la|notes|A", "B|101|set|ls -la|pin|1",
                    "C|102|set|ls -la|category|Hacking", "A|103|set|ls -la|description|A2"})
          << QStringList{"ls -la|A2|Hacking|A|1"};
    }
  }
  void replicasEndIdentical() {
    QFETCH(int, devices);
    QFETCH(QStringList, shared);
    QFETCH(QStringList, edits);
    QFETCH(QStringList, expected);
    const QByteArray names[] = {"A", "B", "C"};
    for (int i = 0; i < devices; ++i) Make(names[i]);
    // Snapshots every second changeset, so that most cases make some for the late device.
    snapshotEvery_ = 2;
    for (const QString& step : shared) QVERIFY2(Step(step), qPrintable(step));
    for (int i = 1; i < devices; ++i) {
      Deliver(*replicas_[0], *replicas_[std::size_t(i)]);
      QVERIFY(Sync(*replicas_[std::size_t(i)], 50));
    }
    for (const QString& step : edits) QVERIFY2(Step(step), qPrintable(step));
    // Each device's files reach the others in the order the edits were made (the rows
    // list them both ways round), the receiver syncing after each.
    qint64 clock = 1000;
    for (const QString& step : edits) {
      Replica& from = Named(step.section('|', 0, 0));
      for (auto& to : replicas_) {
        if (to.get() == &from) continue;
        Deliver(from, *to);
        QVERIFY(Sync(*to, ++clock));
      }
    }
    QVERIFY(Exchange(&clock));
    for (auto& r : replicas_) QCOMPARE(Rows(r->db), expected);
    // The same order in the window too: the rows' dates travel with them.
    const auto dates = [](SnippetDatabase& db) {
      QStringList rows;
      Statement row = Query(db, "SELECT command || ' ' || modification_date FROM commands ORDER BY 1");
      while (row && row.NextRow()) rows << row.ColumnText(0);
      return rows;
    };
    for (auto& r : replicas_) QCOMPARE(dates(r->db), dates(replicas_[0]->db));

    // A device joining late, with only each device's newest snapshot and the files after it
    // to read, ends identical too.
    const std::size_t earlier = replicas_.size();
    Replica& late = Make("late");
    int snapshots = 0;
    for (std::size_t i = 0; i < earlier; ++i) snapshots += DeliverFromSnapshot(*replicas_[i], late);
    SyncReport joined;
    QVERIFY(Sync(late, ++clock, &joined));
    QCOMPARE(joined.snapshotsRead, snapshots);
    QCOMPARE(joined.filesWaiting, 0);
    QCOMPARE(Rows(late.db), expected);
    QCOMPARE(dates(late.db), dates(replicas_[0]->db));
  }

  // The value a settled conflict replaced, taken back on the device where it lost, is a new
  // edit: it wins on every replica, and is no conflict of its own.
  void replacedValueTakenBack_data() {
    QTest::addColumn<QStringList>("shared");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("first");  // steps once the replicas agree, before the take-back
    QTest::addColumn<QString>("line");       // DEVICE|KIND|FIELD of the line taken back
    QTest::addColumn<QStringList>("expected");
    const QStringList ls = {"A|10|add|ls -la|list|Other|n|0"};
    QTest::newRow("description") << ls
        << QStringList{"A|100|set|ls -la|description|from A", "B|101|set|ls -la|description|from B"}
        << QStringList{} << "A|conflict|description" << QStringList{"ls -la|from A|Other|n|0"};
    QTest::newRow("notes, with a line break") << ls
        << QStringList{"A|100|set|ls -la|notes|one\ntwo", "B|101|set|ls -la|notes|three"}
        << QStringList{} << "A|conflict|notes" << QStringList{"ls -la|list|Other|one\ntwo|0"};
    QTest::newRow("category") << ls
        << QStringList{"A|100|set|ls -la|category|Networking", "B|101|set|ls -la|category|Hacking"}
        << QStringList{} << "A|conflict|category" << QStringList{"ls -la|list|Networking|n|0"};
    QTest::newRow("the command") << ls
        << QStringList{"A|100|set|ls -la|command|ls -l", "B|101|set|ls -la|command|ls -al"}
        << QStringList{} << "A|conflict|command" << QStringList{"ls -l|list|Other|n|0"};
    QTest::newRow("the winner edited again since") << ls
        << QStringList{"A|100|set|ls -la|description|from A", "B|101|set|ls -la|description|from B"}
        << QStringList{"B|2000|set|ls -la|description|B again"} << "A|conflict|description"
        << QStringList{"ls -la|from A|Other|n|0"};
    QTest::newRow("a pin") << ls
        << QStringList{"A|100|set|ls -la|pin|1", "B|101|set|ls -la|pin|1", "B|102|set|ls -la|pin|0"}
        << QStringList{} << "B|conflict|pin" << QStringList{"ls -la|list|Other|n|1"};
    QTest::newRow("a deletion undone by a later add elsewhere") << ls
        << QStringList{"B|100|delete|ls -la", "A|101|delete|ls -la", "B|102|add|ls -la|list|Other|n|0"}
        << QStringList{} << "A|conflict|deleted" << QStringList{};
    QTest::newRow("a pin a merge took away, once there is room")
        << QStringList{"A|10|add|p1||Other||1", "A|11|add|p2||Other||1", "A|12|add|p3||Other||1",
                       "A|13|add|p4||Other||1", "A|14|add|q1||Other||0", "A|15|add|q2||Other||0"}
        << QStringList{"A|100|set|q1|pin|1", "B|101|set|q2|pin|1"}
        << QStringList{"A|2000|set|q2|pin|0"} << "A|unpinned|pin"
        << QStringList{"p1||Other||1", "p2||Other||1", "p3||Other||1", "p4||Other||1",
                       "q1||Other||1", "q2||Other||0"};
  }
  void replacedValueTakenBack() {
    QFETCH(QStringList, shared);
    QFETCH(QStringList, edits);
    QFETCH(QStringList, first);
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    Replica& a = Make("A");
    Replica& b = Make("B");
    for (const QString& step : shared) QVERIFY2(Step(step), qPrintable(step));
    Deliver(a, b);
    QVERIFY(Sync(b, 50));
    for (const QString& step : edits) QVERIFY2(Step(step), qPrintable(step));
    qint64 clock = 1000;
    QVERIFY(Exchange(&clock));
    QCOMPARE(Rows(a.db), Rows(b.db));
    for (const QString& step : first) QVERIFY2(Step(step), qPrintable(step));
    QVERIFY(Exchange(&clock));
    Replica& taker = Named(line.section('|', 0, 0));
    const qint64 number = HistoryLine(taker, line.section('|', 1, 1), line.section('|', 2, 2));
    QVERIFY2(number > 0, qPrintable(line));
    QString done;
    const Outcome taken = TakeBackReplacedValue(taker.db, number, &done);
    QVERIFY2(taken.ok, qPrintable(taken.error));
    QVERIFY2(done.startsWith("took back"), qPrintable(done));
    const auto conflicts = [](Replica& r) {
      Statement row = Query(r.db, "SELECT COUNT(*) FROM sync_history WHERE kind = 'conflict'");
      return row && row.NextRow() ? row.ColumnInteger(0) : -1;
    };
    const int before = conflicts(a) + conflicts(b);
    QVERIFY(Exchange(&clock));
    QCOMPARE(Rows(a.db), expected);
    QCOMPARE(Rows(b.db), expected);
    // Made over the value it replaces, the take-back is no conflict of its own.
    QCOMPARE(conflicts(a) + conflicts(b), before);
  }

  // A take-back is an edit like any other: what an edit refuses is refused, with the reason,
  // and the library is left as it was.
  void takeBackRefusals_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("before");  // what happens to the library first
    QTest::addColumn<QString>("error");
    QTest::newRow("an empty command") << "conflict" << "command" << "   " << "" << "the command is empty";
    QTest::newRow("a command in the library already") << "conflict" << "command" << "uptime" << ""
                                                      << "the command is in the library already";
    QTest::newRow("an unknown category") << "conflict" << "category" << "Gardening" << ""
                                         << "unknown category 'Gardening'";
    QTest::newRow("a description over its capacity") << "conflict" << "description"
                                                     << QString(71, 'x') << "" << "Snippet Too Long";
    QTest::newRow("a sixth pin") << "conflict" << "pin" << "1" << "pin five" << "5 snippets are pinned";
    QTest::newRow("a line that replaced nothing") << "merged" << "command" << "" << ""
                                                  << "replaced no value";
    QTest::newRow("no such line") << "" << "" << "" << "" << "has no line";
    QTest::newRow("the snippet deleted since") << "conflict" << "notes" << "n" << "delete"
                                               << "not in the library any more";
  }
  void takeBackRefusals() {
    QFETCH(QString, kind);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, before);
    QFETCH(QString, error);
    Replica& a = Make("A");
    QVERIFY(Step("A|10|add|ls -la|list|Other|n|0"));
    QVERIFY(Step("A|11|add|uptime||Other||0"));
    if (before == "pin five")
      for (int i = 0; i < 5; ++i) QVERIFY(Step(QString("A|%1|add|p%1||Other||1").arg(20 + i)));
    if (before == "delete") QVERIFY(Step("A|30|delete|ls -la"));
    qint64 line = 999;
    if (!kind.isEmpty()) {
      QVERIFY(Execute(a.db,
                      "INSERT INTO sync_history (at, kind, uid, field, kept, kept_device, "
                      "kept_clock, replaced, replaced_device, replaced_clock) VALUES (40, ?1, "
                      "(SELECT uid FROM sync_fields WHERE field = 'command' AND value = 'ls -la'), "
                      "?2, 'kept', 'B', 12, ?3, 'A', 11)",
                      {kind, field, value}));
      line = HistoryLine(a, kind, field);
    }
    const QStringList rows = Rows(a.db);
    QString done;
    const Outcome taken = TakeBackReplacedValue(a.db, line, &done);
    QVERIFY(!taken.ok);
    QVERIFY2(taken.error.contains(error), qPrintable(taken.error));
    QCOMPARE(Rows(a.db), rows);
  }

  // A late device's snapshot still being copied in fails its checksum: the device reads
  // neither it nor the files after it (their edits build on it) until it is whole.
  void snapshotNotWholeYetWaits() {
    snapshotEvery_ = 2;
    Replica& a = Make("A");
    Replica& late = Make("late");
    QVERIFY(Step("A|10|add|ls -la|list|Other|n|0"));
    QVERIFY(Step("A|11|add|uptime||Other||0"));
    QVERIFY(Step("A|12|set|ls -la|notes|third"));
    QVERIFY(DeliverFromSnapshot(a, late));
    const QString snapshot = SyncRootIn(late.folder) + "/A/" + SnapshotFileName(2);
    QFile whole(snapshot);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();
    QFile part(snapshot);
    QVERIFY(part.open(QIODevice::WriteOnly | QIODevice::Truncate));
    part.write(bytes.left(bytes.size() - 1));
    part.close();
    SyncReport report;
    QVERIFY(Sync(late, 20, &report));
    QCOMPARE(report.snapshotsRead, 0);
    QCOMPARE(report.filesWaiting, 1);
    QCOMPARE(Rows(late.db), QStringList{});
    QVERIFY(part.open(QIODevice::WriteOnly | QIODevice::Truncate));
    part.write(bytes);
    part.close();
    QVERIFY(Sync(late, 30, &report));
    QCOMPARE(report.snapshotsRead, 1);
    QCOMPARE(report.filesApplied, 1);
    QCOMPARE(Rows(late.db), Rows(a.db));
    QCOMPARE(Rows(a.db), (QStringList{"ls -la|list|Other|third|0", "uptime||Other||0"}));
  }

  // A file applied again (the record of what was read lost, or the file delivered twice)
  // changes nothing and sends nothing.
  void fileAppliedTwiceChangesNothing() {
    Replica& a = Make("A");
    Replica& b = Make("B");
    QVERIFY(Step("A|10|add|ls -la|list|Other|n|1"));
    QVERIFY(Step("A|11|set|ls -la|notes|second"));
    Deliver(a, b);
    QVERIFY(Sync(b, 20));
    const QStringList once = Rows(b.db);
    QCOMPARE(once, QStringList{"ls -la|list|Other|second|1"});
    QVERIFY(Execute(b.db, "DELETE FROM sync_applied WHERE device = 'A'"));
    SyncReport report;
    QVERIFY(Sync(b, 30, &report));
    QCOMPARE(report.filesApplied, 2);
    QCOMPARE(report.editsApplied, 0);
    QCOMPARE(report.conflicts, 0);
    QCOMPARE(report.written, QString());
    QCOMPARE(Rows(b.db), once);
    QVERIFY(FilesOf(b).isEmpty());
  }

  // A file the folder sync has not finished copying fails its checksum: it and the device's
  // later files wait, and are applied once whole.
  void incompleteFileWaits_data() {
    QTest::addColumn<int>("cut");  // bytes left off the end
    QTest::newRow("no checksum yet") << 80;
    QTest::newRow("last byte missing") << 1;
  }
  void incompleteFileWaits() {
    QFETCH(int, cut);
    Replica& a = Make("A");
    Replica& b = Make("B");
    QVERIFY(Step("A|10|add|ls -la|list|Other|n|0"));
    QVERIFY(Step("A|11|add|uptime||Other||0"));
    const QStringList files = FilesOf(a);
    QCOMPARE(files.size(), 2);
    const QString source = SyncRootIn(a.folder) + "/A/";
    const QString target = SyncRootIn(b.folder) + "/A/";
    QDir().mkpath(target);
    QFile whole(source + files[0]);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile part(target + files[0]);
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write(bytes.left(bytes.size() - cut));
    part.close();
    QVERIFY(QFile::copy(source + files[1], target + files[1]));
    SyncReport report;
    QVERIFY(Sync(b, 20, &report));
    QCOMPARE(report.filesApplied, 0);
    QCOMPARE(report.filesWaiting, 2);
    QCOMPARE(Rows(b.db), QStringList{});
    QVERIFY(QFile::remove(target + files[0]));
    Deliver(a, b);
    QVERIFY(Sync(b, 30, &report));
    QCOMPARE(report.filesApplied, 2);
    QCOMPARE(Rows(b.db), (QStringList{"ls -la|list|Other|n|0", "uptime||Other||0"}));
  }

  // A folder sync may deliver a device's later file first: it waits for the earlier one,
  // which is then read, and neither is passed over.
  void laterFileFirstWaits() {
    Replica& a = Make("A");
    Replica& b = Make("B");
    QVERIFY(Step("A|10|add|ls -la|list|Other|n|0"));
    QVERIFY(Step("A|11|set|ls -la|notes|second"));
    const QStringList files = FilesOf(a);
    QCOMPARE(files.size(), 2);
    const QString target = SyncRootIn(b.folder) + "/A/";
    QDir().mkpath(target);
    QVERIFY(QFile::copy(SyncRootIn(a.folder) + "/A/" + files[1], target + files[1]));
    SyncReport report;
    QVERIFY(Sync(b, 20, &report));
    QCOMPARE(report.filesApplied, 0);
    QCOMPARE(report.filesWaiting, 1);
    Deliver(a, b);
    QVERIFY(Sync(b, 30, &report));
    QCOMPARE(report.filesApplied, 2);
    QCOMPARE(Rows(b.db), QStringList{"ls -la|list|Other|second|0"});
  }

  // What the folder holds is outside input: a file whose name, device or records do not
  // agree is never read, and a value is data whatever bytes it holds.
  void changesetFormat_data() {
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<qint64>("seq");
    QTest::addColumn<bool>("read");
    QTest::newRow("as named") << QByteArray("A") << qint64(7) << true;
    QTest::newRow("another device's file") << QByteArray("B") << qint64(7) << false;
    QTest::newRow("another number") << QByteArray("A") << qint64(8) << false;
  }
  void changesetFormat() {
    QFETCH(QByteArray, device);
    QFETCH(qint64, seq);
    const std::vector<FieldEdit> edits = {
        {"u1", "command", "echo 'x'\n\"; DROP TABLE commands; --", {5, "A"}, {}},
        {"u1", "notes", QByteArray("\0\n\n", 3), {6, "A"}, {5, "A"}},
        {"u1", "colour", "red", {6, "A"}, {}},  // a field of a later version: passed over
    };
    const QByteArray bytes = EncodeChangeset("A", 7, edits);
    std::vector<FieldEdit> read;
    QTEST(DecodeChangeset(bytes, device, seq, &read), "read");
    if (!QTest::currentDataTag() || QByteArray(QTest::currentDataTag()) != "as named") return;
    QCOMPARE(read.size(), std::size_t(2));
    QCOMPARE(read[0].value, edits[0].value);
    QCOMPARE(read[1].value, edits[1].value);
    QVERIFY(read[1].base == edits[1].base);
    QCOMPARE(ChangesetSeq(ChangesetFileName(7)), qint64(7));
    QCOMPARE(ChangesetSeq(".000000000007.changeset.partial-x"), qint64(0));
    QVERIFY(!IsDeviceId("../etc"));
    QVERIFY(!IsDeviceId(""));
  }

  // A restored backup meets the other devices as edits: what it lacks is deleted there,
  // what it holds differently is changed there, and nothing comes back of what it lacks.
  void restoredBackupTravelsAsEdits() {
    Replica& a = Make("A");
    Replica& b = Make("B");
    QVERIFY(Step("A|10|add|ls -la|list|Other|n|0"));
    QVERIFY(Step("A|11|add|uptime||Other||0"));
    const QString backup = home_->path() + "/backup.db";
    QVERIFY(BackupTo(a.db, backup).ok);
    QVERIFY(Step("A|12|add|df -h|disk|Other||0"));
    QVERIFY(Step("A|13|set|ls -la|description|changed"));
    Deliver(a, b);
    QVERIFY(Sync(b, 20));
    QCOMPARE(Rows(b.db).size(), 3);
    QVERIFY(RestoreLibrary(a.db, a.path, backup, home_->path() + "/replaced.db").ok);
    SyncReport report;
    QVERIFY(Sync(a, 30, &report));
    QVERIFY(report.rebuilt);
    Deliver(a, b);
    QVERIFY(Sync(b, 40));
    const QStringList expected = {"ls -la|list|Other|n|0", "uptime||Other||0"};
    QCOMPARE(Rows(a.db), expected);
    QCOMPARE(Rows(b.db), expected);
  }
};

QTEST_GUILESS_MAIN(SyncTest)
#include "test_sync.moc"
