// PENDING: the snippet window work replaces this file.
#include "app/app.h"
#include "store/save_delete.h"
#include "ui/editor.h"
#include "ui/main_window.h"
#include "ui/result_page.h"
// Gives the window, paging, editor, save and delete calls bodies that do nothing, so callers can
// link and run while the app's state and controls stay untouched.
void BuildMainWindow(App&, WindowOrigin) {}
void RenderPage(App&) {}
void UpdatePageScrollBar(App&) {}
void GoToPage(App&, std::int64_t) {}
// Never zero, so a last page index taken as the count less one is 0, not -1.
std::int64_t PageCount(App&) { return 1; }
void HandlePageKey(App&, int) {}
void HandlePageScrollBar(App&) {}
void HandleSearchFieldChanged(App&) {}
void HandleCategoryChanged(App&) {}
void HandleRowEdit(App&, int) {}
void OpenEditor(App&, EditorMode, const QString&, const QString&, const QString&, const QString&, int) {}
void OpenEditorToAdd(App&) {}
void HideEditor(App&) {}
void CloseEditor(App&) {}
void HandlePinToggleClick(App&) {}
void SaveSnippet(App&) {}
void DeleteSnippet(App&, const QString&) {}
void DeleteAllSnippets(App&) {}
