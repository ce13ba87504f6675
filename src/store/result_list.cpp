#include "store/result_list.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <QVarLengthArray>
#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "store/fixed_text.h"

namespace {
constexpr QChar kJoin = QChar(0);

// The sketch byte of one UTF-16 unit: ASCII stays itself (so U+0000 alone gives a zero byte),
// every other unit keeps its low seven bits above 0x80.
inline char SketchByte(char16_t unit) {
  return char(unit < 0x80 ? unit : 0x80 | (unit & 0x7F));
}

// The three bytes of a needle tested at once in the scan: its first, its second and its
// last (one or two of them the same byte for short needles).
struct NeedleProbe {
  char first, second, last;
  qsizetype secondAt, lastAt;  // offsets from the needle's start
};

// First place p in [p, end) where the three probe bytes are in place, or end; bytes up to
// end - 1 + lastAt must be readable. Testing three bytes at once leaves few false candidates
// whatever the needle's letters.
const char* FindProbeBytewise(const char* p, const char* end, const NeedleProbe& probe) {
  for (; p < end; ++p)
    if (p[0] == probe.first && p[probe.secondAt] == probe.second && p[probe.lastAt] == probe.last)
      break;
  return p;
}

#if defined(__x86_64__)
// The same, sixteen places at a time with SSE2, which every x86-64 has. The vector scans are
// kept out of line so they have the registers to themselves.
[[gnu::noinline]] const char* FindProbeSse2(const char* p, const char* end, NeedleProbe probe) {
  const __m128i first = _mm_set1_epi8(probe.first), second = _mm_set1_epi8(probe.second),
                last = _mm_set1_epi8(probe.last);
  for (; end - p >= 16; p += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + probe.secondAt));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + probe.lastAt));
    const int hits = _mm_movemask_epi8(_mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second)),
        _mm_cmpeq_epi8(c, last)));
    if (hits) return p + __builtin_ctz(unsigned(hits));
  }
  return FindProbeBytewise(p, end, probe);
}

// Thirty-two places at a time with AVX2, where the processor has it.
[[gnu::noinline, gnu::target("avx2")]] const char* FindProbeAvx2(const char* p, const char* end,
                                                                  NeedleProbe probe) {
  const __m256i first = _mm256_set1_epi8(probe.first), second = _mm256_set1_epi8(probe.second),
                last = _mm256_set1_epi8(probe.last);
  for (; end - p >= 32; p += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + probe.secondAt));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + probe.lastAt));
    const int hits = _mm256_movemask_epi8(_mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, second)),
        _mm256_cmpeq_epi8(c, last)));
    if (hits) return p + __builtin_ctz(unsigned(hits));
  }
  return FindProbeBytewise(p, end, probe);
}
#endif

const char* FindProbe(const char* p, const char* end, const NeedleProbe& probe, MatchScan scan) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && scan == MatchScan::Widest ? FindProbeAvx2(p, end, probe)
                                           : FindProbeSse2(p, end, probe);
#else
  (void)scan;
  return FindProbeBytewise(p, end, probe);
#endif
}

// The widest step a scan takes, in bytes.
constexpr qsizetype kWidestStep = 32;

// A search word made ready for the scans: how it is looked for, and for the sketch scan its
// bytes and the three of them the vector scan tests.
struct SketchNeedle {
  enum Kind {
    Joins,     // holds the joining character: could match across fields, read field by field
    OneAscii,  // one ASCII character: answered by each entry's letter bits
    Bytes,     // scanned for in the sketch
  } kind = Bytes;
  std::string bytes;
  bool ascii = true;  // else a place the sketch finds is checked against the text
  unsigned byte = 0;  // OneAscii: the character
  NeedleProbe probe{};
};

