#include "store/ranking.h"

#include <algorithm>
#include <cstring>

#include "store/fuzzy.h"

namespace {

constexpr int kPlaces = int(MatchPlace::Nowhere) + 1;

// Sorts `matches` (in list order) by pinned first, then the place `placeOf` gives, then
// usage, keeping list order (newest first) among equals. A counting sort into the groups,
// then within each group the used entries, usually few, sorted by their key ahead of the
// others: a long list costs two passes, not a comparison sort.
template <typename PlaceOf>
void Arrange(const ResultEntries& list, std::vector<std::int32_t>& matches, PlaceOf placeOf,
             bool byUsage) {
  std::vector<std::uint8_t> group(matches.size());
  std::size_t counts[2 * kPlaces + 1] = {};
  for (std::size_t k = 0; k < matches.size(); ++k) {
    group[k] = std::uint8_t((list.Pinned(std::size_t(matches[k])) ? 0 : kPlaces) + int(placeOf(k)));
    ++counts[group[k] + 1];
  }
  for (int g = 1; g <= 2 * kPlaces; ++g) counts[g] += counts[g - 1];
  std::vector<std::int32_t> sorted(matches.size());
  std::size_t next[2 * kPlaces];
  std::copy(counts, counts + 2 * kPlaces, next);
  for (std::size_t k = 0; k < matches.size(); ++k) sorted[next[group[k]]++] = matches[k];
  if (byUsage) {
    for (int g = 0; g < 2 * kPlaces; ++g) {
      const auto begin = sorted.begin() + std::ptrdiff_t(counts[g]);
      const auto end = sorted.begin() + std::ptrdiff_t(counts[g + 1]);
      const auto used = std::stable_partition(
          begin, end, [&list](std::int32_t i) { return list.Usage(std::size_t(i)) > 0; });
      std::stable_sort(begin, used, [&list](std::int32_t a, std::int32_t b) {
        return list.Usage(std::size_t(a)) > list.Usage(std::size_t(b));
      });
    }
  }
  matches = std::move(sorted);
}

// Puts the first `ordered` of `matches` (in list order) in best order, as Arrange would,
// and the rest after them in no particular order. Only what can reach those first rows is
// placed: every pinned entry; then, place by place, the used entries in order of usage and
// the others in list order, until the rows are full. The first of a place met in list order
// are the first of that place in the order, so a long list is seldom read to its end. The
// list keeps its pinned entries and its used ones in order of usage, with each entry's
// flags and usage beside the entries: the entries themselves are read only to place the
// few that can be shown.
void ArrangeFirst(const ResultEntries& list, std::vector<std::int32_t>& matches,
                  const ResultEntries::PlaceProbe& probe, std::size_t ordered) {
  const std::size_t n = matches.size();
  const std::vector<std::int32_t>& pinnedEntries = list.PinnedEntries();
  const std::vector<std::int32_t>& usedEntries = list.UsedByUsage();
  // Positions in matches: the pinned in list order, and (for few matches) the used in order
  // of usage, ties in list order.
  std::vector<std::size_t> pinned, used;
  // Few matches against the pinned and used: read the matches' bytes. Many: take the list's
  // own pinned and used, in order, and look each up among the matches (which are in list
  // order) as far as the rows need.
  const bool few = n <= 8 * (pinnedEntries.size() + usedEntries.size());
  const auto positionOf = [&](std::int32_t i) {
    const auto it = std::lower_bound(matches.begin(), matches.end(), i);
    return it != matches.end() && *it == i ? std::size_t(it - matches.begin()) : n;
  };
  if (few) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = std::size_t(matches[k]);
      if (list.PinnedOrUsed(i)) (list.Pinned(i) ? pinned : used).push_back(k);
    }
    std::stable_sort(used.begin(), used.end(), [&](std::size_t a, std::size_t b) {
      return list.Usage(std::size_t(matches[a])) > list.Usage(std::size_t(matches[b]));
    });
  } else {
    for (const std::int32_t i : pinnedEntries)
      if (const std::size_t k = positionOf(i); k < n) pinned.push_back(k);
  }
  std::size_t nextUsed = 0;
  // The next used match in order of usage, or n.
  const auto takeUsed = [&]() -> std::size_t {
    if (few) return nextUsed < used.size() ? used[nextUsed++] : n;
    while (nextUsed < usedEntries.size())
      if (const std::size_t k = positionOf(usedEntries[nextUsed++]); k < n) return k;
    return n;
  };
  const auto placeAt = [&](std::size_t k) {
    return int(list.PlaceOf(std::size_t(matches[k]), probe, true));
  };
  std::vector<std::size_t> head;  // positions in matches, in order
  {
    struct Placed {
      int place;
      double usage;
      std::size_t at;
    };
    std::vector<Placed> placed;
    placed.reserve(pinned.size());
    for (const std::size_t k : pinned)
      placed.push_back({placeAt(k), list.Usage(std::size_t(matches[k])), k});
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
      return a.place != b.place ? a.place < b.place : a.usage > b.usage;
    });
    for (const Placed& p : placed) head.push_back(p.at);
  }
  // The used entries are taken in order of usage, each placed only when taken; those of a
  // later place wait there in the order they came.
  std::vector<std::size_t> usedOfPlace[kPlaces];
  std::size_t usedTaken[kPlaces] = {};
  // The plain entries placed so far but not taken, in list order, and how far list order
  // has been read.
  std::vector<std::pair<std::size_t, int>> plainWaiting;
  std::size_t read = 0;
  for (int place = 0; place < int(MatchPlace::Nowhere) && head.size() < ordered; ++place) {
    std::vector<std::size_t>& waiting = usedOfPlace[place];
    for (; usedTaken[place] < waiting.size() && head.size() < ordered; ++usedTaken[place])
      head.push_back(waiting[usedTaken[place]]);
    while (head.size() < ordered) {
      const std::size_t k = takeUsed();
      if (k == n) break;
      const int at = placeAt(k);
      if (at == place) head.push_back(k);
      else usedOfPlace[at].push_back(k);
    }
    std::vector<std::pair<std::size_t, int>> stillWaiting;
    for (const auto& [k, at] : plainWaiting) {
      if (at == place && head.size() < ordered) head.push_back(k);
      else if (at != place) stillWaiting.push_back({k, at});
    }
    plainWaiting = std::move(stillWaiting);
    for (; read < matches.size() && head.size() < ordered; ++read) {
      if (list.PinnedOrUsed(std::size_t(matches[read]))) continue;
      const int at = placeAt(read);
      if (at == place) head.push_back(read);
      else plainWaiting.push_back({read, at});
    }
  }
  // The head goes to the front; what it displaces there fills the places it leaves.
  const std::size_t h = head.size();
  std::vector<std::int32_t> values(h);
  for (std::size_t j = 0; j < h; ++j) values[j] = matches[head[j]];
  std::vector<char> inFront(h, 0);
  std::vector<std::size_t> holes;
  for (const std::size_t k : head) {
    if (k < h) inFront[k] = 1;
    else holes.push_back(k);
  }
  std::size_t hole = 0;
  for (std::size_t k = 0; k < h; ++k)
    if (!inFront[k]) matches[holes[hole++]] = matches[k];
  std::copy(values.begin(), values.end(), matches.begin());
}

