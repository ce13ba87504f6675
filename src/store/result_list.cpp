#include "store/result_list.h"

#include "platform/fixed_text.h"

void SetEntryTexts(ResultEntry& entry, const QString& command, const QString& description,
                   const QString& category, const QString& notes) {
  entry.command = CutToCapacity(command, kCommandCapacity);
  entry.category = CutToCapacity(category, kCategoryCapacity);
  entry.notes = CutToCapacity(notes, kNotesCapacity);
  entry.commandLower = LowerEachCharacter(entry.command);
  entry.categoryLower = LowerEachCharacter(entry.category);
  entry.notesLower = LowerEachCharacter(entry.notes);
  SetEntryDescription(entry, description);
}

void SetEntryDescription(ResultEntry& entry, const QString& description) {
  entry.description = CutToCapacity(description, kDescriptionCapacity);
  entry.descriptionLower = LowerEachCharacter(entry.description);
}

MatchFilter MakeMatchFilter(const QString& searchText, const QString& categoryFilter) {
  MatchFilter filter;
  filter.text = LowerEachCharacter(TrimSpaces(searchText));
  filter.category = LowerEachCharacter(TrimSpaces(categoryFilter));
  filter.allCategories = filter.category == QLatin1String("all");
  return filter;
}

bool Matches(const ResultEntry& entry, const MatchFilter& filter) {
  if (!filter.allCategories && entry.categoryLower != filter.category) return false;
  if (filter.text.isEmpty()) return true;
  return entry.commandLower.contains(filter.text) ||
         entry.descriptionLower.contains(filter.text) || entry.notesLower.contains(filter.text);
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
