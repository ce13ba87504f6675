#include "store/result_list.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/fixed_text.h"

namespace {
constexpr QChar kJoin = QChar(0);

// Position of the first `key` in [p, end), or end. Inlined SSE2 (every x86-64 has it):
// with a common character there is a hit in nearly every entry, and the call into a
// library search for each hit cost more than the scan itself.
inline const char16_t* FindUnit(const char16_t* p, const char16_t* end, char16_t key) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi16(static_cast<short>(key));
  while (end - p >= 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const int hitsA = _mm_movemask_epi8(_mm_cmpeq_epi16(a, wanted));
    const int hitsB = _mm_movemask_epi8(_mm_cmpeq_epi16(b, wanted));
    if (hitsA | hitsB) {
      if (hitsA) return p + __builtin_ctz(unsigned(hitsA)) / 2;
      return p + 8 + __builtin_ctz(unsigned(hitsB)) / 2;
    }
    p += 16;
  }
#endif
  while (p < end && *p != key) ++p;
  return p;
}

// How often a character turns up in commands and prose, roughly: the search anchors on the
// needle's rarest character so the vectorised scan stops at few false candidates.
int Commonness(QChar c) {
  static constexpr char kCommonFirst[] = " etaoinsrhldcumfpgwybvk-./";
  const char16_t u = c.unicode();
  if (u >= 0x80) return 0;
  for (int i = 0; kCommonFirst[i]; ++i)
    if (kCommonFirst[i] == u) return int(sizeof kCommonFirst) - i;
  return 1;
}
}  // namespace

void SetEntryTexts(ResultEntry& entry, const QString& command, const QString& description,
                   const QString& category, const QString& notes) {
  entry.command = CutToCapacity(command, kCommandCapacity);
  entry.description = CutToCapacity(description, kDescriptionCapacity);
  entry.category = CutToCapacity(category, kCategoryCapacity);
  entry.notes = CutToCapacity(notes, kNotesCapacity);
}

void SetEntryDescription(ResultEntry& entry, const QString& description) {
  entry.description = CutToCapacity(description, kDescriptionCapacity);
}

void ResultEntries::Rebuild() const {
  const std::size_t n = entries_.size();
  qsizetype total = 0;
  for (const ResultEntry& e : entries_)
    total += e.command.size() + e.description.size() + e.notes.size() + 3;
  lower_ = QString(total, Qt::Uninitialized);
  starts_.resize(n + 1);
  categoryCodes_.resize(n);
  categories_.clear();

  QChar* out = lower_.data();
  qsizetype at = 0;
  // Categories repeat: most entries share the one of the entry before or one seen earlier.
  QHash<QString, std::uint32_t> codeOfRaw, codeOfLower;
  const QString* previousRaw = nullptr;
  std::uint32_t previousCode = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const ResultEntry& e = entries_[i];
    starts_[i] = at;
    for (const QString* field : {&e.command, &e.description, &e.notes}) {
      LowerEachCharacterInto(*field, out + at);
      at += field->size();
      out[at++] = kJoin;
    }
    if (!previousRaw || *previousRaw != e.category) {
      auto found = codeOfRaw.constFind(e.category);
      if (found == codeOfRaw.constEnd()) {
        const QString lowered = LowerEachCharacter(e.category);
        auto same = codeOfLower.constFind(lowered);
        std::uint32_t code;
        if (same == codeOfLower.constEnd()) {
          code = std::uint32_t(categories_.size());
          categories_.push_back(lowered);
          codeOfLower.insert(lowered, code);
        } else {
          code = *same;
        }
        found = codeOfRaw.insert(e.category, code);
      }
      previousCode = *found;
      previousRaw = &e.category;
    }
    categoryCodes_[i] = previousCode;
  }
  starts_[n] = at;
  stale_ = false;
}

