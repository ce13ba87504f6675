#include "app/application.h"

#include <algorithm>

#include "app/menu_items.h"
#include "app/menus.h"
#include "platform/memory.h"
#include "app/library.h"
#include "ui/editor.h"
#include "ui/identifiers.h"
#include "ui/main_window.h"
#include "ui/result_page.h"

void ShowMainWindow(App& app, WindowOrigin origin) {
  Toolkit& gui = app.gui;
  CancelReturnOfFreedMemory();  // this opening reuses what the last one left
  BuildMainWindow(app, origin);
  if (origin == WindowOrigin::FromHotKey && gui.WindowExists(window::Main)) {
    const int s = ScreenUnderPointer(app);
    if (s < gui.ScreenCount()) {
      const Rect screen = gui.ScreenRect(s);
      gui.MoveWindow(window::Main,
                     screen.x + (screen.w - gui.ContentWidth(window::Main)) / 2,
                     screen.y + (screen.h - gui.ContentHeight(window::Main)) / 2);
    }
  }
  RunSearch(app);
  RenderPage(app);
  // Shown once it is placed and filled, so it never flashes empty or in the wrong place.
  gui.ShowWindow(window::Main);
  gui.BringToFront(window::Main);
  gui.Focus(control::SearchField);
  app.state.WindowShownSinceStart = true;
}

void DismissMainWindow(App& app) {
  Toolkit& gui = app.gui;
  AppState& state = app.state;
  CloseEditor(app);
  gui.SetText(control::SearchField, QString());
  state.SearchText = TrimSpaces(gui.Text(control::SearchField));
  RenderPage(app);
  if (state.CurrentPage != 0) {
    state.CurrentPage = 0;
    gui.SetState(control::PageScrollBar, 0);
    RenderPage(app);
    UpdatePageScrollBar(app);
  }
  if (gui.WindowExists(window::Main)) CloseMainWindow(app);
}

void CloseMainWindow(App& app) {
  Toolkit& gui = app.gui;
  for (int id : {control::SearchField, control::CategorySelector, control::AddSnippetButton,
                 control::GearButton}) {
    gui.FreeControl(id);
  }
  // Row controls exist only for the rows of one page: a long list need not be walked.
  const std::size_t rows = std::min<std::size_t>(
      app.state.ResultList.size(), std::size_t(std::max<std::int64_t>(0, app.state.RowsPerPage)));
  for (int i = 0; i < int(rows); ++i) {
    for (int base : {control::RowCommandLabel, control::RowDescriptionLabel, control::RowEditButton,
                     control::RowCopyButton, control::RowDeleteButton}) {
      if (gui.ControlExists(base + i)) gui.FreeControl(base + i);
    }
  }
  if (gui.WindowExists(window::CaptureSheet)) gui.CloseWindow(window::CaptureSheet);
  if (gui.WindowExists(window::Editor)) gui.CloseWindow(window::Editor);
  if (gui.MenuExists(menu_item::GearMenu)) gui.FreeMenu(menu_item::GearMenu);
  for (int f = 1; f <= 4; ++f)
    if (gui.FontLoaded(f)) gui.ReleaseFont(f);
  gui.CloseWindow(window::Main);  // its keyboard shortcuts go with it
  // Once the window is gone, so releasing a long list does not keep it on screen: the list and
  // its match sketch whole, and with them the memory the searches of this opening left free,
  // as the program now waits in the background; a bounded reserve of it waits a minute, for
  // an opening soon after, which would otherwise fault the same pages in again.
  app.state.ResultList = ResultEntries();
  ReturnFreedMemorySoon(kFreedMemoryReserve, kFreedMemoryHoldMs);
}

int ScreenIndexUnder(const std::vector<Rect>& screens, QPoint pointer) {
  const int n = int(screens.size());
  if (n == 0) return -1;
  // From the last screen down, so a shared edge belongs to the higher index.
  for (int i = n - 1; i >= 0; --i) {
    const Rect& s = screens[i];
    if (s.x <= pointer.x() && pointer.x() <= s.x + s.w && s.y <= pointer.y() &&
        pointer.y() <= s.y + s.h) {
      return i;
    }
  }
  return 0;
}

int ScreenUnderPointer(App& app) {
  std::vector<Rect> screens;
  for (int i = 0; i < app.gui.ScreenCount(); ++i) screens.push_back(app.gui.ScreenRect(i));
  return ScreenIndexUnder(screens, app.gui.PointerPosition());
}

void QuitApplication(App& app) {
  app.state.PendingCheck.reset();  // a check still reading the file is left to end with us
  app.state.Remembering->Finish();
  app.state.RecordingUse->Finish();
  if (IsOpen(app.state.Database)) Close(app.state.Database);
  if (app.gui.WindowExists(window::Main)) CloseMainWindow(app);
  RemoveStatusItem(app);
  app.state.QuitRequested = true;
}
