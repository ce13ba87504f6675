#include "store/search.h"

#include <QVarLengthArray>
#include <algorithm>

#include "app/app.h"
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
    while (NextRow(db)) {
      ResultEntry& entry = found.emplace_back();
      entry.id = std::int16_t(ColumnInteger(db, 0));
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
      SetEntryTexts(entry, ColumnText(db, 1), ColumnText(db, 2), std::move(category),
                    ColumnText(db, 5));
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
