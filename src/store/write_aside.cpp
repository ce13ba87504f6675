/*
 * Runs one write at a time: Start joins the earlier thread first, as assigning over a joinable
 * std::thread terminates the program.
 */
#include "store/write_aside.h"

void WritingAside::Start(const QString& libraryPath, std::function<void(SnippetDatabase&)> write) {
  Finish();
  thread_ = std::thread([libraryPath, write = std::move(write)] {
    SnippetDatabase db;
    db.busyTimeoutMs = 2000;
    if (Open(db, libraryPath)) write(db);
    Close(db);
  });
}

void WritingAside::Finish() {
  if (thread_.joinable()) thread_.join();
}
