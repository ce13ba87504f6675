#pragma once
// The library's tables and their history. The file carries the number of the last migration
// it has had (PRAGMA user_version); opening applies the ones after it, all in one
// transaction. The `commands` table keeps its columns, types, meaning and indexes for good:
// the CSV export, backups and other programs read it. Whatever comes later lives in tables
// of its own, added by a migration of its own.
#include <optional>

#include "store/database.h"
#include "store/outcome.h"

// What one read of the file says about its schema.
struct SchemaState {
  int version = 0;       // the migrations the file has had, stamped or recognised
  bool stamped = false;  // the file carries its version; otherwise it was recognised
};

// The number of migrations there are: the version of an up-to-date library.
int LatestSchemaVersion();

// Reads the version in one statement. A library from before versions were kept is
// recognised by its shape. Nothing when the file cannot be read (locked, damaged, not a
// database); the reason is the connection's last error.
std::optional<SchemaState> ReadSchemaState(SnippetDatabase& db);

// Whether opening a library in this state writes nothing.
bool IsUpToDate(const SchemaState& state);

// Brings the library up to date: inside one BEGIN IMMEDIATE ... COMMIT it reads the state
// again (another program may have migrated it meanwhile), applies every migration after it
// in order and stamps the new version. The first failure rolls everything back and is the
// outcome, with SQLite's message and code. A library stamped by a later version of the
// program is left as it is.
Outcome MigrateLibrary(SnippetDatabase& db);
