#include "ui/result_page.h"

#include <algorithm>
#include <utility>

#include "app/app.h"
#include "app/program_events.h"
#include "app/menus.h"
#include "paste/paste.h"
#include "store/fixed_text.h"
#include "store/ranking.h"
#include "ui/editor.h"
#include "ui/identifiers.h"

namespace {

constexpr int kRowTop = 60;
constexpr int kRowPitch = 75;
// Rows beyond the filled ones that a render hides, enough for any page the list had before.
constexpr int kRowsHiddenAfter = 20;
// From a keystroke in the search field to the list redrawn.
constexpr int kSearchPauseMs = 150;
// UTF-16 units sketched per idle turn: a millisecond or two, so a key or a paint that comes
// meanwhile waits no longer than that.
constexpr std::size_t kSketchUnitsPerTurn = 1 << 17;
const QString kPinMarker = QStringLiteral("📌");

int RowY(int row) { return kRowTop + kRowPitch * row; }

void FillRow(App& app, int row, std::size_t index) {
  Toolkit& gui = app.gui;
  const ResultEntry& entry = app.state.ResultList[index];
  const int y = RowY(row);

  const int commandLabel = control::RowCommandLabel + row;
  if (gui.ControlExists(commandLabel)) {
    gui.SetText(commandLabel, entry.command);
    gui.SetFrame(commandLabel, {64, y, 424, 25});
  } else {
    gui.CreateLabel(window::Main, commandLabel, {64, y, 424, 25}, entry.command,
                    /*bordered=*/true, /*centred=*/false, /*firstLineOnly=*/true);
    if (!gui.FontLoaded(font::RowCommandFont))
      gui.LoadFont(font::RowCommandFont, QStringLiteral(".AppleSystemUIFont"), 15, true);
    gui.SetControlFont(commandLabel, font::RowCommandFont);
  }
  gui.SetVisible(commandLabel, true);

  // Only a pinned snippet carries the marker; a marker typed into an unpinned one's
  // description is dropped, from the list as well.
  QString description;
  if (entry.favorite == 1) {
    description = kPinMarker + entry.description;
  } else {
    if (entry.description.contains(kPinMarker)) {
      SetEntryDescription(*app.state.ResultList.Edit(index),
                          QString(entry.description).remove(kPinMarker));
    }
    description = entry.description;
  }
  const int descriptionLabel = control::RowDescriptionLabel + row;
  if (gui.ControlExists(descriptionLabel)) {
    gui.SetText(descriptionLabel, description);
    gui.SetFrame(descriptionLabel, {64, y + 24, 424, 25});
  } else {
    gui.CreateLabel(window::Main, descriptionLabel, {64, y + 24, 424, 25}, description,
                    /*bordered=*/true, /*centred=*/false, /*firstLineOnly=*/true);
  }
  gui.SetVisible(descriptionLabel, true);

  if (!gui.ControlExists(control::RowEditButton + row)) {
    gui.CreatePushButton(window::Main, control::RowEditButton + row, {496, y + 6, 56, 40},
                         QStringLiteral("Edit"));
    gui.SetToolTip(control::RowEditButton + row, QStringLiteral("Edit"));
  }
  if (!gui.ControlExists(control::RowCopyButton + row))
    gui.CreateImageButton(window::Main, control::RowCopyButton + row, {556, y + 6, 44, 40},
                          QStringLiteral("doc.on.doc"), QStringLiteral("Copy"));
  if (!gui.ControlExists(control::RowDeleteButton + row))
    gui.CreateImageButton(window::Main, control::RowDeleteButton + row, {20, y + 6, 36, 40},
                          QStringLiteral("trash"), QStringLiteral("Delete"));
  for (int base : {control::RowEditButton, control::RowCopyButton, control::RowDeleteButton})
    gui.SetVisible(base + row, true);
}

void HideRow(Toolkit& gui, int row) {
  for (int base : {control::RowCommandLabel, control::RowDescriptionLabel, control::RowEditButton,
                   control::RowCopyButton, control::RowDeleteButton}) {
    if (gui.ControlExists(base + row)) gui.SetVisible(base + row, false);
  }
}

QString StatusText(std::int64_t matches, std::int64_t firstShown, std::int64_t lastShown,
                   std::int64_t page, std::int64_t pageCount) {
  if (matches == 0) return QStringLiteral("No Snippets were found...");
  return QStringLiteral("%1 %2 found • Browsing items %3 - %4 • Viewing Page %5 of %6")
      .arg(matches)
      .arg(matches == 1 ? QStringLiteral("item") : QStringLiteral("items"))
      .arg(firstShown)
      .arg(lastShown)
      .arg(page)
      .arg(pageCount);
}

}  // namespace

