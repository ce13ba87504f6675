#pragma once
// The Result list: the snippets the last search returned, in display order, each held in
// fixed-capacity fields, and the match rule that narrows it while the user types.
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr qsizetype kCommandCapacity = 4096;
constexpr qsizetype kDescriptionCapacity = 70;
constexpr qsizetype kCategoryCapacity = 50;
constexpr qsizetype kModificationDateCapacity = 20;
constexpr qsizetype kNotesCapacity = 1024;

// The words a field over its capacity is refused with, by the editor and the command line:
// "the notes are 1500 characters long; a snippet can keep at most 1024".
QString TooLongText(const QString& field, qsizetype length, qsizetype capacity);

struct ResultEntry {
  std::int16_t id = 0;  // low 16 bits of the row id; nothing reads it back
  QString command;
  QString description;
  QString category;
  QString modification_date;
  QString notes;
  std::uint8_t favorite = 0;  // 1 = pinned
  double usage = 0;           // the usage order key (store/usage.h); 0 = never used
};

// Where a search word was found in an entry, best first.
enum class MatchPlace : std::uint8_t {
  CommandStart,  // the command starts with it
  WordStart,     // it starts a word of the command
  InCommand,     // elsewhere in the command
  Elsewhere,     // only in the description or the notes
  Nowhere,
};

// The two filter values prepared once per redraw: trimmed of spaces and lower-cased.
struct MatchFilter {
  QString text;
  QString category;
  bool allCategories = false;
};
// How wide a step the match scan may take: the widest vector instructions the processor has
// (the default), or the sixteen-byte scan every x86-64 processor runs, which tests choose to
// cover what other processors run.
enum class MatchScan { Widest, Narrow };

// The entries in display order. Besides the entries it keeps, for the match rule, a sketch
// of the lower-cased command, description and notes of every entry in one contiguous run of
// bytes, one byte per UTF-16 unit, so a redraw over a long list scans one small buffer
// instead of chasing a heap block per entry. Every change goes through the list, so only a
// change costs sketching: an edited entry (through the handle `Edit` gives) is sketched again
// in its place and a removed one cut out at once; appended entries are sketched at the next
// match, or earlier by PrepareMatching, so loading a long list and showing its first page
// do not wait for it. Reading never costs a rebuild.
class ResultEntries {
 public:
  using const_iterator = std::vector<ResultEntry>::const_iterator;

  // Write access to one entry: when the handle goes, that entry is sketched again.
  class EntryEdit {
   public:
    EntryEdit(const EntryEdit&) = delete;
    EntryEdit& operator=(const EntryEdit&) = delete;
    ~EntryEdit() {
      list_.Rerank(index_);
      list_.Resketch(index_);
    }
    ResultEntry& operator*() const { return list_.entries_[index_]; }
    ResultEntry* operator->() const { return &list_.entries_[index_]; }

