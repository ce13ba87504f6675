#pragma once
// The orders a search can show its matches in, besides the window's own (pinned first, then
// newest, which is the list's order):
//  - best matches first: the search text's words (split at spaces) must each match as the
//    match rule matches its text; then pinned first, then by where the first word was found
//    (MatchPlace), then most used, then newest;
//  - most used first: the match rule as it is; pinned first, then most used, then newest.
// Usage only ever breaks ties: it never lifts a worse match above a better one.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstddef>
#include <vector>

#include "store/result_list.h"

struct MatchOrder {
  bool bestMatches = false;
  bool mostUsed = false;
};

// The words of a trimmed, lower-cased search text, split at spaces.
QStringList SearchWords(const QString& text);

// The positions of the entries that pass, in the order chosen. Only the first `ordered` need
// be in order (a page of the window); those after them are the other matches, in no order
// to rely on: a long list is then not placed entry by entry.
std::vector<std::int32_t> OrderedMatches(const ResultEntries& list, const MatchFilter& filter,
                                         MatchOrder order, MatchScan scan = MatchScan::Widest,
                                         std::size_t ordered = SIZE_MAX);

// What the last fuzzy search kept, so a text that only grew rescores only those entries: an
// entry that does not match a text fuzzily does not match a longer one either. The exact
// matches are kept unchecked (they are looked at again with the longer text), so the
// survivors may hold a few entries more than those that match.
struct FuzzyMemory {
  const ResultEntries* list = nullptr;
  std::size_t listSize = 0;
  QString text, category;
  bool allCategories = true;
  std::vector<std::int32_t> survivors;  // at least every entry whose command holds each word scattered
};

// The entries whose command holds every word of the filter's text as scattered characters
// but that are not among `exact`, best first: by the score fzf's second algorithm gives
// (summed over the words), then pinned, most used, newest. They all belong below every exact
// match. As with OrderedMatches only the first `ordered` need be in order; the others
// follow in no order to rely on, most of them not scored at all.
std::vector<std::int32_t> FuzzyMatches(const ResultEntries& list, const MatchFilter& filter,
                                       const std::vector<std::int32_t>& exact,
                                       FuzzyMemory& memory, std::size_t ordered = SIZE_MAX);
