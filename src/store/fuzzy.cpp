#include "store/fuzzy.h"

#include <algorithm>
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

CharClass ClassOf(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80) {
    if (u >= 'a' && u <= 'z') return Lower;
    if (u >= 'A' && u <= 'Z') return Upper;
    if (u >= '0' && u <= '9') return Number;
    if (u == ' ' || (u >= '\t' && u <= '\r')) return White;
    if (u == '/' || u == ',' || u == ':' || u == ';' || u == '|') return Delimiter;
    return NonWord;
  }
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
  // Phase 2: each place's bonus, and the first row of scores.
  thread_local std::vector<int> bonus, h0, c0, h, c;
  bonus.assign(std::size_t(lastAt + 1), 0);
  h0.assign(std::size_t(lastAt + 1), 0);
  c0.assign(std::size_t(lastAt + 1), 0);
  CharClass before = White;
  const Unit first0 = pattern[0];
  int best = 0, previous = 0;
  bool inGap = false;
  for (int k = 0; k <= lastAt; ++k) {
    const CharClass at = ClassOf(text[k]);
    bonus[std::size_t(k)] = BonusFor(before, at);
    before = at;
    if (lowered[std::size_t(k)] == first0) {
      const int score = kScoreMatch + bonus[std::size_t(k)] * kBonusFirstCharMultiplier;
      h0[std::size_t(k)] = score;
      c0[std::size_t(k)] = 1;
      if (m == 1 && score > best) {
        best = score;
        if (bonus[std::size_t(k)] >= kBonusBoundary) break;
      }
      inGap = false;
    } else {
      h0[std::size_t(k)] = std::max(previous + (inGap ? kScoreGapExtension : kScoreGapStart), 0);
      c0[std::size_t(k)] = 0;
      inGap = true;
    }
    previous = h0[std::size_t(k)];
  }
  if (m == 1) return best;
  // Phase 3: the score matrix, one row per pattern character from its first place on.
  const int f0 = first[0];
  const int width = lastAt - f0 + 1;
  h.assign(std::size_t(width) * std::size_t(m), 0);
  c.assign(std::size_t(width) * std::size_t(m), 0);
  std::copy(h0.begin() + f0, h0.begin() + lastAt + 1, h.begin());
  std::copy(c0.begin() + f0, c0.begin() + lastAt + 1, c.begin());
  for (int row = 1; row < m; ++row) {
    const int f = first[std::size_t(row)];
    const Unit wanted = pattern[std::size_t(row)];
    const std::size_t base = std::size_t(row) * std::size_t(width);
    const std::size_t above = base - std::size_t(width);
    inGap = false;
    h[base + std::size_t(f - f0 - 1)] = 0;  // left of the first place: nothing yet
    for (int col = f; col <= lastAt; ++col) {
      const std::size_t x = std::size_t(col - f0);
      const int left = h[base + x - 1];
      const int s2 = left + (inGap ? kScoreGapExtension : kScoreGapStart);
      int s1 = 0, consecutive = 0;
      if (lowered[std::size_t(col)] == wanted) {
        s1 = h[above + x - 1] + kScoreMatch;
        int b = bonus[std::size_t(col)];
        consecutive = c[above + x - 1] + 1;
        if (consecutive > 1) {
          const int chunkStart = bonus[std::size_t(col - consecutive + 1)];
          // A word's start inside a run begins a run of its own.
          if (b >= kBonusBoundary && b > chunkStart) consecutive = 1;
          else b = std::max({b, kBonusConsecutive, chunkStart});
        }
        if (s1 + b < s2) {
          s1 += bonus[std::size_t(col)];
          consecutive = 0;
        } else {
          s1 += b;
        }
      }
      c[base + x] = consecutive;
      inGap = s1 < s2;
      const int score = std::max({s1, s2, 0});
      if (row == m - 1 && score > best) best = score;
      h[base + x] = score;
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
