#include "store/search.h"

#include <QVarLengthArray>
#include <algorithm>

#include "app/app.h"
#include "platform/fixed_text.h"
#include "store/database.h"
#include "ui/identifiers.h"
#include "ui/result_page.h"

void RunSearch(App& app) {
  AppState& state = app.state;
  SnippetDatabase& db = state.Database;
  // The search text is bound, not spliced into the SQL; LIKE still treats % and _ as
  // wildcards and ignores the case of ASCII letters, as a quoted literal would.
  if (IsOpen(db) &&
      Query(db, QStringLiteral("SELECT id, command, description, category, modification_date, "
                               "notes, favorite FROM commands WHERE command LIKE '%' || ?1 || '%' "
                               "ORDER BY favorite DESC, modification_date DESC"),
            {state.SearchText})) {
    // Rows are gathered aside: a read that fails part way (a locked or damaged file)
    // keeps the previous list rather than showing a partial or empty library.
    ResultEntries found;
    // Searches mostly return about as many rows as the last one did.
    found.reserve(std::max(state.ResultList.size(), state.LastSearchRows));
    // Rows mostly share a handful of categories: hold each one once, recognised by its
    // stored bytes before any text is made for it.
    struct KnownCategory {
      QByteArray stored;
      QString text;
    };
    QVarLengthArray<KnownCategory, 8> categories;
    // A refresh after a save or a delete returns nearly the rows the list holds already, in
    // the same order. Texts that are byte for byte what the list holds are shared with it
    // rather than made again: no allocation per text now, and almost nothing to release
    // when the previous list goes.
    const ResultEntries& previous = state.ResultList;
    std::size_t expected = 0;  // the previous entry the next row most likely repeats
    const auto text = [&](const ResultEntry* same, QString ResultEntry::*field, int column) {
      const QByteArrayView stored = ColumnUtf8(db, column);
      if (same && SameAsUtf8(same->*field, stored)) return same->*field;
      return QString::fromUtf8(stored);
    };
    while (NextRow(db)) {
      ResultEntry& entry = found.emplace_back();
      entry.id = std::int16_t(ColumnInteger(db, 0));
      // The row expected, or the one after it when a row was deleted in between; a row
      // matching neither (a new or edited one) is made afresh and the expectation stays.
      const QByteArrayView command = ColumnUtf8(db, 1);
      const ResultEntry* same = nullptr;
      for (std::size_t k = expected; k < expected + 2 && k < previous.size(); ++k) {
        if (previous[k].id == entry.id && SameAsUtf8(previous[k].command, command)) {
          same = &previous[k];
          expected = k + 1;
          break;
        }
      }
      const QByteArrayView stored = ColumnUtf8(db, 3);
      const auto seen = std::find_if(categories.cbegin(), categories.cend(),
                                     [&](const KnownCategory& c) { return c.stored == stored; });
      QString category;
      if (seen != categories.cend()) {
        category = seen->text;
      } else {
        category = QString::fromUtf8(stored);
        if (categories.size() < categories.capacity())
          categories.append({stored.toByteArray(), category});
      }
      SetEntryTexts(entry, same ? same->command : QString::fromUtf8(command),
                    text(same, &ResultEntry::description, 2), std::move(category),
                    text(same, &ResultEntry::notes, 5));
      entry.favorite = std::uint8_t(ColumnInteger(db, 6));
    }
    FinishQuery(db);
    if (LastErrorText(db).isEmpty()) {
      state.LastSearchRows = found.size();
      state.ResultList = std::move(found);
    }
  }
  UpdatePageScrollBar(app);
  if (app.gui.ControlExists(control::PageScrollBar)) app.gui.SetState(control::PageScrollBar, 0);
}
