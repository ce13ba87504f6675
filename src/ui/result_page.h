#pragma once
#include <cstdint>

struct App;

// Shows the current page of matches, the status line and the scroll bar's visibility.
void RenderPage(App& app);
// Sets the page scroll bar's range from the size of the Result list.
void UpdatePageScrollBar(App& app);
void GoToPage(App& app, std::int64_t page);
std::int64_t PageCount(App& app);
// Menu events 1000, 1004, 1006 and 1008.
void HandlePageKey(App& app, int shortcutId);
void HandlePageScrollBar(App& app);
void HandleSearchFieldChanged(App& app);
void HandleCategoryChanged(App& app);
void HandleRowEdit(App& app, int row);