SketchNeedle PrepareNeedle(const QString& needle) {
  SketchNeedle prepared;
  if (needle.contains(kJoin)) {
    prepared.kind = SketchNeedle::Joins;
    return prepared;
  }
  if (needle.size() == 1 && needle[0].unicode() < 0x80) {
    prepared.kind = SketchNeedle::OneAscii;
    prepared.byte = needle[0].unicode();
    return prepared;
  }
  const qsizetype length = needle.size();
  prepared.bytes.resize(std::size_t(length));
  for (qsizetype k = 0; k < length; ++k) {
    prepared.bytes[std::size_t(k)] = SketchByte(needle[k].unicode());
    prepared.ascii = prepared.ascii && needle[k].unicode() < 0x80;
  }
  if (length > 0) {
    const qsizetype secondAt = std::min<qsizetype>(1, length - 1);
    prepared.probe = {prepared.bytes.front(), prepared.bytes[std::size_t(secondAt)],
                      prepared.bytes.back(), secondAt, length - 1};
  }
  return prepared;
}

// Whether the bytes between the probed ones, from the third on, match at `hit`.
inline bool RestMatches(const char* hit, const std::string& bytes) {
  const std::size_t length = bytes.size();
  std::size_t k = 2;
  while (k + 1 < length && hit[k] == bytes[k]) ++k;
  return k + 1 >= length;
}

// Whether the stretch [begin, end) of the sketch at `base` (of `size` bytes) holds the
// prepared needle (kind Bytes); `verify(at)` checks a place found for a needle with other
// characters than ASCII against the text. The scan takes whole vector steps, reading on into
// what follows the stretch (the sketch is one buffer): a place found past its last start does
// not count. Short stretches are many, and a byte-by-byte tail on each would cost more than
// the rest.
template <typename Verify>
bool StretchHolds(const char* base, qsizetype size, qsizetype begin, qsizetype end,
                  const SketchNeedle& prepared, MatchScan scan, Verify verify) {
  const qsizetype length = qsizetype(prepared.bytes.size());
  if (end - begin < length) return false;
  const char* const lastPlace = base + size - length + 1;  // one past the sketch's last start
  const char* const scanEnd = base + end - length + 1;
  for (const char* from = base + begin; from < scanEnd;) {
    const char* const stepsEnd =
        from + ((scanEnd - from + kWidestStep - 1) / kWidestStep) * kWidestStep;
    const char* const hit = FindProbe(from, std::min(stepsEnd, lastPlace), prepared.probe, scan);
    if (hit >= scanEnd) return false;
    from = hit + 1;
    if (!RestMatches(hit, prepared.bytes)) continue;
    if (!prepared.ascii && !verify(hit - base)) continue;
    return true;
  }
  return false;
}

// Which ASCII bytes occur in [begin, end), one bit each. A byte per value is marked first
// and folded into bits at the end: one plain store per byte instead of a chain of updates to
// the same two words.
std::array<std::uint64_t, 2> AsciiPresent(const char* begin, const char* end) {
  alignas(16) unsigned char seen[256];
  std::memset(seen, 0, 128);  // the upper half, for other bytes, is written and never read
  for (const char* p = begin; p < end; ++p) seen[static_cast<unsigned char>(*p)] = 0x80;
  std::uint64_t bits[2] = {0, 0};
#if defined(__SSE2__)
  // The marks are the bytes' top bits: sixteen of them gathered per instruction.
  for (int k = 0; k < 8; ++k) {
    const __m128i marks = _mm_load_si128(reinterpret_cast<const __m128i*>(seen + 16 * k));
    bits[k / 4] |= std::uint64_t(unsigned(_mm_movemask_epi8(marks))) << (16 * (k % 4));
  }
#else
  for (int k = 0; k < 128; ++k) bits[k / 64] |= std::uint64_t(seen[k] >> 7) << (k % 64);
#endif
  return {bits[0], bits[1]};
}

// Texts that fit are moved in: a search sets a few hundred thousand of them.
void StoreCut(QString& field, QString text, qsizetype capacity) {
  field = text.size() <= capacity ? std::move(text) : CutToCapacity(text, capacity);
}
}  // namespace

void SetEntryTexts(ResultEntry& entry, QString command, QString description, QString category,
                   QString notes) {
  // Command, description and notes are kept whole: copy, paste, edit and delete act on what
  // the library holds, and an edit must never write back less than it read.
  entry.command = std::move(command);
  entry.description = std::move(description);
  StoreCut(entry.category, std::move(category), kCategoryCapacity);
  entry.notes = std::move(notes);
}