std::vector<std::int32_t> ResultEntries::FindMatches(const MatchFilter& filter) const {
  std::vector<std::int32_t> found;
  const std::size_t n = entries_.size();
  // Every entry matches: no need for the lower-cased text yet. This is the first redraw
  // after each search, so opening the window does not wait for that text to be built;
  // the first keystroke builds it.
  if (filter.text.isEmpty() && filter.allCategories) {
    found.resize(n);
    for (std::size_t i = 0; i < n; ++i) found[i] = std::int32_t(i);
    return found;
  }
  if (stale_) Rebuild();
  std::uint32_t wanted = 0;
  if (!filter.allCategories) {
    const auto it = std::find(categories_.begin(), categories_.end(), filter.category);
    if (it == categories_.end()) return found;
    wanted = std::uint32_t(it - categories_.begin());
  }
  const auto inCategory = [&](std::size_t i) {
    return filter.allCategories || categoryCodes_[i] == wanted;
  };
  found.reserve(n);
  const QString& needle = filter.text;
  if (needle.isEmpty()) {
    for (std::size_t i = 0; i < n; ++i)
      if (inCategory(i)) found.push_back(std::int32_t(i));
    return found;
  }
  // A needle holding the joining character could match across two fields or two entries:
  // test the fields one by one then.
  if (needle.contains(kJoin)) {
    for (std::size_t i = 0; i < n; ++i)
      if (Matches(entries_[i], filter)) found.push_back(std::int32_t(i));
    return found;
  }
  // Scan the whole text for the needle's rarest character; a hit lies inside one field of
  // one entry, because no field holds the joining character. After a hit the rest of that
  // entry is skipped.
  const QStringView text(lower_);
  const qsizetype length = needle.size();
  const qsizetype anchor = filter.anchor;
  const QChar key = needle[anchor];
  const qsizetype last = text.size() - length + anchor;  // last place the anchor can be
  std::size_t entry = 0;
  const char16_t* const base = text.utf16();
  const char16_t* const scanEnd = base + last + 1;
  for (qsizetype from = anchor; from <= last;) {
    const qsizetype at = FindUnit(base + from, scanEnd, key.unicode()) - base;
    if (at > last) break;
    const qsizetype begin = at - anchor;
    if (length > 1 &&
        std::memcmp(text.data() + begin, needle.constData(), size_t(length) * sizeof(QChar)) != 0) {
      from = at + 1;
      continue;
    }
    while (starts_[entry + 1] <= begin) ++entry;
    if (inCategory(entry)) found.push_back(std::int32_t(entry));
    from = starts_[entry + 1] + anchor;
  }
  return found;
}

MatchFilter MakeMatchFilter(const QString& searchText, const QString& categoryFilter) {
  MatchFilter filter;
  filter.text = LowerEachCharacter(TrimSpaces(searchText));
  filter.category = LowerEachCharacter(TrimSpaces(categoryFilter));
  filter.allCategories = filter.category == QLatin1String("all");
  for (qsizetype i = 1; i < filter.text.size(); ++i)
    if (Commonness(filter.text[i]) < Commonness(filter.text[filter.anchor])) filter.anchor = i;
  return filter;
}

bool Matches(const ResultEntry& entry, const MatchFilter& filter) {
  if (!filter.allCategories && LowerEachCharacter(entry.category) != filter.category) return false;
  const QString& s = filter.text;
  return s.isEmpty() || LowerEachCharacter(entry.command).contains(s) ||
         LowerEachCharacter(entry.description).contains(s) ||
         LowerEachCharacter(entry.notes).contains(s);
}

qsizetype FindEntry(const ResultEntries& list, const QString& command) {
  for (qsizetype i = 0; i < qsizetype(list.size()); ++i)
    if (list[i].command == command) return i;
  return -1;
}

QString TrimSpaces(const QString& text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && text.at(begin) == u' ') ++begin;
  while (end > begin && text.at(end - 1) == u' ') --end;
  return text.mid(begin, end - begin);
}

QString TrimLeadingSpaces(const QString& text) {
  qsizetype begin = 0;
  while (begin < text.size() && text.at(begin) == u' ') ++begin;
  return text.mid(begin);
}
