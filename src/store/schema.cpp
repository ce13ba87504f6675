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
    // 5: what the user set for each placeholder of a snippet. The choices are one a line;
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
