#include "store/result_list.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/fixed_text.h"

namespace {
constexpr QChar kJoin = QChar(0);

// The sketch byte of one UTF-16 unit: ASCII stays itself (so U+0000 alone gives a zero byte),
// every other unit keeps its low seven bits above 0x80.
inline char SketchByte(char16_t unit) {
  return char(unit < 0x80 ? unit : 0x80 | (unit & 0x7F));
}

// First place p in [p, end) where p[0] is `first` and p[gap] is `last`, or end; bytes up to
// end - 1 + gap must be readable. Testing both ends of the needle at once leaves few false
// candidates for the full comparison, whatever the needle's letters (a one-character needle
// is both ends, gap 0). Inlined SSE2 (every x86-64 has it): with a common character there is
// a hit in nearly every entry, and a library call per hit cost more than the scan itself.
inline const char* FindPair(const char* p, const char* end, char first, char last,
                            qsizetype gap) {
#if defined(__SSE2__)
  const __m128i wantedFirst = _mm_set1_epi8(first), wantedLast = _mm_set1_epi8(last);
  while (end - p >= 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + gap));
    const int hits = _mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(a, wantedFirst), _mm_cmpeq_epi8(b, wantedLast)));
    if (hits) return p + __builtin_ctz(unsigned(hits));
    p += 16;
  }
#endif
  while (p < end && !(p[0] == first && p[gap] == last)) ++p;
  return p;
}

// Texts that fit are moved in: a search sets a few hundred thousand of them.
void StoreCut(QString& field, QString text, qsizetype capacity) {
  field = text.size() <= capacity ? std::move(text) : CutToCapacity(text, capacity);
}
}  // namespace

void SetEntryTexts(ResultEntry& entry, QString command, QString description, QString category,
                   QString notes) {
  StoreCut(entry.command, std::move(command), kCommandCapacity);
  StoreCut(entry.description, std::move(description), kDescriptionCapacity);
  StoreCut(entry.category, std::move(category), kCategoryCapacity);
  StoreCut(entry.notes, std::move(notes), kNotesCapacity);
}

void SetEntryDescription(ResultEntry& entry, const QString& description) {
  entry.description = CutToCapacity(description, kDescriptionCapacity);
}

void ResultEntries::Rebuild() const {
  const std::size_t n = entries_.size();
  qsizetype total = 0;
  qsizetype longest = 0;
  for (const ResultEntry& e : entries_) {
    total += e.command.size() + e.description.size() + e.notes.size() + 3;
    longest = std::max({longest, e.command.size(), e.description.size(), e.notes.size()});
  }
  sketch_.resize(std::size_t(total));
  starts_.resize(n + 1);
  categoryCodes_.resize(n);
  categories_.clear();

  std::vector<QChar> lowered(static_cast<std::size_t>(longest));
  char* out = sketch_.data();
  qsizetype at = 0;
  // Categories repeat: most entries share the one of the entry before or one seen earlier.
  QHash<QString, std::uint32_t> codeOfRaw, codeOfLower;
  const QString* previousRaw = nullptr;
  std::uint32_t previousCode = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const ResultEntry& e = entries_[i];
    starts_[i] = at;
    for (const QString* field : {&e.command, &e.description, &e.notes}) {
      LowerEachCharacterInto(*field, lowered.data());
      const char16_t* units = reinterpret_cast<const char16_t*>(lowered.data());
      for (qsizetype k = 0; k < field->size(); ++k) out[at + k] = SketchByte(units[k]);
      at += field->size();
      out[at++] = 0;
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

// Whether the lower-cased text of `entry` holds `needle` at sketch position `at`, which lies
// inside one of its fields.
bool ResultEntries::HoldsAt(std::size_t entry, qsizetype at, const QString& needle) const {
  const ResultEntry& e = entries_[entry];
  qsizetype offset = at - starts_[entry];
  for (const QString* field : {&e.command, &e.description, &e.notes}) {
    if (offset < field->size()) {
      if (offset + needle.size() > field->size()) return false;
      // Lower-cased as a whole, so a surrogate pair is lowered as one character.
      return QStringView(LowerEachCharacter(*field)).sliced(offset, needle.size()) == needle;
    }
    offset -= field->size() + 1;
  }
  return false;
}

std::vector<std::int32_t> ResultEntries::FindMatches(const MatchFilter& filter) const {
  std::vector<std::int32_t> found;
  const std::size_t n = entries_.size();
  // Every entry matches: no need for the sketch yet. This is the first redraw after each
  // search, so opening the window does not wait for the sketch to be built; the first
  // keystroke builds it.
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
  // Scan the whole sketch for the needle's first and last character; a hit lies inside one
  // field of one entry, because no field holds the joining character. After a hit the rest
  // of that entry is skipped.
  const qsizetype length = needle.size();
  std::string wantedBytes(std::size_t(length), '\0');
  bool ascii = true;
  for (qsizetype k = 0; k < length; ++k) {
    wantedBytes[std::size_t(k)] = SketchByte(needle[k].unicode());
    ascii = ascii && needle[k].unicode() < 0x80;
  }
  const qsizetype size = qsizetype(sketch_.size());
  if (size < length) return found;
  const char* const base = sketch_.data();
  const char* const scanEnd = base + size - length + 1;  // one past the last place to start
  const char first = wantedBytes.front(), lastByte = wantedBytes.back();
  std::size_t entry = 0;
  for (const char* from = base; from < scanEnd;) {
    const char* const hit = FindPair(from, scanEnd, first, lastByte, length - 1);
    if (hit == scanEnd) break;
    const qsizetype begin = hit - base;
    if (length > 2 && std::memcmp(hit + 1, wantedBytes.data() + 1, std::size_t(length - 2)) != 0) {
      from = hit + 1;
      continue;
    }
    while (starts_[entry + 1] <= begin) ++entry;
    if (inCategory(entry)) {
      if (!ascii && !HoldsAt(entry, begin, needle)) {
        from = hit + 1;
        continue;
      }
      found.push_back(std::int32_t(entry));
    }
    from = base + starts_[entry + 1];
  }
  return found;
}

MatchFilter MakeMatchFilter(const QString& searchText, const QString& categoryFilter) {
  MatchFilter filter;
  filter.text = LowerEachCharacter(TrimSpaces(searchText));
  filter.category = LowerEachCharacter(TrimSpaces(categoryFilter));
  filter.allCategories = filter.category == QLatin1String("all");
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
