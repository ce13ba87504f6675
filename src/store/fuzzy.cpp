#include "store/fuzzy.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kScoreMatch = 16;
constexpr int kScoreGapStart = -3;
constexpr int kScoreGapExtension = -1;
// A word's start is worth half a match: the bonus is gone once a gap grows past about
// eight characters, the length of a common word.
constexpr int kBonusBoundary = kScoreMatch / 2;
constexpr int kBonusNonWord = kScoreMatch / 2;
constexpr int kBonusCamel123 = kBonusBoundary + kScoreGapExtension;
constexpr int kBonusConsecutive = -(kScoreGapStart + kScoreGapExtension);
constexpr int kBonusFirstCharMultiplier = 2;
constexpr int kBonusBoundaryWhite = kBonusBoundary + 2;
constexpr int kBonusBoundaryDelimiter = kBonusBoundary + 1;

enum CharClass { White, NonWord, Delimiter, Lower, Upper, Letter, Number };

CharClass AsciiClass(char16_t u) {
  if (u >= 'a' && u <= 'z') return Lower;
  if (u >= 'A' && u <= 'Z') return Upper;
  if (u >= '0' && u <= '9') return Number;
  if (u == ' ' || (u >= '\t' && u <= '\r')) return White;
  if (u == '/' || u == ',' || u == ':' || u == ';' || u == '|') return Delimiter;
  return NonWord;
}

// Looked up for ASCII, which nearly every command is.
const std::array<CharClass, 128> kAsciiClasses = [] {
  std::array<CharClass, 128> classes{};
  for (char16_t u = 0; u < 128; ++u) classes[u] = AsciiClass(u);
  return classes;
}();

CharClass ClassOf(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80) return kAsciiClasses[u];
  if (c.isLower()) return Lower;
  if (c.isUpper()) return Upper;
  if (c.isNumber()) return Number;
  if (c.isLetter()) return Letter;
  if (c.isSpace()) return White;
  return NonWord;
}

int BonusFor(CharClass before, CharClass at) {
  if (at >= NonWord) {
    switch (before) {
      case White: return kBonusBoundaryWhite;
      case Delimiter: return kBonusBoundaryDelimiter;
      case NonWord: return kBonusBoundary;
      default: break;
    }
  }
  if ((before == Lower && at == Upper) || (before != Number && at == Number)) return kBonusCamel123;
  switch (at) {
    case NonWord:
    case Delimiter: return kBonusNonWord;
    case White: return kBonusBoundaryWhite;
    default: return 0;
  }
}

template <typename Unit>
std::optional<int> Score(std::basic_string_view<Unit> lowered, QStringView text,
                         std::basic_string_view<Unit> pattern) {
  const int m = int(pattern.size());
  const int n = int(lowered.size());
  if (m == 0) return 0;
  if (m > n) return std::nullopt;
  // Phase 1: is every character there in order? The first place of each, and the last place
  // of the last, bound the part of the text worth scoring.
  thread_local std::vector<int> first;
  first.assign(std::size_t(m), 0);
  int found = 0, lastAt = 0;
  for (int k = 0; k < n; ++k) {
    if (lowered[std::size_t(k)] != pattern[std::size_t(std::min(found, m - 1))]) continue;
    if (found < m) first[std::size_t(found++)] = k;
    lastAt = k;
  }
  if (found < m) return std::nullopt;
  // Phase 2: from the first place of the first character on (before it every score is
  // 0), each place's bonus and the first row of scores. Arrays are indexed from there.
  const int f0 = first[0];
  const int width = lastAt - f0 + 1;
  thread_local std::vector<int> bonus, h0, c0, h, c;
  bonus.resize(std::size_t(width));
  h0.resize(std::size_t(width));
  c0.resize(std::size_t(width));
  CharClass before = f0 > 0 ? ClassOf(text[f0 - 1]) : White;
  const Unit first0 = pattern[0];
  int best = 0, previous = 0;
  bool inGap = false;
  for (int x = 0; x < width; ++x) {
    const CharClass at = ClassOf(text[f0 + x]);
    bonus[std::size_t(x)] = BonusFor(before, at);
    before = at;
    if (lowered[std::size_t(f0 + x)] == first0) {
      const int score = kScoreMatch + bonus[std::size_t(x)] * kBonusFirstCharMultiplier;
      h0[std::size_t(x)] = score;
      c0[std::size_t(x)] = 1;
      if (m == 1 && score > best) {
        best = score;
        if (bonus[std::size_t(x)] >= kBonusBoundary) break;
      }
      inGap = false;
    } else {
      h0[std::size_t(x)] = std::max(previous + (inGap ? kScoreGapExtension : kScoreGapStart), 0);
      c0[std::size_t(x)] = 0;
      inGap = true;
    }
    previous = h0[std::size_t(x)];
  }
  if (m == 1) return best;
  // Phase 3: the score matrix, one row per pattern character from its first place on. A
  // row reads only what the row above wrote (from that row's first place on) and what it
  // wrote itself, so nothing needs clearing first.
  h.resize(std::size_t(width) * std::size_t(m));
  c.resize(std::size_t(width) * std::size_t(m));
  std::copy(h0.begin(), h0.begin() + width, h.begin());
  std::copy(c0.begin(), c0.begin() + width, c.begin());
  for (int row = 1; row < m; ++row) {
    const int f = first[std::size_t(row)];
    const Unit wanted = pattern[std::size_t(row)];
    const std::size_t base = std::size_t(row) * std::size_t(width);
    const std::size_t above = base - std::size_t(width);
    inGap = false;
    h[base + std::size_t(f - f0 - 1)] = 0;  // left of the first place: nothing yet
    for (int x = f - f0; x < width; ++x) {
      const std::size_t ux = std::size_t(x);
      const int left = h[base + ux - 1];
      const int s2 = left + (inGap ? kScoreGapExtension : kScoreGapStart);
      int s1 = 0, consecutive = 0;
      if (lowered[std::size_t(f0 + x)] == wanted) {
        s1 = h[above + ux - 1] + kScoreMatch;
        int b = bonus[ux];
        consecutive = c[above + ux - 1] + 1;
        if (consecutive > 1) {
          const int chunkStart = bonus[std::size_t(x - consecutive + 1)];
          // A word's start inside a run begins a run of its own.
          if (b >= kBonusBoundary && b > chunkStart) consecutive = 1;
          else b = std::max({b, kBonusConsecutive, chunkStart});
        }
        if (s1 + b < s2) {
          s1 += bonus[ux];
          consecutive = 0;
        } else {
          s1 += b;
        }
      }
      c[base + ux] = consecutive;
      inGap = s1 < s2;
      const int score = std::max({s1, s2, 0});
      if (row == m - 1 && score > best) best = score;
      h[base + ux] = score;
    }
  }
  return best;
}

}  // namespace

