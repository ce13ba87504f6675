#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct App;
struct AppState;

// Shows the current page of matches, the status line and the scroll bar's visibility.
void RenderPage(App& app);
// Sets the page scroll bar's range from the number of matches the last count found.
void UpdatePageScrollBar(App& app);
void GoToPage(App& app, std::int64_t page);
// Pages needed for `entries` at `perPage` a page; at least one.
std::int64_t PageCount(std::int64_t entries, std::int64_t perPage);
// The positions of the list's entries that match the search text and category, in the order
// the gear menu's switches choose (the window's own when both are off).
// Only the first `ordered` are sure to be in that order.
std::vector<std::int32_t> ShownMatches(const AppState& state, std::size_t ordered = SIZE_MAX);
// Counts the matches of the current search text and category into AppState's MatchCount.
void CountMatches(AppState& state);
// Menu events 1000, 1004, 1006 and 1008.
void HandlePageKey(App& app, int shortcutId);
void HandlePageScrollBar(App& app);
void HandleSearchFieldChanged(App& app);
// Sketches the list for the match rule in short turns while the window waits for the user,
// so the first keystroke after an opening or a new search finds the sketch made. Nothing
// when it is made already or a turn is waiting.
void PrepareMatchingWhileIdle(App& app);
// One such turn, raised by the program itself as a menu event; queues the next.
void HandleMatchPreparationTurn(App& app);
void HandleCategoryChanged(App& app);
void HandleRowEdit(App& app, int row);
// Copies (or pastes) the snippet of a row on the page shown, as its copy button does;
// nothing when that row is empty.
void CopyShownRow(App& app, int row);
