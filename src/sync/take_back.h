#pragma once
// Taking back a value a sync replaced: the value that lost a conflict (or a pin a merge took
// away) becomes a new edit of the snippet, made by the rules every edit follows (the editor,
// `quorvil edit`), so the next sync sends it like any other edit.
#include <QString>

#include "store/database.h"
#include "store/outcome.h"

// Puts back the value line `line` of the sync history replaced (the number
// `quorvil sync --history` and Sync History show). Success with a line saying what changed,
// or that the snippet holds that value already; a failure says why nothing changed: no such
// line, a line that replaced nothing, the snippet gone since, or the edit's own refusals (an
// empty command, a command in the library already, a text over its capacity, an unknown
// category, a sixth pin).
Outcome TakeBackReplacedValue(SnippetDatabase& db, qint64 line, QString* done);
