#include "store/result_list.h"

#include <cstring>

#include "platform/fixed_text.h"

namespace {
constexpr QChar kJoin = QChar(0);

void JoinMatchText(ResultEntry& entry) {
  QString joined;
  joined.reserve(entry.command.size() + entry.description.size() + entry.notes.size() + 2);
  joined.append(entry.command).append(kJoin).append(entry.description).append(kJoin).append(
      entry.notes);
  entry.matchTextLower = LowerEachCharacter(joined);  // keeps lengths, so the views line up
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

bool ContainsText(QStringView haystack, QStringView needle, qsizetype anchor) {
  const QChar key = needle[anchor];
  const qsizetype n = needle.size();
  const qsizetype last = haystack.size() - n + anchor;  // last place the anchor can be
  for (qsizetype from = anchor; from <= last;) {
    const qsizetype at = haystack.indexOf(key, from);
    if (at < 0 || at > last) return false;
    if (std::memcmp(haystack.data() + at - anchor, needle.data(), size_t(n) * sizeof(QChar)) == 0)
      return true;
    from = at + 1;
  }
  return false;
}
}  // namespace

QStringView ResultEntry::CommandLower() const {
  return QStringView(matchTextLower).first(command.size());
}
QStringView ResultEntry::DescriptionLower() const {
  return QStringView(matchTextLower).sliced(command.size() + 1, description.size());
}
QStringView ResultEntry::NotesLower() const {
  return QStringView(matchTextLower).sliced(command.size() + description.size() + 2);
}

void SetEntryTexts(ResultEntry& entry, const QString& command, const QString& description,
                   const QString& category, const QString& notes) {
  entry.command = CutToCapacity(command, kCommandCapacity);
  entry.description = CutToCapacity(description, kDescriptionCapacity);
  entry.category = CutToCapacity(category, kCategoryCapacity);
  entry.notes = CutToCapacity(notes, kNotesCapacity);
  entry.categoryLower = LowerEachCharacter(entry.category);
  JoinMatchText(entry);
}

void SetEntryDescription(ResultEntry& entry, const QString& description) {
  entry.description = CutToCapacity(description, kDescriptionCapacity);
  JoinMatchText(entry);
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
  if (!filter.allCategories && entry.categoryLower != filter.category) return false;
  if (filter.text.isEmpty()) return true;
  // A search text holding the joining character could match across two fields: test the
  // fields one by one then.
  if (filter.text.contains(kJoin)) {
    return entry.CommandLower().contains(filter.text) ||
           entry.DescriptionLower().contains(filter.text) ||
           entry.NotesLower().contains(filter.text);
  }
  return ContainsText(entry.matchTextLower, filter.text, filter.anchor);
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
