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
#include <cstdio>

#include "store/library.h"
#include "store/snippets.h"
#include "sync/engine.h"

namespace {

qint64 FolderBytes(const QString& folder) {
  qint64 bytes = 0;
  for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) bytes += file.size();
  return bytes;
}

bool Sync(SnippetDatabase& db, const QString& folder, const char* device, qint64 clock,
          double* ms, SyncReport* report) {
  QElapsedTimer timer;
  timer.start();
  const Outcome outcome = SyncLibrary(db, folder, device, clock, report);
  *ms = double(timer.nsecsElapsed()) / 1e6;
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
  std::printf("first sync of %d snippets, write: %.0f ms, %d field edits, %.1f MB in the folder\n",
              count, ms, report.editsSent, double(FolderBytes(shared + "/quorvil-sync/A")) / 1e6);
  if (backup == 0)
    std::printf("sqlite3 .backup of the same library: %.0f ms, %.1f MB\n", backupMs,
                double(QFileInfo(work.path() + "/copy.db").size()) / 1e6);
  else
    std::printf("sqlite3 .backup: not run (no sqlite3 program)\n");
  if (!Sync(b, shared, "B", ++clock, &ms, &report)) return 1;
  std::printf("first sync of %d snippets, apply on a new device: %.0f ms (%d field changes)\n",
              count, ms, report.editsApplied);

  for (int i = 1; i <= 10; ++i)
    Execute(a, "UPDATE commands SET description = 'edited ' || ?1 WHERE id = ?2", {i, i * 997});
  if (!Sync(a, shared, "A", ++clock, &ms, &report)) return 1;
  std::printf("ten edits at %d snippets, write: %.1f ms (%d field edits)\n", count, ms,
              report.editsSent);
  if (!Sync(b, shared, "B", ++clock, &ms, &report)) return 1;
  std::printf("ten edits at %d snippets, apply: %.1f ms (%d field changes)\n", count, ms,
              report.editsApplied);
  if (!Sync(b, shared, "B", ++clock, &ms, &report)) return 1;
  std::printf("a sync with nothing new at %d snippets: %.1f ms\n", count, ms);
  Close(a);
  Close(b);
  return 0;
}
