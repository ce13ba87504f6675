#include "ui/main_window.h"

#include "app/application.h"
#include "app/menus.h"
#include "store/fixed_text.h"
#include "ui/identifiers.h"
#include "ui/result_page.h"

namespace {

constexpr int kWidth = 620;
constexpr int kHeight = 510;
constexpr int kSearchFieldLimit = 70;

const QStringList& CategoryItems() {
  static const QStringList items = {"All",     "Administration", "Development", "Networking",
                                    "Hacking", "Analytics",      "Other"};
  return items;
}

// Just below the top panel, 310 points left of the pointer, pushed back onto the screen
// when it would run past the right edge of the screen under the pointer.
Rect PlaceBelowMenuBar(App& app) {
  Toolkit& gui = app.gui;
  const int px = gui.PointerPosition().x();
  int x = px - kWidth / 2;
  const int y = gui.MenuBarHeight();
  const int pointerScreen = ScreenUnderPointer(app);
  const int screenWidth = gui.ScreenRect(pointerScreen).w;
  if (!(x + kWidth < screenWidth)) {
    for (int i = 0; i < gui.ScreenCount(); ++i) {
      const Rect s = gui.ScreenRect(i);
      if (s.x <= screenWidth && screenWidth <= s.x + s.w && s.y <= 0 && 0 <= s.y + s.h) {
        if (i == pointerScreen) x = screenWidth - kWidth;
        break;
      }
    }
  }
  return {x, y, kWidth, kHeight};
}

// The middle of the screen under the pointer; ShowMainWindow centres it again on that
// screen's real position once the window exists.
Rect PlaceInMiddle(App& app) {
  const Rect screen = app.gui.ScreenRect(ScreenUnderPointer(app));
  return {screen.w / 2 - kWidth / 2, screen.h / 2 - kHeight / 2, kWidth, kHeight};
}

}  // namespace

void BuildMainWindow(App& app, WindowOrigin origin) {
  Toolkit& gui = app.gui;
  AppState& state = app.state;

  const bool fromStatusItem = origin == WindowOrigin::FromStatusItem;
  const Rect frame = fromStatusItem ? PlaceBelowMenuBar(app) : PlaceInMiddle(app);
  // Opened from the tray the window has no close button; from the hot key it has one, and
  // neither can be minimised or resized.
  gui.OpenWindow(window::Main, QStringLiteral("Quorvil v1.01"), frame,
                 fromStatusItem ? WindowStyle::TitleBarOnly : WindowStyle::Closable);

  gui.AddWindowShortcut(window::Main, QKeySequence(Qt::Key_Down),
                        window_shortcut::NextPageShortcut);
  gui.AddWindowShortcut(window::Main, QKeySequence(Qt::Key_Up),
                        window_shortcut::PreviousPageShortcut);
  gui.AddWindowShortcut(window::Main, QKeySequence(Qt::CTRL | Qt::Key_A),
                        window_shortcut::AddSnippetShortcut);
  gui.AddWindowShortcut(window::Main, QKeySequence(Qt::Key_Left),
                        window_shortcut::FirstPageShortcut);
  gui.AddWindowShortcut(window::Main, QKeySequence(Qt::Key_Right),
                        window_shortcut::LastPageShortcut);
  gui.AddWindowShortcut(window::Main, QKeySequence(Qt::Key_Escape),
                        window_shortcut::DismissShortcut);
  gui.MoveWindow(window::Main, frame.x, frame.y);

  // The field keeps at most 70 characters even when the remembered search text is longer.
  gui.CreateTextField(window::Main, control::SearchField, {20, 18, 240, 28},
                      CutToCapacity(state.SearchText, kSearchFieldLimit), kSearchFieldLimit,
                      QStringLiteral("Search for Snippets..."), /*lowerCase=*/true);

  gui.CreatePlainLabel(window::Main, {396, 22, 80, 25}, QStringLiteral("Category"));
  gui.CreatePopupButton(window::Main, control::CategorySelector, {460, 20, 140, 25},
                        CategoryItems());
  state.CategoryFilter = QStringLiteral("all");
  gui.SetState(control::CategorySelector, 0);

  gui.CreateLabel(window::Main, control::StatusLine, {0, 430, kWidth, 25}, QString(),
                  /*bordered=*/false, /*centred=*/true);
  gui.LoadFont(font::StatusFont, QStringLiteral(".AppleSystemUIFont"), 12, true);
  gui.SetControlFont(control::StatusLine, font::StatusFont);

  gui.CreatePushButton(window::Main, control::AddSnippetButton, {20, 456, 190, 40},
                       QStringLiteral("Add New Snippet (⌘A)"));
  gui.CreateImageButton(window::Main, control::GearButton, {550, 456, 50, 40},
                        QStringLiteral("gearshape.fill"));
  gui.CreateScrollBar(window::Main, control::PageScrollBar, {600, 60, 20, 380}, 0, 1, 1);

  UpdatePageScrollBar(app);
  gui.Focus(control::SearchField);
  BuildPopupMenu(app);
}