   private:
    friend class ResultEntries;
    EntryEdit(ResultEntries& list, std::size_t index) : list_(list), index_(index) {}
    ResultEntries& list_;
    std::size_t index_;
  };

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const ResultEntry& operator[](std::size_t i) const { return entries_[i]; }
  const ResultEntry& at(std::size_t i) const { return entries_.at(i); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  void Append(ResultEntry entry);
  // Appends an entry whose command, description and notes are those of entry `k` of
  // `previous` (its category may differ). Where this list is sketched up to its end and
  // `previous` up to k, the entry's sketch is copied from there rather than made again: a
  // search that returns the rows the list held keeps their sketch.
  void AppendAlike(ResultEntry entry, const ResultEntries& previous, std::size_t k);
  EntryEdit Edit(std::size_t i) {
    (void)entries_.at(i);  // out of range throws, as at() does
    return EntryEdit(*this, i);
  }
  void Erase(std::size_t i);
  void Clear() { *this = ResultEntries(); }
  // Room for `count` entries whose texts take about `textUnits` UTF-16 units in all.
  void Reserve(std::size_t count, std::size_t textUnits = 0);
  // The UTF-16 units of the sketched entries' command, description and notes, a hint for
  // Reserve.
  std::size_t TextUnits() const { return sketch_.size(); }

  // Sketches the entries appended since the last match, which the next match would otherwise
  // do first.
  void PrepareMatching() const;
  // The same a part at a time: sketches entries until about `unitBudget` UTF-16 units are
  // done (at least one entry), so a long list can be sketched in turns between events.
  // Returns whether every entry is sketched.
  bool PrepareMatching(std::size_t unitBudget) const;
  bool MatchingPrepared() const { return sketched_ == entries_.size(); }
  // Positions of the entries that pass the match rule, in list order.
  std::vector<std::int32_t> FindMatches(const MatchFilter& filter,
                                        MatchScan scan = MatchScan::Widest) const;
  // Those that hold each of the lower-cased `needles` (a search's words) as the match rule
  // finds it, in the category of `filter` (whose text is not read).
  std::vector<std::int32_t> FindMatchesOfEach(const QStringList& needles, const MatchFilter& filter,
                                              MatchScan scan = MatchScan::Widest) const;
  // Where the lower-cased `word` is in entry i.
  MatchPlace PlaceOf(std::size_t i, const QString& word) const;
  // A word prepared once for PlaceOf over many entries.
  struct PlaceProbe {
    QString word;
    std::string bytes;  // its sketch
    bool ascii = true;
    bool joins = false;  // holds the joining character: looked for field by field
  };
  static PlaceProbe MakePlaceProbe(const QString& word);
  // The same with the word prepared; `matched` says the entry is known to hold it (then a
  // word not in the command is in the description or notes, without looking there).
  MatchPlace PlaceOf(std::size_t i, const PlaceProbe& probe, bool matched) const;
  // The lower-cased command of entry i as its sketch holds it: exact for ASCII, one byte of
  // 0x80 and above for any other UTF-16 unit. Valid until the list changes.
  std::string_view CommandSketch(std::size_t i) const {
    return {sketch_.data() + starts_[i], std::size_t(entries_[i].command.size())};
  }
  // The ASCII characters (lower-cased) of entry i's command, description and notes, one bit
  // each: an entry without one of a word's letters cannot hold the word, scattered or not.
  // Valid once the list is prepared for matching, until it changes.
  using AsciiSet = std::array<std::uint64_t, 2>;
  const AsciiSet& AsciiLetters(std::size_t i) const { return asciiPresent_[i]; }
  // Sets entry i's usage key; the order, not the match, depends on it, so nothing is
  // sketched again.
  void SetUsage(std::size_t i, double usage) {
    entries_.at(i).usage = usage;
    Rerank(i);
  }
  // Whether entry i is pinned or has been used: the few entries a best-first order places
  // one by one. Kept beside the entries with the usage key, so an order over a long list
  // reads a byte per match and a number per special entry, never the entry itself.
  bool PinnedOrUsed(std::size_t i) const { return rank_[i] != 0; }
  bool Pinned(std::size_t i) const { return (rank_[i] & kPinned) != 0; }
  double Usage(std::size_t i) const { return usage_[i]; }
  // The positions of the pinned entries in list order, and of the used ones that are not
  // pinned in order of usage (ties in list order): a best-first order takes them in that
  // order and looks each up among its matches, without reading every match.
  const std::vector<std::int32_t>& PinnedEntries() const {
    KnowRanks();
    return pinned_;
  }
  const std::vector<std::int32_t>& UsedByUsage() const {
    KnowRanks();
    return usedByUsage_;
  }

 private:
  // Writes entry i's sketch bytes at the end of the sketch and records its category.
  void SketchAtEnd(std::size_t i) const;
  void Resketch(std::size_t i);
  std::uint32_t CategoryCode(const QString& category) const;
  bool HoldsAt(std::size_t entry, qsizetype at, const QString& needle) const;
  // FindMatches, keeping only the entries `alsoHolds` accepts as well.
  template <typename AlsoHolds>
  std::vector<std::int32_t> FindMatchesWhere(const MatchFilter& filter, MatchScan scan,
                                             AlsoHolds alsoHolds) const;
  static constexpr std::uint8_t kUsed = 1, kPinned = 2;
  void Rerank(std::size_t i) {
    const ResultEntry& e = entries_[i];
    const std::uint8_t rank = std::uint8_t((e.usage > 0 ? kUsed : 0) | (e.favorite == 1 ? kPinned : 0));
    if (rank != rank_[i] || e.usage != usage_[i]) ranksKnown_ = false;
    rank_[i] = rank;
    usage_[i] = e.usage;
  }
  // Grows the side arrays by one for an entry just appended.
  void RankAppended() {
    rank_.push_back(0);
    usage_.push_back(0);
    Rerank(entries_.size() - 1);
  }

  std::vector<ResultEntry> entries_;
  // One of each per entry, kept with every change: kUsed and kPinned, and the usage key.
  std::vector<std::uint8_t> rank_;
  std::vector<double> usage_;
  // What PinnedEntries and UsedByUsage return, made again after a change to a pin or a use.
  void KnowRanks() const;
  mutable std::vector<std::int32_t> pinned_, usedByUsage_;
  mutable bool ranksKnown_ = true;
  // The sketch of entry i's lower-cased command, description and notes, each followed by a
  // zero byte, starts at starts_[i]; starts_ has one more element, the end of the sketch.
  // An ASCII unit is its own byte and any other unit becomes a byte of 0x80 and above, so an
  // ASCII needle found in the sketch is found in the text, and any other needle is checked
  // against the text where the sketch finds it.
  mutable std::vector<char> sketch_;
  mutable std::vector<qsizetype> starts_{0};
  // The ASCII characters of each entry's sketch, one bit each, so a one-character needle is
  // answered without reading the sketch.
  mutable std::vector<AsciiSet> asciiPresent_;
  // Each entry's lower-cased category as an index into categories_; a category no entry has
  // any more may stay there, it matches nothing.
  mutable std::vector<std::uint32_t> categoryCodes_;
  mutable std::vector<QString> categories_;
  // Categories as stored, and the last one met: most entries share the one of the entry
  // before or one seen earlier.
  mutable QHash<QString, std::uint32_t> codeOfStored_;
  mutable QString lastStored_;
  mutable std::uint32_t lastCode_ = 0;
  mutable bool lastKnown_ = false;
  // Entries [0, sketched_) are in the sketch; those after it were appended since.
  mutable std::size_t sketched_ = 0;
};

// Sets the four texts: the category cut to its capacity, the others whole. The other
// capacities are what the editor, the command line and imports accept.
void SetEntryTexts(ResultEntry& entry, QString command, QString description, QString category,
                   QString notes);
void SetEntryDescription(ResultEntry& entry, const QString& description);

MatchFilter MakeMatchFilter(const QString& searchText, const QString& categoryFilter);
// The rule for one entry, field by field; ResultEntries::FindMatches gives the same answer
// for every entry of a list, faster.
bool Matches(const ResultEntry& entry, const MatchFilter& filter);

// Index of the first entry whose command equals `command` exactly, or -1.
qsizetype FindEntry(const ResultEntries& list, const QString& command);

// Removes leading and trailing spaces (U+0020 only: tabs and line breaks stay).
QString TrimSpaces(const QString& text);
QString TrimLeadingSpaces(const QString& text);
