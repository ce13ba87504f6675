#pragma once
// How much each snippet is used: a copy or paste from the window, a choice in the picker.
// Every use adds one to a score that halves every fourteen days. What is stored is not the
// score but a key that orders snippets as their scores would at any later moment,
//   rank = log2(score at the last use) + last use / half-life,
// because score(t) = 2^(rank - t / half-life): every score decays alike, so the order of the
// keys never changes with time and nothing is ever recomputed. A snippet never used has no
// row and ranks below every used one (key 0).
#include <QHash>
#include <QString>
#include <optional>

#include "store/database.h"
#include "store/outcome.h"

constexpr double kUsageHalfLifeSeconds = 14.0 * 24 * 60 * 60;

struct SnippetUsage {
  qint64 count = 0;
  qint64 lastUsed = 0;  // seconds since 1970, UTC
  double rank = 0;
};

// The key after one more use at `when` (seconds since 1970) of a snippet whose key was
// `rank` (nothing: its first use).
double RankAfterUse(std::optional<double> rank, qint64 when);
// The decayed score a key stands for at `when`: the uses, each worth half as much every
// half-life since it was made.
double UsageScoreAt(double rank, qint64 when);

// Counts one use of the snippet with row id `snippetId` at `when`.
Outcome RecordUse(SnippetDatabase& db, qint64 snippetId, qint64 when);
// Every snippet's usage by row id. A library from before usage was kept reads as one that
// nobody used; nothing when the read fails.
std::optional<QHash<qint64, SnippetUsage>> ReadUsage(SnippetDatabase& db);
// Whether the library has the usage table (a library opened without being brought up to
// date may not).
bool HasUsageTable(SnippetDatabase& db);