bool IsAscii(const QString& text) {
  return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Whether `pattern` is in `text` in order, scattered or not.
bool HoldsInOrder(std::string_view text, std::string_view pattern) {
  std::size_t at = 0;
  for (const char c : pattern) {
    const void* found = std::memchr(text.data() + at, c, text.size() - at);
    if (!found) return false;
    at = std::size_t(static_cast<const char*>(found) - text.data()) + 1;
  }
  return true;
}

// Entry i's command against every word of a fuzzy search. `holds`: each word's characters
// are there in order. `bound`: at least the summed score, worked out when `withBound` says
// so; `scored`: it is the score itself (words with other characters than ASCII are scored
// outright).
struct FuzzyCheck {
  bool holds = false;
  int bound = 0;
  bool scored = true;
};

FuzzyCheck CheckFuzzy(const ResultEntries& list, std::size_t i, const QStringList& words,
                      const std::vector<std::string>& asciiWords, bool withBound) {
  FuzzyCheck check;
  QString lowered;  // made only for a word with other characters than ASCII
  for (qsizetype w = 0; w < words.size(); ++w) {
    const std::string& ascii = asciiWords[std::size_t(w)];
    if (!ascii.empty()) {
      // The quick test first: most entries a longer text drops fail it.
      const std::string_view command = list.CommandSketch(i);
      if (!HoldsInOrder(command, ascii)) return {};
      check.scored = false;
      if (withBound) check.bound += FuzzyScoreBound(command, ascii).value_or(0);
      continue;
    }
    const QString& command = list[i].command;
    if (lowered.isNull()) lowered = command.toLower();
    // Lower-casing keeps the length for all but a few characters; those are left out.
    if (lowered.size() != command.size()) return {};
    const std::optional<int> score =
        FuzzyScore(std::u16string_view(reinterpret_cast<const char16_t*>(lowered.utf16()),
                                       std::size_t(lowered.size())),
                   command,
                   std::u16string_view(reinterpret_cast<const char16_t*>(words[w].utf16()),
                                       std::size_t(words[w].size())));
    if (!score) return {};
    check.bound += *score;
  }
  check.holds = true;
  return check;
}

// The summed score of entry i, which holds every word in order.
int FuzzyScoreOf(const ResultEntries& list, std::size_t i, const QStringList& words,
                 const std::vector<std::string>& asciiWords) {
  int total = 0;
  QString lowered;
  for (qsizetype w = 0; w < words.size(); ++w) {
    const std::string& ascii = asciiWords[std::size_t(w)];
    std::optional<int> score;
    if (!ascii.empty()) {
      score = FuzzyScore(list.CommandSketch(i), list[i].command, ascii);
    } else {
      if (lowered.isNull()) lowered = list[i].command.toLower();
      score = FuzzyScore(std::u16string_view(reinterpret_cast<const char16_t*>(lowered.utf16()),
                                             std::size_t(lowered.size())),
                         list[i].command,
                         std::u16string_view(reinterpret_cast<const char16_t*>(words[w].utf16()),
                                             std::size_t(words[w].size())));
    }
    total += score.value_or(0);
  }
  return total;
}

}  // namespace