std::int64_t PageCount(std::int64_t entries, std::int64_t perPage) {
  return std::max<std::int64_t>(1, (entries + perPage - 1) / perPage);
}

std::vector<std::int32_t> ShownMatches(const AppState& state, std::size_t ordered) {
  const MatchOrder order{state.Preferences.BestMatchesFirst != 0,
                         state.Preferences.MostUsedFirst != 0};
  return OrderedMatches(state.ResultList, MakeMatchFilter(state.SearchText, state.CategoryFilter),
                        order, MatchScan::Widest, ordered);
}

void CountMatches(AppState& state) {
  if (state.Preferences.BestMatchesFirst != 0) {
    state.MatchCount = std::int64_t(ShownMatches(state, 0).size());
    return;
  }
  // Only the words' rule changes the count; the order alone does not.
  state.MatchCount = std::int64_t(
      state.ResultList.FindMatches(MakeMatchFilter(state.SearchText, state.CategoryFilter)).size());
}

void RenderPage(App& app) {
  Toolkit& gui = app.gui;
  AppState& state = app.state;
  const std::int64_t perPage = state.RowsPerPage;

  // One walk finds every match; the page is then filled from the positions it kept, so a
  // large list is matched once per redraw rather than once to count and again to fill.
  // Only the pages up to the one shown need their order.
  const std::vector<std::int32_t> matches =
      ShownMatches(state, std::size_t(std::max<std::int64_t>(0, state.CurrentPage + 1) * perPage));
  const std::int64_t m = std::int64_t(matches.size());
  state.MatchCount = m;

  const std::int64_t last = (std::max<std::int64_t>(m, 1) - 1) / perPage;
  state.CurrentPage = std::max<std::int64_t>(0, std::min(state.CurrentPage, last));

  UpdateMenuEnabledStates(app);

  const std::int64_t start = state.CurrentPage * perPage;
  const std::int64_t firstShown = start + 1;
  const std::int64_t lastShown = std::min(start + perPage, m);

  int filled = 0;
  for (std::int64_t k = start; k < start + perPage && k < m; ++k)
    FillRow(app, filled++, std::size_t(matches[std::size_t(k)]));
  for (int row = filled; row <= filled + kRowsHiddenAfter; ++row) HideRow(gui, row);

  if (!gui.ControlExists(control::StatusLine)) {
    gui.CreateLabel(window::Main, control::StatusLine, {0, 430, 620, 25}, QString(),
                    /*bordered=*/false, /*centred=*/true);
    if (!gui.FontLoaded(font::StatusFont))
      gui.LoadFont(font::StatusFont, QStringLiteral(".AppleSystemUIFont"), 12, true);
    gui.SetControlFont(control::StatusLine, font::StatusFont);
  }
  gui.SetText(control::StatusLine,
              StatusText(m, firstShown, lastShown, state.CurrentPage + 1, PageCount(m, perPage)));

  if (gui.ControlExists(control::PageScrollBar))
    gui.SetVisible(control::PageScrollBar, PageCount(m, perPage) >= 2);
}

void UpdatePageScrollBar(App& app) {
  Toolkit& gui = app.gui;
  const std::int64_t n = app.state.MatchCount;
  const std::int64_t pages = PageCount(n, 5);
  // Two pages get three stops (0, 1 and 2, the last two both showing page 2); otherwise
  // one stop per page.
  const int maximum = n < 6 ? 1 : pages == 2 ? 2 : int(pages - 1);
  if (!gui.ControlExists(control::PageScrollBar)) return;
  const int before = gui.State(control::PageScrollBar);
  gui.SetScrollBarRange(control::PageScrollBar, maximum, 1);
  gui.SetState(control::PageScrollBar, std::min(before, maximum));
}

