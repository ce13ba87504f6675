#include "store/schema.h"

#include <iterator>

namespace {

// The migrations in order; the file's version is how many it has had. Adding a table is
// one more line at the end. A line is never changed or removed once released: libraries
// out there have had it.
//
// The first three are the library as it stood before versions were kept, in steps a file
// of that time can be recognised by: the table, the pin column the first files lacked, and
// the four indexes, which every start created if missing (so they are written to run
// again on a file that has some of them).
constexpr const char* kMigrations[] = {
    // 1: the snippets.
    "CREATE TABLE IF NOT EXISTS commands ( id INTEGER PRIMARY KEY AUTOINCREMENT, command TEXT "
    "NOT NULL UNIQUE, description TEXT NOT NULL, category TEXT, notes TEXT, modification_date "
    "TIMESTAMP DEFAULT CURRENT_TIMESTAMP);",
    // 2: pins.
    "ALTER TABLE commands ADD COLUMN favorite INTEGER DEFAULT 0;",
    // 3: the indexes.
    "CREATE INDEX IF NOT EXISTS idx_command ON commands (command);"
    "CREATE INDEX IF NOT EXISTS idx_category ON commands (category);"
    "CREATE INDEX If Not EXISTS idx_search ON commands (command, description, notes);"
    "CREATE INDEX IF NOT EXISTS idx_mod_date ON commands (modification_date);",
    // 4: values given to placeholders, offered again next time, and the snippets whose
    // <...> stay as written.
    "CREATE TABLE placeholder_values ( snippet_id INTEGER NOT NULL, name TEXT NOT NULL, "
    "value TEXT NOT NULL, used_at INTEGER NOT NULL, PRIMARY KEY (snippet_id, name, value));"
    "CREATE TABLE placeholders_off ( snippet_id INTEGER PRIMARY KEY );",
    // 5: sync through a shared folder: each synced field of each snippet with the clock and
    // device of its last edit (a deletion is a field too), the row each snippet has here
    // with the values it had at the last sync, the last file read from each device, and
    // what a sync settled that the user should be able to see.
    "CREATE TABLE sync_fields ( uid TEXT NOT NULL, field TEXT NOT NULL, value TEXT NOT NULL, "
    "clock INTEGER NOT NULL, device TEXT NOT NULL, base_clock INTEGER NOT NULL, base_device "
    "TEXT NOT NULL, PRIMARY KEY (uid, field)) WITHOUT ROWID;"
    "CREATE INDEX sync_fields_clock ON sync_fields (clock);"
    "CREATE TABLE sync_rows ( snippet_id INTEGER PRIMARY KEY, uid TEXT NOT NULL UNIQUE, command "
    "TEXT NOT NULL, description TEXT NOT NULL, category TEXT NOT NULL, notes TEXT NOT NULL, pin "
    "INTEGER NOT NULL, date TEXT NOT NULL);"
    "CREATE TABLE sync_applied ( device TEXT PRIMARY KEY, seq INTEGER NOT NULL);"
    "CREATE TABLE sync_history ( at INTEGER NOT NULL, kind TEXT NOT NULL, uid TEXT NOT NULL, "
    "field TEXT NOT NULL, kept TEXT, kept_device TEXT, kept_clock INTEGER, replaced TEXT, "
    "replaced_device TEXT, replaced_clock INTEGER);",
    // 6: how much each snippet is used (store/usage.h): the count, the last use in seconds
    // since 1970, and the decaying score's order key, indexed for the most-used order.
    "CREATE TABLE snippet_usage ( snippet_id INTEGER PRIMARY KEY, use_count INTEGER NOT NULL, "
    "last_used INTEGER NOT NULL, rank REAL NOT NULL );"
    "CREATE INDEX idx_usage_rank ON snippet_usage (rank);",
    // 7: what the user set for each placeholder of a snippet. The choices are one a line;
    // a choices command runs only while it is the very text the user approved.
    "CREATE TABLE placeholder_settings ( snippet_id INTEGER NOT NULL, name TEXT NOT NULL, "
    "description TEXT NOT NULL DEFAULT '', default_value TEXT NOT NULL DEFAULT '', "
    "choices TEXT NOT NULL DEFAULT '', choices_command TEXT NOT NULL DEFAULT '', "
    "approved_command TEXT, remember INTEGER NOT NULL DEFAULT 1, "
    "secret INTEGER NOT NULL DEFAULT 0, literal INTEGER NOT NULL DEFAULT 0, "
    "PRIMARY KEY (snippet_id, name));",
};
constexpr int kLatestVersion = int(std::size(kMigrations));

// One statement, so a library another program holds locked is waited for once.
constexpr char kReadState[] =
    "SELECT (SELECT user_version FROM pragma_user_version), "
    "(SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'commands'), "
    "(SELECT COUNT(*) FROM pragma_table_info('commands') WHERE name = 'favorite'), "
    "(SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN ('idx_command', "
    "'idx_category', 'idx_search', 'idx_mod_date'))";

}  // namespace

int LatestSchemaVersion() { return kLatestVersion; }

std::optional<SchemaState> ReadSchemaState(SnippetDatabase& db) {
  Statement read = Query(db, QString::fromLatin1(kReadState));
  if (!read || !read.NextRow()) return std::nullopt;
  SchemaState state;
  const int stamped = read.ColumnInteger(0);
  if (stamped > 0) {
    state.version = stamped;
    state.stamped = true;
    return state;
  }
  // Before versions: nothing yet, the table from before pins, the table with pins but
  // an index missing (a start that failed part way), or the whole of it.
  const bool table = read.ColumnInteger(1) > 0;
  const bool pins = read.ColumnInteger(2) > 0;
  const bool indexes = read.ColumnInteger(3) == 4;
  state.version = !table ? 0 : !pins ? 1 : !indexes ? 2 : 3;
  return state;
}

bool IsUpToDate(const SchemaState& state) {
  return state.stamped && state.version >= kLatestVersion;
}

Outcome MigrateLibrary(SnippetDatabase& db) {
  Outcome outcome;
  const auto failed = [&db, &outcome] {
    outcome = Outcome::Failure(LastErrorText(db), db.lastErrorCode);
    Execute(db, QStringLiteral("ROLLBACK;"));
    return outcome;
  };
  if (!Execute(db, QStringLiteral("BEGIN IMMEDIATE;")))
    return Outcome::Failure(LastErrorText(db), db.lastErrorCode);
  const std::optional<SchemaState> state = ReadSchemaState(db);
  if (!state) return failed();
  if (state->version > kLatestVersion) {  // a later program's library: nothing to do here
    Execute(db, QStringLiteral("ROLLBACK;"));
    return outcome;
  }
  for (int version = state->version; version < kLatestVersion; ++version)
    if (!Execute(db, QString::fromLatin1(kMigrations[version]))) return failed();
  if (!Execute(db, QStringLiteral("PRAGMA user_version = %1;").arg(kLatestVersion)) ||
      !Execute(db, QStringLiteral("COMMIT;"))) {
    return failed();
  }
  return outcome;
}