QStringList SearchWords(const QString& text) {
  return text.split(u' ', Qt::SkipEmptyParts);
}

std::vector<std::int32_t> OrderedMatches(const ResultEntries& list, const MatchFilter& filter,
                                         MatchOrder order, MatchScan scan, std::size_t ordered) {
  if (!order.bestMatches) {
    std::vector<std::int32_t> matches = list.FindMatches(filter, scan);
    if (order.mostUsed) Arrange(list, matches, [](std::size_t) { return MatchPlace::CommandStart; }, true);
    return matches;
  }
  const QStringList words = SearchWords(filter.text);
  std::vector<std::int32_t> matches = list.FindMatchesOfEach(words, filter, scan);
  if (words.isEmpty()) {
    Arrange(list, matches, [](std::size_t) { return MatchPlace::CommandStart; }, true);
  } else if (ordered < matches.size()) {
    ArrangeFirst(list, matches, ResultEntries::MakePlaceProbe(words[0]), ordered);
  } else {
    const ResultEntries::PlaceProbe probe = ResultEntries::MakePlaceProbe(words[0]);
    std::vector<MatchPlace> places(matches.size());
    for (std::size_t k = 0; k < matches.size(); ++k)
      places[k] = list.PlaceOf(std::size_t(matches[k]), probe, true);
    Arrange(list, matches, [&places](std::size_t k) { return places[k]; }, true);
  }
  return matches;
}