void SetEntryDescription(ResultEntry& entry, const QString& description) {
  entry.description = description;
}

void ResultEntries::Append(ResultEntry entry) {
  entries_.push_back(std::move(entry));
  RankAppended();
}

void ResultEntries::AppendAlike(ResultEntry entry, const ResultEntries& previous, std::size_t k) {
  entries_.push_back(std::move(entry));
  RankAppended();
  if (sketched_ + 1 != entries_.size() || k >= previous.sketched_) return;
  const auto from = previous.sketch_.begin();
  sketch_.insert(sketch_.end(), from + std::ptrdiff_t(previous.starts_[k]),
                 from + std::ptrdiff_t(previous.starts_[k + 1]));
  starts_.push_back(qsizetype(sketch_.size()));
  asciiPresent_.push_back(previous.asciiPresent_[k]);
  categoryCodes_.push_back(CategoryCode(entries_.back().category));
  ++sketched_;
}

void ResultEntries::KnowRanks() const {
  if (ranksKnown_) return;
  pinned_.clear();
  usedByUsage_.clear();
  for (std::size_t i = 0; i < rank_.size(); ++i) {
    if (rank_[i] & kPinned) pinned_.push_back(std::int32_t(i));
    else if (rank_[i] & kUsed) usedByUsage_.push_back(std::int32_t(i));
  }
  std::stable_sort(usedByUsage_.begin(), usedByUsage_.end(), [this](std::int32_t a, std::int32_t b) {
    return usage_[std::size_t(a)] > usage_[std::size_t(b)];
  });
  ranksKnown_ = true;
}

void ResultEntries::PrepareMatching() const {
  for (; sketched_ < entries_.size(); ++sketched_) SketchAtEnd(sketched_);
}

bool ResultEntries::PrepareMatching(std::size_t unitBudget) const {
  const std::size_t until = sketch_.size() + unitBudget;
  while (sketched_ < entries_.size()) {
    SketchAtEnd(sketched_++);
    if (sketch_.size() >= until) break;
  }
  return MatchingPrepared();
}

void ResultEntries::Reserve(std::size_t count, std::size_t textUnits) {
  entries_.reserve(count);
  rank_.reserve(count);
  usage_.reserve(count);
  starts_.reserve(count + 1);
  asciiPresent_.reserve(count);
  categoryCodes_.reserve(count);
  sketch_.reserve(textUnits + 3 * count);
}

void ResultEntries::SketchAtEnd(std::size_t i) const {
  const ResultEntry& e = entries_[i];
  const qsizetype begin = qsizetype(sketch_.size());
  sketch_.resize(std::size_t(begin + e.command.size() + e.description.size() + e.notes.size() + 3));
  char* const out = sketch_.data();
  qsizetype at = begin;
  QVarLengthArray<QChar, 256> lowered;
  for (const QString* field : {&e.command, &e.description, &e.notes}) {
    // The ASCII start of the field in one pass; the rest, from the first other character,
    // lowered character by character (a surrogate pair as one character).
    const qsizetype ascii = LowerAsciiPrefixInto(*field, out + at);
    if (ascii < field->size()) {
      const QStringView rest = QStringView(*field).sliced(ascii);
      lowered.resize(rest.size());
      LowerEachCharacterInto(rest, lowered.data());
      const char16_t* units = reinterpret_cast<const char16_t*>(lowered.data());
      for (qsizetype k = 0; k < rest.size(); ++k) out[at + ascii + k] = SketchByte(units[k]);
    }
    at += field->size();
    out[at++] = 0;
  }
  starts_.push_back(at);
  asciiPresent_.push_back(AsciiPresent(out + begin, out + at));
  categoryCodes_.push_back(CategoryCode(e.category));
}

