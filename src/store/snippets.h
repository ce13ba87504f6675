#pragma once
// The snippet operations on the library: what the window, the command line and imports
// read and write. Each returns success with a text the user can be shown.
#include <QString>
#include <optional>

#include "store/database.h"
#include "store/outcome.h"
#include "store/result_list.h"
#include "store/snippet_row.h"

constexpr int kPinLimit = 5;

// Whether a failed write was refused because the command is in the library already.
bool IsDuplicateCommand(const Outcome& outcome);

// The number of pinned snippets, or nothing when it cannot be read. Without
// `waitForLocks`, a library another program holds gives nothing at once instead of after the
// busy time-out: for a count only shown, never one a write depends on.
std::optional<int> CountPinned(SnippetDatabase& db, bool waitForLocks = true);
// The snippet whose command is exactly `command`.
std::optional<Snippet> FindSnippet(SnippetDatabase& db, const QString& command);

// Adds a snippet stamped with the current time. Every value is bound, so quotes and
// anything else the user typed stay data.
Outcome InsertSnippet(SnippetDatabase& db, const Snippet& snippet);
// Rewrites the snippet whose command is `key`, stamping it with the current time.
// `matched` tells whether such a row existed.
Outcome UpdateSnippet(SnippetDatabase& db, const QString& key, const Snippet& snippet,
                      bool* matched = nullptr);
Outcome DeleteSnippetRow(SnippetDatabase& db, const QString& command);

// Whether `edited`, read from `stored`, may be written as the editor's Save would: a text
// over its capacity is refused, never cut, unless it is the one the library holds already
// (stored by another program), saved back unchanged; there is no sixth pin, though a pinned
// snippet can always be edited. `text` says why in the user's words.
struct EditCheck {
  enum Kind { Allowed, TooLong, PinLimit, Unreadable } kind = Allowed;
  QString text;
};
EditCheck CheckEdit(SnippetDatabase& db, const Snippet& stored, const Snippet& edited);

struct DeleteAllOutcome {
  Outcome rows;    // deleting every row
  Outcome vacuum;  // giving the freed pages back afterwards; tried only after the rows went
};
DeleteAllOutcome DeleteAllRows(SnippetDatabase& db);

// The snippets whose command is LIKE the search text, pinned first, newest first, each cut
// to the list's capacities. `previous` is the list on screen: unchanged texts are shared with
// it rather than made again. Nothing when the read fails part way.
std::optional<ResultEntries> LoadSearchResults(SnippetDatabase& db, const QString& searchText,
                                               const ResultEntries& previous,
                                               std::size_t expectedRows, Outcome* outcome = nullptr);
