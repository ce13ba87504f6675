#pragma once
// The snippet library on disk: where it lives, and making sure the connection holds it with
// its table, indexes, columns and settings.
#include <QString>
#include <functional>
#include <memory>
#include <thread>

#include "store/database.h"
#include "store/identity.h"
#include "store/outcome.h"

// Opens the library at `path`, creating its folder, the file (owner-only) and its table,
// indexes and columns as needed. When the file cannot be created or opened the connection
// stays absent; when it opens but the table cannot be made it stays open. Either way the
// outcome carries "Failed to create database!" and SQLite's message. A file that fails its
// quick check is opened read-only and the outcome is a damaged one (IsDamagedLibrary) with
// what the check found. With `checkLeftToCaller`, a library that opening changes in no way
// (its table, columns and indexes all there) is not checked: the flag is set, and the
// caller checks it (LibraryCheckAside) before its first write.
Outcome OpenOrCreateLibrary(SnippetDatabase& db, const QString& path,
                            bool* checkLeftToCaller = nullptr);

// SQLite's quick check of the open library: a damaged outcome with what it found, or success.
Outcome CheckLibrary(SnippetDatabase& db);
bool IsDamagedLibrary(const Outcome& outcome);

// The quick check on a thread of its own, over a read-only connection of its own: it reads
// every page, and at 100,000 snippets start-up would wait half its time for it. `whenDone`
// is called on that thread once the outcome is there, unless this object is gone by then.
class LibraryCheckAside {
 public:
  LibraryCheckAside(const QString& path, std::function<void()> whenDone);
  // A check still running is left to end on its own, its answer going nowhere: SQLite cannot
  // interrupt a quick check, and quitting must not wait for it. It only reads.
  ~LibraryCheckAside();
  LibraryCheckAside(const LibraryCheckAside&) = delete;
  LibraryCheckAside& operator=(const LibraryCheckAside&) = delete;
  // Waits for the check; a damaged outcome (IsDamagedLibrary) or success. A check that could
  // not run (the file gone, a lock held past the wait) is a success: opening found nothing.
  Outcome Result();

 private:
  struct Shared;  // what the thread and this side both hold
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// When the open file has been removed or renamed while the program runs, writes would go
// to a file no one can find again. Before a write this puts the connection back on the
// path: a path left empty first receives a copy of everything the old file holds; a
// path that now holds another file is opened as it is.
void FollowLibraryFile(SnippetDatabase& db, const QString& path);