std::uint32_t ResultEntries::CategoryCode(const QString& category) const {
  if (lastKnown_ && lastStored_ == category) return lastCode_;
  auto found = codeOfStored_.constFind(category);
  if (found == codeOfStored_.constEnd()) {
    const QString lowered = LowerEachCharacter(category);
    const auto same = std::find(categories_.begin(), categories_.end(), lowered);
    const std::uint32_t code = std::uint32_t(same - categories_.begin());
    if (same == categories_.end()) categories_.push_back(lowered);
    found = codeOfStored_.insert(category, code);
  }
  lastStored_ = category;
  lastCode_ = *found;
  lastKnown_ = true;
  return lastCode_;
}

// Entry i changed: its sketch is made again at the end, then moved into its place.
void ResultEntries::Resketch(std::size_t i) {
  if (i >= sketched_) return;  // sketched with the others appended at the next match
  const std::size_t n = sketched_;
  const std::size_t oldBegin = std::size_t(starts_[i]), oldEnd = std::size_t(starts_[i + 1]);
  const std::size_t tail = sketch_.size();
  // SketchAtEnd appends one element to the per-entry vectors; they are put back below.
  SketchAtEnd(i);
  const std::size_t newLength = sketch_.size() - tail;
  asciiPresent_[i] = asciiPresent_.back();
  asciiPresent_.pop_back();
  categoryCodes_[i] = categoryCodes_.back();
  categoryCodes_.pop_back();
  starts_.pop_back();
  // The new bytes go where the old ones were; the bytes between shift by the difference.
  std::vector<char> fresh(sketch_.begin() + std::ptrdiff_t(tail), sketch_.end());
  sketch_.resize(tail);
  sketch_.erase(sketch_.begin() + std::ptrdiff_t(oldBegin), sketch_.begin() + std::ptrdiff_t(oldEnd));
  sketch_.insert(sketch_.begin() + std::ptrdiff_t(oldBegin), fresh.begin(), fresh.end());
  const qsizetype shift = qsizetype(newLength) - qsizetype(oldEnd - oldBegin);
  if (shift != 0)
    for (std::size_t k = i + 1; k <= n; ++k) starts_[k] += shift;
}

void ResultEntries::Erase(std::size_t i) {
  const std::size_t n = sketched_;
  entries_.erase(entries_.begin() + std::ptrdiff_t(i));
  rank_.erase(rank_.begin() + std::ptrdiff_t(i));
  usage_.erase(usage_.begin() + std::ptrdiff_t(i));
  ranksKnown_ = false;  // the positions after it move up by one
  if (i >= n) return;
  const qsizetype begin = starts_[i], length = starts_[i + 1] - begin;
  sketch_.erase(sketch_.begin() + std::ptrdiff_t(begin),
                sketch_.begin() + std::ptrdiff_t(begin + length));
  starts_.erase(starts_.begin() + std::ptrdiff_t(i));
  for (std::size_t k = i; k < n; ++k) starts_[k] -= length;
  asciiPresent_.erase(asciiPresent_.begin() + std::ptrdiff_t(i));
  categoryCodes_.erase(categoryCodes_.begin() + std::ptrdiff_t(i));
  --sketched_;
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

template <typename AlsoHolds>
std::vector<std::int32_t> ResultEntries::FindMatchesWhere(const MatchFilter& filter,
                                                          MatchScan scan,
                                                          AlsoHolds alsoHolds) const {
  std::vector<std::int32_t> found;
  const std::size_t n = entries_.size();
  // Every entry matches, as at the first redraw after each search: nothing to scan.
  if (filter.text.isEmpty() && filter.allCategories) {
    found.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
      if (alsoHolds(i)) found.push_back(std::int32_t(i));
    return found;
  }
  PrepareMatching();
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
      if (inCategory(i) && alsoHolds(i)) found.push_back(std::int32_t(i));
    return found;
  }
  // A needle holding the joining character could match across two fields or two entries:
  // test the fields one by one then.
  const SketchNeedle prepared = PrepareNeedle(needle);
  if (prepared.kind == SketchNeedle::Joins) {
    for (std::size_t i = 0; i < n; ++i)
      if (Matches(entries_[i], filter) && alsoHolds(i)) found.push_back(std::int32_t(i));
    return found;
  }
  // One ASCII character: whether an entry holds it is one bit, so the sketch, where most
  // entries would be a hit within their first line, is not read at all.
  if (prepared.kind == SketchNeedle::OneAscii) {
    const unsigned byte = prepared.byte;
    const std::uint64_t bit = std::uint64_t(1) << (byte & 63);
    for (std::size_t i = 0; i < n; ++i)
      if ((asciiPresent_[i][byte >> 6] & bit) && inCategory(i) && alsoHolds(i))
        found.push_back(std::int32_t(i));
    return found;
  }
  // Scan the whole sketch for the needle's first, second and last character; a hit lies
  // inside one field of one entry, because no field holds the joining character. After a hit
  // the rest of that entry is skipped.
  const qsizetype length = needle.size();
  const qsizetype size = qsizetype(sketch_.size());
  if (size < length) return found;
  const char* const base = sketch_.data();
  const char* const scanEnd = base + size - length + 1;  // one past the last place to start
  std::size_t entry = 0;
  for (const char* from = base; from < scanEnd;) {
    const char* const hit = FindProbe(from, scanEnd, prepared.probe, scan);
    if (hit == scanEnd) break;
    from = hit + 1;
    if (!RestMatches(hit, prepared.bytes)) continue;
    const qsizetype begin = hit - base;
    while (starts_[entry + 1] <= begin) ++entry;
    if (inCategory(entry)) {
      if (!prepared.ascii && !HoldsAt(entry, begin, needle)) continue;
      if (alsoHolds(entry)) found.push_back(std::int32_t(entry));
    }
    from = base + starts_[entry + 1];
  }
  return found;
}