std::vector<std::int32_t> FuzzyMatches(const ResultEntries& list, const MatchFilter& filter,
                                       const std::vector<std::int32_t>& exact,
                                       FuzzyMemory& memory, std::size_t ordered) {
  const QStringList words = SearchWords(filter.text);
  if (words.isEmpty()) {
    memory = FuzzyMemory();
    return {};
  }
  std::vector<std::string> asciiWords;
  for (const QString& word : words) asciiWords.push_back(IsAscii(word) ? word.toStdString() : std::string());
  // Only a text that grew (same list, same category) keeps the last survivors.
  const bool grew = memory.list == &list && memory.listSize == list.size() &&
                    !memory.text.isEmpty() && filter.text.startsWith(memory.text) &&
                    memory.category == filter.category &&
                    memory.allCategories == filter.allCategories;
  std::vector<std::int32_t> candidates;
  if (grew) {
    candidates = std::move(memory.survivors);
  } else {
    MatchFilter everyone = filter;
    everyone.text.clear();
    candidates = list.FindMatches(everyone);
  }
  list.PrepareMatching();
  std::vector<char> isExact(list.size(), 0);
  for (const std::int32_t i : exact) isExact[std::size_t(i)] = 1;
  // The ASCII words' letters: an entry missing one anywhere is passed over unread.
  ResultEntries::AsciiSet letters{};
  for (const std::string& word : asciiWords)
    for (const char c : word) letters[std::size_t(c) >> 6] |= std::uint64_t(1) << (c & 63);
  struct Scored {
    int score;  // or, until scored, its bound
    std::int32_t index;
    bool scored;
  };
  std::vector<Scored> scattered;
  // Bounds pick what to score when only some rows are wanted in order, and some are.
  const bool boundsWanted = ordered > 0 && ordered != SIZE_MAX;
  std::vector<std::int32_t> survivors;
  survivors.reserve(candidates.size());
  for (const std::int32_t i : candidates) {
    const ResultEntries::AsciiSet& present = list.AsciiLetters(std::size_t(i));
    if ((present[0] & letters[0]) != letters[0] || (present[1] & letters[1]) != letters[1]) continue;
    // An exact match is shown above every scattered one whatever it scores: it is only
    // kept for the next, longer text, which will look at it again anyway.
    if (isExact[std::size_t(i)]) {
      survivors.push_back(i);
      continue;
    }
    const FuzzyCheck check = CheckFuzzy(list, std::size_t(i), words, asciiWords, boundsWanted);
    if (!check.holds) continue;
    survivors.push_back(i);
    scattered.push_back({check.bound, i, check.scored});
  }
  memory.list = &list;
  memory.listSize = list.size();
  memory.text = filter.text;
  memory.category = filter.category;
  memory.allCategories = filter.allCategories;
  memory.survivors = std::move(survivors);

  const auto scoreOf = [&](Scored& s) {
    if (!s.scored) s.score = FuzzyScoreOf(list, std::size_t(s.index), words, asciiWords);
    s.scored = true;
  };
  const auto better = [&list](const Scored& a, const Scored& b) {
    if (a.score != b.score) return a.score > b.score;
    const std::size_t x = std::size_t(a.index), y = std::size_t(b.index);
    if (list.Pinned(x) != list.Pinned(y)) return list.Pinned(x);
    if (list.Usage(x) != list.Usage(y)) return list.Usage(x) > list.Usage(y);
    return a.index < b.index;
  };
  std::vector<std::int32_t> order;
  order.reserve(scattered.size());
  if (ordered >= scattered.size()) {
    for (Scored& s : scattered) scoreOf(s);
    std::sort(scattered.begin(), scattered.end(), better);
    for (const Scored& s : scattered) order.push_back(s.index);
    return order;
  }
  // Only the first `ordered` are shown: entries are scored from the highest bound down,
  // the best so far kept on a heap (the worst of them on top), until no bound left can
  // reach the worst kept; the others follow unscored.
  std::vector<std::size_t> byBound(scattered.size());
  {
    int highest = 0;
    for (const Scored& s : scattered) highest = std::max(highest, s.score);
    std::vector<std::size_t> counts(std::size_t(highest) + 2, 0);
    for (const Scored& s : scattered) ++counts[std::size_t(highest - std::max(s.score, 0)) + 1];
    for (std::size_t b = 1; b < counts.size(); ++b) counts[b] += counts[b - 1];
    for (std::size_t k = 0; k < scattered.size(); ++k)
      byBound[counts[std::size_t(highest - std::max(scattered[k].score, 0))]++] = k;
  }
  std::vector<Scored> best;
  for (const std::size_t k : byBound) {
    Scored& s = scattered[k];
    if (ordered == 0 || (best.size() == ordered && s.score < best.front().score)) break;
    scoreOf(s);
    if (best.size() < ordered) {
      best.push_back(s);
      std::push_heap(best.begin(), best.end(), better);
    } else if (better(s, best.front())) {
      std::pop_heap(best.begin(), best.end(), better);
      best.back() = s;
      std::push_heap(best.begin(), best.end(), better);
    }
  }
  std::sort(best.begin(), best.end(), better);
  std::vector<char>& placed = isExact;  // no scattered entry is exact: its marks serve
  for (const Scored& s : best) {
    order.push_back(s.index);
    placed[std::size_t(s.index)] = 1;
  }
  for (const Scored& s : scattered)
    if (!placed[std::size_t(s.index)]) order.push_back(s.index);
  return order;
}