std::optional<int> FuzzyScore(std::string_view lowered, QStringView text, std::string_view pattern) {
  return Score<char>(lowered, text, pattern);
}

std::optional<int> FuzzyScore(std::u16string_view lowered, QStringView text,
                              std::u16string_view pattern) {
  return Score<char16_t>(lowered, text, pattern);
}

std::optional<int> FuzzyScoreBound(std::string_view lowered, std::string_view pattern) {
  // The largest bonus any character can carry, a consecutive one included.
  constexpr int kBonusMost = std::max({kBonusBoundaryWhite, kBonusBoundaryDelimiter, kBonusBoundary,
                                       kBonusNonWord, kBonusCamel123, kBonusConsecutive});
  const int m = int(pattern.size());
  const int most = m * (kScoreMatch + kBonusMost) + kBonusMost * (kBonusFirstCharMultiplier - 1);
  if (m < 2 || m > 64) {
    std::size_t at = 0;
    for (const char c : pattern) {
      at = lowered.find(c, at);
      if (at == std::string_view::npos) return std::nullopt;
      ++at;
    }
    return most;
  }
  // rowsOf[c]: the pattern's characters that are c, one bit each; made once per pattern, as
  // a search asks about one pattern for many entries in a row.
  thread_local std::string rowsPattern;
  thread_local std::array<std::uint64_t, 256> rowsOf{};
  if (rowsPattern != pattern) {
    rowsOf.fill(0);
    for (int r = 0; r < m; ++r)
      rowsOf[static_cast<unsigned char>(pattern[std::size_t(r)])] |= std::uint64_t(1) << r;
    rowsPattern = pattern;
  }
  // Only from the first place of the pattern's first character to the last of its last
  // can an alignment lie: what is outside counts for nothing.
  const std::size_t from = lowered.find(pattern.front());
  const std::size_t to = lowered.rfind(pattern.back());
  if (from == std::string_view::npos || to == std::string_view::npos || to < from) return std::nullopt;
  // Two things every alignment must pay for. For each neighbouring pair r, r + 1: the least
  // distance from a place of the first to a later place of the second. And the narrowest
  // stretch of the text that holds the whole pattern in order (none: it is not there),
  // found by keeping, for each pattern character, the latest start of the pattern's
  // beginning up to it.
  constexpr int kFar = 1 << 30;
  int distance[64], last[64], start[64];
  std::fill(distance, distance + m - 1, kFar);
  std::fill(last, last + m, -kFar);
  std::fill(start, start + m, -kFar);
  int narrowest = kFar;
  for (int x = int(from); x <= int(to); ++x) {
    const std::uint64_t rows = rowsOf[static_cast<unsigned char>(lowered[std::size_t(x)])];
    if (!rows) continue;
    if ((rows & (rows - 1)) == 0) {  // one pattern character, the usual case
      const int r = __builtin_ctzll(rows);
      if (r > 0) {
        distance[r - 1] = std::min(distance[r - 1], x - last[r - 1]);
        start[r] = start[r - 1];
      } else {
        start[0] = x;
      }
      if (r == m - 1 && start[r] >= 0) narrowest = std::min(narrowest, x - start[r] + 1);
      last[r] = x;
      continue;
    }
    // Pairs whose second character is here, before this place counts as a first one; the
    // later characters first for the same reason.
    for (std::uint64_t seconds = rows >> 1; seconds; seconds &= seconds - 1) {
      const int r = __builtin_ctzll(seconds);
      distance[r] = std::min(distance[r], x - last[r]);
    }
    for (std::uint64_t here = rows; here;) {
      const int r = 63 - __builtin_clzll(here);
      here &= ~(std::uint64_t(1) << r);
      start[r] = r == 0 ? x : start[r - 1];
      if (r == m - 1 && start[r] >= 0) narrowest = std::min(narrowest, x - start[r] + 1);
    }
    for (std::uint64_t firsts = rows; firsts; firsts &= firsts - 1) last[__builtin_ctzll(firsts)] = x;
  }
  if (narrowest >= kFar) return std::nullopt;
  // A gap of g characters costs the gap's start and g - 1 extensions, but never more than
  // the score so far, which is at least one match.
  const auto gapCost = [](int gap) {
    return gap < 1 ? 0 : std::min(-kScoreGapStart - kScoreGapExtension * (gap - 1), kScoreMatch);
  };
  int pairs = 0;
  for (int r = 0; r + 1 < m; ++r) pairs += gapCost(distance[r] - 1);
  // The gaps together are at least as long as the narrowest stretch less the pattern, and
  // cost at least what one gap that long costs.
  return most - std::max(pairs, gapCost(narrowest - m));
}