std::vector<std::int32_t> ResultEntries::FindMatches(const MatchFilter& filter,
                                                     MatchScan scan) const {
  return FindMatchesWhere(filter, scan, [](std::size_t) { return true; });
}

std::vector<std::int32_t> ResultEntries::FindMatchesOfEach(const QStringList& needles,
                                                           const MatchFilter& filter,
                                                           MatchScan scan) const {
  // The longest word, likely the rarest, is scanned for in the whole list (skipping the rest
  // of each entry it is found in); each entry it is found in is looked at for the others
  // at once, while its bytes are still at hand. (One pass testing every word at each place
  // was tried: it stops at every place any word is, which for common words costs several
  // times the scan itself.)
  qsizetype longest = 0;
  for (qsizetype w = 1; w < needles.size(); ++w)
    if (needles[w].size() > needles[longest].size()) longest = w;
  MatchFilter first = filter;
  first.text = needles.value(longest);
  if (needles.size() <= 1) return FindMatches(first, scan);
  PrepareMatching();
  struct Other {
    const QString* needle;
    SketchNeedle prepared;
    // The word's ASCII sketch bytes as letter bits: an entry lacking one of them cannot
    // hold the word, and its bits answer that without reading the entry.
    AsciiSet letters{};
  };
  std::vector<Other> others;
  for (qsizetype w = 0; w < needles.size(); ++w) {
    if (w == longest) continue;
    Other other{&needles[w], PrepareNeedle(needles[w]), {}};
    for (const char byte : other.prepared.bytes) {
      const auto b = static_cast<unsigned char>(byte);
      if (b < 0x80) other.letters[b >> 6] |= std::uint64_t(1) << (b & 63);
    }
    others.push_back(std::move(other));
  }
  const char* const base = sketch_.data();
  const qsizetype size = qsizetype(sketch_.size());
  return FindMatchesWhere(first, scan, [&](std::size_t e) {
    for (const Other& other : others) {
      const SketchNeedle& p = other.prepared;
      bool holds = false;
      const AsciiSet& present = asciiPresent_[e];
      if ((present[0] & other.letters[0]) != other.letters[0] ||
          (present[1] & other.letters[1]) != other.letters[1])
        return false;
      if (p.kind == SketchNeedle::Joins)
        holds = Matches(entries_[e], MatchFilter{*other.needle, QString(), true});
      else if (p.kind == SketchNeedle::OneAscii)
        holds = (asciiPresent_[e][p.byte >> 6] & (std::uint64_t(1) << (p.byte & 63))) != 0;
      else
        holds = StretchHolds(base, size, starts_[e], starts_[e + 1], p, scan,
                             [&](qsizetype at) { return HoldsAt(e, at, *other.needle); });
      if (!holds) return false;
    }
    return true;
  });
}