void GoToPage(App& app, std::int64_t page) {
  app.state.CurrentPage = page;
  app.gui.SetState(control::PageScrollBar, int(page));
  RenderPage(app);
  UpdatePageScrollBar(app);
}

void HandlePageKey(App& app, int shortcutId) {
  const std::int64_t current = app.state.CurrentPage;
  const std::int64_t pages = PageCount(app.state.MatchCount, app.state.RowsPerPage);
  switch (shortcutId) {
    case window_shortcut::NextPageShortcut:
      if (current + 1 < pages) GoToPage(app, current + 1);
      break;
    case window_shortcut::PreviousPageShortcut:
      if (current > 0 && current <= pages) GoToPage(app, current - 1);
      break;
    case window_shortcut::FirstPageShortcut:
      if (current != 0) GoToPage(app, 0);
      break;
    case window_shortcut::LastPageShortcut:
      if (pages - 1 != current) GoToPage(app, pages - 1);
      break;
    default: break;
  }
}

void HandlePageScrollBar(App& app) {
  const std::int64_t pages = PageCount(app.state.MatchCount, app.state.RowsPerPage);
  std::int64_t v = std::max(0, app.gui.State(control::PageScrollBar));
  if (v >= pages) v = pages - 1;
  if (v != app.state.CurrentPage) GoToPage(app, v);
}

void HandleSearchFieldChanged(App& app) {
  // Changes typed while the last one was handled are all waiting now, and the field holds
  // the text of the latest: they are one change, handled with one pause, so the list
  // catches up with typing instead of trailing it by a pause per keystroke.
  app.gui.DropQueued({ControlEvent, control::SearchField, ChangedSubKind});
  app.state.SearchText =
      CutToCapacity(TrimSpaces(app.gui.Text(control::SearchField)), kSearchTextCapacity);
  // What idle turns have not sketched yet of the list (all of it when the key comes at
  // once) is sketched within the pause, which would otherwise pass idle: the redraw after
  // it only scans, and the opening did not wait. It goes a turn at a time, so the field
  // shows each character typed meanwhile at once.
  const ResultEntries& list = app.state.ResultList;
  app.gui.Pause(kSearchPauseMs, [&list] { return list.PrepareMatching(kSketchUnitsPerTurn); });
  RenderPage(app);
  UpdatePageScrollBar(app);
  if (app.gui.ControlExists(control::PageScrollBar))
    app.gui.SetState(control::PageScrollBar, int(app.state.CurrentPage));
}

void PrepareMatchingWhileIdle(App& app) {
  AppState& state = app.state;
  if (state.MatchPreparationQueued || state.ResultList.MatchingPrepared()) return;
  state.MatchPreparationQueued = true;
  app.gui.PostWhenIdle({ProgramEvent, program_event::PrepareMatchingTurn, 0});
}

void HandleMatchPreparationTurn(App& app) {
  app.state.MatchPreparationQueued = false;
  // A closed window took its list along.
  if (!app.gui.WindowExists(window::Main)) return;
  app.state.ResultList.PrepareMatching(kSketchUnitsPerTurn);
  PrepareMatchingWhileIdle(app);
}

void HandleCategoryChanged(App& app) {
  app.state.CategoryFilter =
      CutToCapacity(app.gui.Text(control::CategorySelector), kCategoryFilterCapacity);
  app.state.CurrentPage = 0;
  RenderPage(app);
  UpdatePageScrollBar(app);
  if (app.gui.ControlExists(control::PageScrollBar))
    app.gui.SetState(control::PageScrollBar, 0);
}

void HandleRowEdit(App& app, int row) {
  Snippet shown;
  shown.command = app.gui.Text(control::RowCommandLabel + row);
  shown.description = app.gui.Text(control::RowDescriptionLabel + row);
  const qsizetype found = FindEntry(app.state.ResultList, shown.command);
  if (found >= 0) {
    const ResultEntry& entry = app.state.ResultList[std::size_t(found)];
    shown.category = entry.category;
    shown.notes = entry.notes;
    shown.favorite = entry.favorite;
  }
  OpenEditor(app, EditorMode::Edit, shown);
}

void CopyShownRow(App& app, int row) {
  const int label = control::RowCommandLabel + row;
  if (!app.gui.ControlExists(label) || !app.gui.Visible(label)) return;
  CopySnippet(app, app.gui.Text(label));
}
