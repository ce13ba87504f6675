#pragma once
// The Result list: the snippets the last search returned, in display order, each held in
// fixed-capacity fields, and the match rule that narrows it while the user types.
#include <QString>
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
  // Lower-cased copies that the match rule compares; SetEntryTexts keeps them in step.
  // The command, description and notes are held in one text, joined by U+0000, so a
  // redraw over a long list scans one buffer per entry.
  QString categoryLower;
  QString matchTextLower;
  QStringView CommandLower() const;
  QStringView DescriptionLower() const;
  QStringView NotesLower() const;
};

using ResultEntries = std::vector<ResultEntry>;

// Sets the four texts (cut to their capacities) and their lower-cased copies.
void SetEntryTexts(ResultEntry& entry, const QString& command, const QString& description,
                   const QString& category, const QString& notes);
void SetEntryDescription(ResultEntry& entry, const QString& description);

// The two filter values prepared once per redraw: trimmed of spaces and lower-cased.
struct MatchFilter {
  QString text;
  QString category;
  bool allCategories = false;
  qsizetype anchor = 0;  // position in `text` of the character the search scans for
};
MatchFilter MakeMatchFilter(const QString& searchText, const QString& categoryFilter);
bool Matches(const ResultEntry& entry, const MatchFilter& filter);

// Index of the first entry whose command equals `command` exactly, or -1.
qsizetype FindEntry(const ResultEntries& list, const QString& command);

// Removes leading and trailing spaces (U+0020 only: tabs and line breaks stay).
QString TrimSpaces(const QString& text);
QString TrimLeadingSpaces(const QString& text);