ResultEntries::PlaceProbe ResultEntries::MakePlaceProbe(const QString& word) {
  PlaceProbe probe;
  probe.word = word;
  probe.bytes.resize(std::size_t(word.size()));
  for (qsizetype k = 0; k < word.size(); ++k) {
    probe.bytes[std::size_t(k)] = SketchByte(word[k].unicode());
    probe.ascii = probe.ascii && word[k].unicode() < 0x80;
  }
  probe.joins = word.contains(kJoin);
  return probe;
}

MatchPlace ResultEntries::PlaceOf(std::size_t i, const QString& word) const {
  return PlaceOf(i, MakePlaceProbe(word), false);
}

MatchPlace ResultEntries::PlaceOf(std::size_t i, const PlaceProbe& probe, bool matched) const {
  PrepareMatching();
  const std::size_t n = probe.bytes.size();
  if (n == 0) return MatchPlace::CommandStart;
  const ResultEntry& e = entries_[i];
  if (probe.joins) {  // rare: the fields one by one, as the match rule reads them
    const QString command = LowerEachCharacter(e.command);
    if (command.startsWith(probe.word)) return MatchPlace::CommandStart;
    if (command.contains(probe.word)) return MatchPlace::InCommand;
    return matched || LowerEachCharacter(e.description).contains(probe.word) ||
                   LowerEachCharacter(e.notes).contains(probe.word)
               ? MatchPlace::Elsewhere
               : MatchPlace::Nowhere;
  }
  const char* const entry = sketch_.data() + starts_[i];
  const std::size_t commandLength = std::size_t(e.command.size());
  // Known to be there, a word not in the command is in the description or the notes.
  const std::size_t length = matched ? commandLength : std::size_t(starts_[i + 1] - starts_[i]);
  const char* const word = probe.bytes.data();
  // The command starting with it, the first thing a best-first order asks of every match.
  if (n <= commandLength && entry[0] == word[0] && std::memcmp(entry + 1, word + 1, n - 1) == 0 &&
      (probe.ascii || HoldsAt(i, starts_[i], probe.word)))
    return MatchPlace::CommandStart;
  bool inCommand = false;
  // Every place the word's bytes are, first byte by memchr: in the command the first that
  // starts a word decides; past it (description, notes) any will do. No field holds the
  // joining byte, so a place that runs across two fields never compares equal.
  for (std::size_t from = 0; from + n <= length;) {
    const void* found = std::memchr(entry + from, word[0], length - n + 1 - from);
    if (!found) break;
    const std::size_t at = std::size_t(static_cast<const char*>(found) - entry);
    from = at + 1;
    if (n > 1 && std::memcmp(entry + at + 1, word + 1, n - 1) != 0) continue;
    if (!probe.ascii && !HoldsAt(i, starts_[i] + qsizetype(at), probe.word)) continue;
    if (at >= commandLength) return inCommand ? MatchPlace::InCommand : MatchPlace::Elsewhere;
    if (at == 0) return MatchPlace::CommandStart;
    // A word starts after anything but a letter or a digit; other characters' bytes (0x80
    // and above) count as letters.
    const unsigned char before = static_cast<unsigned char>(entry[at - 1]);
    const bool letterOrDigit = before >= 0x80 || (before >= 'a' && before <= 'z') ||
                               (before >= '0' && before <= '9');  // the sketch is lower-cased
    if (!letterOrDigit) return MatchPlace::WordStart;
    inCommand = true;
  }
  if (inCommand) return MatchPlace::InCommand;
  return matched ? MatchPlace::Elsewhere : MatchPlace::Nowhere;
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

QString TooLongText(const QString& field, qsizetype length, qsizetype capacity) {
  const QLatin1String verb(field == QLatin1String("notes") ? "are" : "is");
  return QStringLiteral("the %1 %2 %3 characters long; a snippet can keep at most %4")
      .arg(field, verb)
      .arg(length)
      .arg(capacity);
}
