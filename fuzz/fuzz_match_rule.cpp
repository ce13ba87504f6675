// The match rule as prepared for fast redraws gives the same answer as the rule written
// out plainly: trimmed, lower-cased filter text found in the command, description or
// notes, and a category equal to the filter unless that is "all"; for one entry and for
// the whole-list search a redraw uses.
#include "fuzz_text.h"
#include "store/fixed_text.h"
#include "store/result_list.h"

namespace {

bool PlainMatch(const ResultEntry& entry, const QString& searchText, const QString& categoryFilter) {
  const QString s = LowerEachCharacter(TrimSpaces(searchText));
  const QString c = LowerEachCharacter(TrimSpaces(categoryFilter));
  const bool text = s.isEmpty() || LowerEachCharacter(entry.command).contains(s) ||
                    LowerEachCharacter(entry.description).contains(s) ||
                    LowerEachCharacter(entry.notes).contains(s);
  const bool category = c == QLatin1String("all") || LowerEachCharacter(entry.category) == c;
  return text && category;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const QString search = TakeText(data, 300);
  const QString category = data.ConsumeBool() ? QStringLiteral("all") : TakeText(data, 60);
  const QString command = TakeText(data, 5000);
  const QString description = TakeText(data, 100);
  const QString entryCategory = TakeText(data, 60);
  const QString notes = RemainingText(data);
  ResultEntry entry;
  SetEntryTexts(entry, command, description, entryCategory, notes);
  // The list keeps command, description and notes whole; only the category is cut.
  FUZZ_CHECK(entry.command == command && entry.description == description && entry.notes == notes);
  FUZZ_CHECK(entry.category.size() <= kCategoryCapacity);
  const MatchFilter filter = MakeMatchFilter(search, category);
  const bool matches = PlainMatch(entry, search, category);
  FUZZ_CHECK(Matches(entry, filter) == matches);
  // The whole-list search over the sketch agrees too, with the entry between neighbours
  // made of its own texts swapped around, so hits near field and entry edges are tried.
  // The middle one is edited in place from a placeholder, so the sketch of an edited entry
  // and the shift of the entries after it are checked too.
  ResultEntries list;
  ResultEntry around;
  SetEntryTexts(around, entry.notes, entry.command, entry.category, entry.description);
  list.Append(around);
  list.Append(ResultEntry{});
  SetEntryTexts(around, entry.description, entry.notes, entry.category, entry.command);
  list.Append(around);
  *list.Edit(1) = entry;
  std::vector<std::int32_t> plain;
  for (std::int32_t i = 0; i < 3; ++i)
    if (PlainMatch(list[std::size_t(i)], search, category)) plain.push_back(i);
  FUZZ_CHECK(list.FindMatches(filter) == plain);
  // And the narrower scan of processors without the widest vector instructions.
  FUZZ_CHECK(list.FindMatches(filter, MatchScan::Narrow) == plain);
  return 0;
}
