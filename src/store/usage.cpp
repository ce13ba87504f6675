/*
 * Folds each use of a snippet into its stored key and reads the keys back. RecordUse reads the old
 * row and writes the new one inside one transaction, and ReadUsage loads the table into a hash by
 * snippet id. A false from NextRow counts as the end of the rows only while LastErrorText is
 * empty.
 */
#include "store/usage.h"

#include <algorithm>
#include <cmath>

double RankAfterUse(std::optional<double> rank, qint64 when) {
  const double now = double(when) / kUsageHalfLifeSeconds;  // log2 of a fresh use's weight
  if (!rank) return now;
  // log2(2^rank + 2^now) without computing either power, which would overflow.
  const double high = std::max(*rank, now), low = std::min(*rank, now);
  // The exponent is never above 0, so the power stays between 0 and 1. With a key of 100 and a use
  // at 101, one half-life later, this gives 101 + log2(1.5), about 101.585: a score of 1.5 at that
  // moment, the old use at half and the new one whole.
  return high + std::log2(1.0 + std::exp2(low - high));
}

double UsageScoreAt(double rank, qint64 when) {
  return std::exp2(rank - double(when) / kUsageHalfLifeSeconds);
}

Outcome RecordUse(SnippetDatabase& db, qint64 snippetId, qint64 when) {
  const auto failed = [&db] {
    // The error is taken before the ROLLBACK runs, so the rollback's own result cannot replace it.
    Outcome outcome = Outcome::Failure(LastErrorText(db), db.lastErrorCode);
    Execute(db, QStringLiteral("ROLLBACK;"));
    return outcome;
  };
  // Read and written under one write lock, so two uses at once both count.
  if (!Execute(db, QStringLiteral("BEGIN IMMEDIATE;")))
    return Outcome::Failure(LastErrorText(db), db.lastErrorCode);
  std::optional<double> rank;
  qint64 count = 0, last = 0;
  {
    Statement read = Query(
        db, QStringLiteral("SELECT rank, use_count, last_used FROM snippet_usage WHERE snippet_id = ?1"),
        {snippetId});
    if (!read) return failed();
    if (read.NextRow()) {
      rank = read.ColumnDouble(0);
      count = read.ColumnInteger64(1);
      last = read.ColumnInteger64(2);
    } else if (!LastErrorText(db).isEmpty()) {
      return failed();
    }
  }
  // A clock set back does not make the last use older than it was.
  if (!Execute(db,
               QStringLiteral("INSERT OR REPLACE INTO snippet_usage (snippet_id, use_count, "
                              "last_used, rank) VALUES (?1, ?2, ?3, ?4)"),
               {snippetId, count + 1, std::max(last, when), RankAfterUse(rank, when)}) ||
      !Execute(db, QStringLiteral("COMMIT;"))) {
    return failed();
  }
  return Outcome::Success();
}

bool HasUsageTable(SnippetDatabase& db) {
  Statement found = Query(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = "
                                             "'table' AND name = 'snippet_usage'"));
  return found && found.NextRow() && found.ColumnInteger(0) > 0;
}

std::optional<QHash<qint64, SnippetUsage>> ReadUsage(SnippetDatabase& db) {
  QHash<qint64, SnippetUsage> usage;
  if (!HasUsageTable(db)) {
    // HasUsageTable also says false when its query fails; the error text tells that from a missing
    // table.
    if (!LastErrorText(db).isEmpty()) return std::nullopt;
    return usage;
  }
  Statement rows = Query(
      db, QStringLiteral("SELECT snippet_id, use_count, last_used, rank FROM snippet_usage"));
  if (!rows) return std::nullopt;
  while (rows.NextRow()) {
    SnippetUsage& u = usage[rows.ColumnInteger64(0)];
    u.count = rows.ColumnInteger64(1);
    u.lastUsed = rows.ColumnInteger64(2);
    u.rank = rows.ColumnDouble(3);
  }
  if (!LastErrorText(db).isEmpty()) return std::nullopt;
  return usage;
}
