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
    const ResultEntry& e = list[std::size_t(matches[k])];
    group[k] = std::uint8_t((e.favorite == 1 ? 0 : kPlaces) + int(placeOf(k)));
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
          begin, end, [&list](std::int32_t i) { return list[std::size_t(i)].usage > 0; });
      std::stable_sort(begin, used, [&list](std::int32_t a, std::int32_t b) {
        return list[std::size_t(a)].usage > list[std::size_t(b)].usage;
      });
    }
  }
  matches = std::move(sorted);
}

// Puts the first `ordered` of `matches` (in list order) in best order, as Arrange would,
// and the rest after them in no particular order. Only what can reach those first rows is
// placed: every pinned entry; then, place by place, the used entries in order of usage and
// the others in list order, until the rows are full. The first of a place met in list order
// are the first of that place in the order, so a long list is seldom read to its end, and
// whether an entry is pinned or used is one byte of the list's, not the entry itself.
void ArrangeFirst(const ResultEntries& list, std::vector<std::int32_t>& matches,
                  const ResultEntries::PlaceProbe& probe, std::size_t ordered) {
  struct Special {
    double usage;
    std::size_t at;  // position in matches
  };
  std::vector<Special> pinned, used;
  for (std::size_t k = 0; k < matches.size(); ++k) {
    const std::size_t i = std::size_t(matches[k]);
    if (!list.PinnedOrUsed(i)) continue;
    const ResultEntry& e = list[i];
    (e.favorite == 1 ? pinned : used).push_back({e.usage, k});
  }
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
    for (const Special& p : pinned) placed.push_back({placeAt(p.at), p.usage, p.at});
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
      return a.place != b.place ? a.place < b.place : a.usage > b.usage;
    });
    for (const Placed& p : placed) head.push_back(p.at);
  }
  // The used entries come off a heap by usage (ties in list order), each placed only when
  // it comes off; those of a later place wait there in the order they came.
  const auto lessUsed = [](const Special& a, const Special& b) {
    return a.usage != b.usage ? a.usage < b.usage : a.at > b.at;
  };
  std::make_heap(used.begin(), used.end(), lessUsed);
  auto heapEnd = used.end();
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
    while (head.size() < ordered && heapEnd != used.begin()) {
      std::pop_heap(used.begin(), heapEnd, lessUsed);
      --heapEnd;
      const int at = placeAt(heapEnd->at);
      if (at == place) head.push_back(heapEnd->at);
      else usedOfPlace[at].push_back(heapEnd->at);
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

// The summed score of every word in entry i's command, or nothing when one is missing. An
// entry that matches the words themselves is shown above every scattered match whatever its
// score: for it only whether it holds them scattered is worked out (to keep it for the next,
// longer text), which is most of the entries a short text finds.
std::optional<int> FuzzyScoreOf(const ResultEntries& list, std::size_t i, const QStringList& words,
                                const std::vector<std::string>& asciiWords, bool exact) {
  const ResultEntry& e = list[i];
  int total = 0;
  QString lowered;  // made only for a word with other characters than ASCII
  for (qsizetype w = 0; w < words.size(); ++w) {
    std::optional<int> score;
    if (!asciiWords[std::size_t(w)].empty()) {
      const std::string_view command = list.CommandSketch(i);
      if (!HoldsInOrder(command, asciiWords[std::size_t(w)])) return std::nullopt;
      score = exact ? 0 : FuzzyScore(command, e.command, asciiWords[std::size_t(w)]);
    } else {
      if (lowered.isNull()) lowered = e.command.toLower();
      // Lower-casing keeps the length for all but a few characters; those are left out.
      if (lowered.size() != e.command.size()) return std::nullopt;
      score = FuzzyScore(std::u16string_view(reinterpret_cast<const char16_t*>(lowered.utf16()),
                                             std::size_t(lowered.size())),
                         e.command,
                         std::u16string_view(reinterpret_cast<const char16_t*>(words[w].utf16()),
                                             std::size_t(words[w].size())));
    }
    if (!score) return std::nullopt;
    total += *score;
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
  // The longest word, likely the rarest, is scanned for in the whole list; the others are
  // looked for only in the entries it found.
  qsizetype scanned = 0;
  for (qsizetype w = 1; w < words.size(); ++w)
    if (words[w].size() > words[scanned].size()) scanned = w;
  MatchFilter first = filter;
  first.text = words.value(scanned);
  std::vector<std::int32_t> matches = list.FindMatches(first, scan);
  for (qsizetype w = 0; w < words.size() && !matches.empty(); ++w)
    if (w != scanned) matches = list.FindMatchesAmong(matches, words[w], scan);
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
                                       FuzzyMemory& memory) {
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
    list.PrepareMatching();
  }
  std::vector<char> isExact(list.size(), 0);
  for (const std::int32_t i : exact) isExact[std::size_t(i)] = 1;
  struct Scored {
    int score;
    std::int32_t index;
  };
  std::vector<Scored> scored;
  std::vector<std::int32_t> survivors;
  survivors.reserve(candidates.size());
  for (const std::int32_t i : candidates) {
    const std::optional<int> score =
        FuzzyScoreOf(list, std::size_t(i), words, asciiWords, isExact[std::size_t(i)] != 0);
    if (!score) continue;
    survivors.push_back(i);
    if (!isExact[std::size_t(i)]) scored.push_back({*score, i});
  }
  memory.list = &list;
  memory.listSize = list.size();
  memory.text = filter.text;
  memory.category = filter.category;
  memory.allCategories = filter.allCategories;
  memory.survivors = std::move(survivors);
  std::sort(scored.begin(), scored.end(), [&list](const Scored& a, const Scored& b) {
    if (a.score != b.score) return a.score > b.score;
    const ResultEntry& x = list[std::size_t(a.index)];
    const ResultEntry& y = list[std::size_t(b.index)];
    if (x.favorite != y.favorite) return x.favorite > y.favorite;
    if (x.usage != y.usage) return x.usage > y.usage;
    return a.index < b.index;
  });
  std::vector<std::int32_t> order;
  order.reserve(scored.size());
  for (const Scored& s : scored) order.push_back(s.index);
  return order;
}
