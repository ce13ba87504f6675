#pragma once
// The Result list: the snippets the last search returned, in display order, each held in
// fixed-capacity fields, and the match rule that narrows it while the user types.
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

constexpr qsizetype kCommandCapacity = 4096;
constexpr qsizetype kDescriptionCapacity = 70;
constexpr qsizetype kCategoryCapacity = 50;
constexpr qsizetype kModificationDateCapacity = 20;
constexpr qsizetype kNotesCapacity = 1024;

struct ResultEntry {
  std::int16_t id = 0;  // low 16 bits of the row id; nothing reads it back
  QString command;
  QString description;
  QString category;
  QString modification_date;
  QString notes;
  std::uint8_t favorite = 0;  // 1 = pinned
};

// The two filter values prepared once per redraw: trimmed of spaces and lower-cased.
struct MatchFilter {
  QString text;
  QString category;
  bool allCategories = false;
};
// The entries in display order. Besides the entries it keeps, for the match rule, a sketch
// of the lower-cased command, description and notes of every entry in one contiguous run of
// bytes, one byte per UTF-16 unit, so a redraw over a long list scans one small buffer
// instead of chasing a heap block per entry. That sketch is rebuilt on the first match after
// any change, so every way of changing an entry goes through a non-const accessor, which
// marks it out of date.
class ResultEntries {
 public:
  using const_iterator = std::vector<ResultEntry>::const_iterator;

  ResultEntries() = default;
  explicit ResultEntries(std::size_t count) : entries_(count) {}

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const ResultEntry& operator[](std::size_t i) const { return entries_[i]; }
  const ResultEntry& at(std::size_t i) const { return entries_.at(i); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  ResultEntry& operator[](std::size_t i) { return Changed(), entries_[i]; }
  ResultEntry& at(std::size_t i) { return Changed(), entries_.at(i); }
  ResultEntry& emplace_back() { return Changed(), entries_.emplace_back(); }
  void push_back(ResultEntry entry) { Changed(), entries_.push_back(std::move(entry)); }
  void erase(const_iterator where) { Changed(), entries_.erase(where); }
  void clear() { Changed(), entries_.clear(); }
  void reserve(std::size_t count) { entries_.reserve(count); }

  // Positions of the entries that pass the match rule, in list order.
  std::vector<std::int32_t> FindMatches(const MatchFilter& filter) const;

 private:
  void Changed() { stale_ = true; }
  void Rebuild() const;
  bool HoldsAt(std::size_t entry, qsizetype at, const QString& needle) const;

  std::vector<ResultEntry> entries_;
  // The sketch of entry i's lower-cased command, description and notes, each followed by a
  // zero byte, starts at starts_[i]; starts_ has one more element, the end of the sketch.
  // An ASCII unit is its own byte and any other unit becomes a byte of 0x80 and above, so an
  // ASCII needle found in the sketch is found in the text, and any other needle is checked
  // against the text where the sketch finds it.
  mutable std::vector<char> sketch_;
  mutable std::vector<qsizetype> starts_;
  // The ASCII characters of each entry's sketch, one bit each, so a one-character needle is
  // answered without reading the sketch.
  using AsciiSet = std::array<std::uint64_t, 2>;
  mutable std::vector<AsciiSet> asciiPresent_;
  // Each entry's lower-cased category as an index into categories_.
  mutable std::vector<std::uint32_t> categoryCodes_;
  mutable std::vector<QString> categories_;
  mutable bool stale_ = true;
};

// Sets the four texts: the category cut to its capacity, the others whole. The other
// capacities are what the editor, the command line and imports accept.
void SetEntryTexts(ResultEntry& entry, QString command, QString description, QString category,
                   QString notes);
void SetEntryDescription(ResultEntry& entry, const QString& description);

// Whether the match scan may use the widest vector instructions the processor has (the
// default). Tests turn it off to cover the narrower scan that other processors run.
void AllowWideMatchScan(bool allowed);

MatchFilter MakeMatchFilter(const QString& searchText, const QString& categoryFilter);
// The rule for one entry, field by field; ResultEntries::FindMatches gives the same answer
// for every entry of a list, faster.
bool Matches(const ResultEntry& entry, const MatchFilter& filter);

// Index of the first entry whose command equals `command` exactly, or -1.
qsizetype FindEntry(const ResultEntries& list, const QString& command);

// Removes leading and trailing spaces (U+0020 only: tabs and line breaks stay).
QString TrimSpaces(const QString& text);
QString TrimLeadingSpaces(const QString& text);
