// Sync at scale: a first sync of 100,000 snippets (the file's size, the time to write it
// and to apply it on a second device) beside `sqlite3 .backup` of the same library in the
// same run, then ten edits synced at that size. Plain timings, one line each.
//   quorvil_sync_bench [SNIPPETS]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "store/library.h"
#include "store/snippets.h"
#include "sync/engine.h"

namespace {

qint64 FolderBytes(const QString& folder) {
  qint64 bytes = 0;
  for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) bytes += file.size();
  return bytes;
}

double CpuMs() {
  timespec now = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The wall time in `ms`, and the processor time this process spent in `cpuMs` (the machine
// may be busy with other work; waits for the disk count in the first alone).
double g_cpuMs = 0;
bool Sync(SnippetDatabase& db, const QString& folder, const char* device, qint64 clock,
          double* ms, SyncReport* report,
          int changesetsBetweenSnapshots = kChangesetsBetweenSnapshots) {
  QElapsedTimer timer;
  timer.start();
  const double cpu = CpuMs();
  const Outcome outcome =
      SyncLibrary(db, folder, device, clock, report, changesetsBetweenSnapshots);
  *ms = double(timer.nsecsElapsed()) / 1e6;
  g_cpuMs = CpuMs() - cpu;
  if (!outcome) std::fprintf(stderr, "sync failed: %s\n", qPrintable(outcome.error));
  return outcome.ok;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  QTemporaryDir work;
  const QString shared = work.path() + "/shared";
  QDir().mkpath(shared);
  SnippetDatabase a, b;
  if (!OpenOrCreateLibrary(a, work.path() + "/a.db") || !OpenOrCreateLibrary(b, work.path() + "/b.db"))
    return 1;
  Execute(a, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
             "INSERT INTO commands (command, description, category, notes, favorite) SELECT "
             "'echo snippet ' || i || ' --with-some-arguments', 'description ' || i, 'Other', "
             "CASE WHEN i % 10 = 0 THEN 'notes for ' || i ELSE '' END, 0 FROM n",
          {count});

  QElapsedTimer timer;
  timer.start();
  const int backup = QProcess::execute("sqlite3", {work.path() + "/a.db", ".backup " + work.path() + "/copy.db"});
  const double backupMs = double(timer.nsecsElapsed()) / 1e6;

  qint64 clock = 1'700'000'000'000;
  double ms = 0;
  SyncReport report;
  if (!Sync(a, shared, "A", ++clock, &ms, &report)) return 1;
  std::printf("first sync of %d snippets, write: %.0f ms (%.0f ms processor), %d field edits, "
              "%.1f MB in the folder\n",
              count, ms, g_cpuMs, report.editsSent, double(FolderBytes(shared + "/quorvil-sync/A")) / 1e6);
  if (backup == 0)
    std::printf("sqlite3 .backup of the same library: %.0f ms, %.1f MB\n", backupMs,
                double(QFileInfo(work.path() + "/copy.db").size()) / 1e6);
  else
    std::printf("sqlite3 .backup: not run (no sqlite3 program)\n");
  if (!Sync(b, shared, "B", ++clock, &ms, &report)) return 1;
  std::printf("first sync of %d snippets, apply on a new device: %.0f ms (%.0f ms processor), "
              "%d field changes\n",
              count, ms, g_cpuMs, report.editsApplied);

  // Ten edits, five times over: the median of each, the machine's other work aside.
  std::vector<double> writes, applies, idle, writesCpu, appliesCpu;
  for (int round = 0; round < 5; ++round) {
    for (int i = 1; i <= 10; ++i)
      Execute(a, "UPDATE commands SET description = 'edited ' || ?1 || ' ' || ?3 WHERE id = ?2",
              {i, i * 997, round});
    if (!Sync(a, shared, "A", ++clock, &ms, &report)) return 1;
    writes.push_back(ms);
    writesCpu.push_back(g_cpuMs);
    if (!Sync(b, shared, "B", ++clock, &ms, &report)) return 1;
    applies.push_back(ms);
    appliesCpu.push_back(g_cpuMs);
    if (!Sync(b, shared, "B", ++clock, &ms, &report)) return 1;
    idle.push_back(ms);
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("ten edits at %d snippets, write: %.1f ms (%.1f processor), apply: %.1f ms (%.1f "
              "processor), median of 5\n",
              count, median(writes), median(writesCpu), median(applies), median(appliesCpu));
  std::printf("a sync with nothing new at %d snippets: %.1f ms (median of 5)\n", count,
              median(idle));

  // One edit synced with a snapshot due, and a device new to the folder starting from it.
  Execute(a, "UPDATE commands SET notes = 'before the snapshot' WHERE id = 1");
  if (!Sync(a, shared, "A", ++clock, &ms, &report, /*changesetsBetweenSnapshots=*/1)) return 1;
  qint64 snapshotBytes = 0;
  for (const QFileInfo& file : QDir(shared + "/quorvil-sync/A").entryInfoList({"*.snapshot"}, QDir::Files))
    snapshotBytes = file.size();
  std::printf("a sync writing a snapshot at %d snippets: %.0f ms (%.0f ms processor), %.1f MB\n",
              count, ms, g_cpuMs, double(snapshotBytes) / 1e6);
  SnippetDatabase c;
  if (!OpenOrCreateLibrary(c, work.path() + "/c.db")) return 1;
  if (!Sync(c, shared, "C", ++clock, &ms, &report)) return 1;
  std::printf("a new device starting from it: %.0f ms (%.0f ms processor), %d snapshots, %d "
              "files read after them\n",
              ms, g_cpuMs, report.snapshotsRead, report.filesApplied);
  Close(c);
  Close(a);
  Close(b);
  return 0;
}
