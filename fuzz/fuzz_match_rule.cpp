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
  ResultEntries list(3);
  SetEntryTexts(list[0], entry.notes, entry.command, entry.category, entry.description);
  list[1] = entry;
  SetEntryTexts(list[2], entry.description, entry.notes, entry.category, entry.command);
  std::vector<std::int32_t> plain;
  for (std::int32_t i = 0; i < 3; ++i)
    if (PlainMatch(std::as_const(list)[std::size_t(i)], search, category)) plain.push_back(i);
  FUZZ_CHECK(std::as_const(list).FindMatches(filter) == plain);
  // And the narrower scan of processors without the widest vector instructions.
  AllowWideMatchScan(false);
  FUZZ_CHECK(std::as_const(list).FindMatches(filter) == plain);
  AllowWideMatchScan(true);
  return 0;
}
