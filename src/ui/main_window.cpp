#include "ui/main_window.h"

#include <QRect>
#include <algorithm>
#include <vector>

#include "app/application.h"
#include "app/menu_items.h"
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

enum class TrayEdge { Top, Bottom, Left, Right };

// A tray item closer to an edge than this belongs to a panel along that edge.
constexpr int kPanelReach = 64;

// Which edge of its screen the tray item sits on: the edge whose reserved panel holds it,
// else the edge it is close to, a top or bottom panel before a side one (a corner belongs to
// the horizontal panel, the common kind). Anywhere else (a tray that does not tell where it
// is, the pointer in the middle of the screen) the top panel is meant.
TrayEdge EdgeOf(const Rect& anchor, const Rect& screen, const Rect& available) {
  const int cx = anchor.x + anchor.w / 2, cy = anchor.y + anchor.h / 2;
  if (cy >= available.y + available.h) return TrayEdge::Bottom;
  if (cy < available.y) return TrayEdge::Top;
  if (cx < available.x) return TrayEdge::Left;
  if (cx >= available.x + available.w) return TrayEdge::Right;
  const int toTop = cy - screen.y, toBottom = screen.y + screen.h - cy;
  const int toLeft = cx - screen.x, toRight = screen.x + screen.w - cx;
  if (std::min(toTop, toBottom) <= kPanelReach)
    return toBottom < toTop ? TrayEdge::Bottom : TrayEdge::Top;
  if (std::min(toLeft, toRight) <= kPanelReach)
    return toLeft < toRight ? TrayEdge::Left : TrayEdge::Right;
  return TrayEdge::Top;
}

// Next to the tray item that opened it, on the tray's screen and inside it: below a top
// panel (310 points left of the item's centre), above a bottom panel, beside a side panel.
// The item's place comes from the tray, else from the pointer that just clicked it. What is
// placed is the window as the user sees it, with the frame the window manager draws around
// it; `bounds` is where that frame must stay.
Rect PlaceNextToTray(App& app, Rect& bounds) {
  Toolkit& gui = app.gui;
  Rect anchor = gui.StatusItemRect();
  const bool trayTells = anchor.w > 0 && anchor.h > 0;
  if (!trayTells) {
    const QPoint pointer = gui.PointerPosition();
    anchor = {pointer.x(), pointer.y(), 1, 1};
  }
  std::vector<Rect> screens;
  for (int i = 0; i < gui.ScreenCount(); ++i) screens.push_back(gui.ScreenRect(i));
  int index = ScreenIndexUnder(screens, QPoint(anchor.x + anchor.w / 2, anchor.y + anchor.h / 2));
  if (index < 0 || index >= int(screens.size())) index = std::max(0, ScreenUnderPointer(app));
  const Rect screen = gui.ScreenRect(index);
  const Rect available = gui.AvailableScreenRect(index);
  const FrameMargins margins = gui.KnownFrameMargins();
  const int width = kWidth + margins.left + margins.right;
  const int height = kHeight + margins.top + margins.bottom;
  // Never past the screen's edges, whichever the tray is on, and never over the tray.
  int left = available.x, right = available.x + available.w;
  int top = screen.y, bottom = available.y + available.h;
  const TrayEdge edge = EdgeOf(anchor, screen, available);
  switch (edge) {
    case TrayEdge::Top:
      // Just below the panel: the space the screen reserves for it, or on the primary
      // screen the tray item in its upper half, since without a window manager nothing
      // reserves the panel's space and the window must not cover the icon that opened it.
      top = std::max(screen.y, available.y);
      if (trayTells && index == 0) {
        const QRect icon(anchor.x, anchor.y, anchor.w, anchor.h);
        const QRect primary(screen.x, screen.y, screen.w, screen.h);
        if (primary.contains(icon.center()) && icon.top() < primary.center().y())
          top = std::max(top, icon.bottom() + 1);
      }
      break;
    case TrayEdge::Bottom: bottom = std::min(anchor.y, bottom); break;
    case TrayEdge::Left: left = std::max(anchor.x + anchor.w, left); break;
    case TrayEdge::Right: right = std::min(anchor.x, right); break;
  }
  bounds = {left, top, right - left, bottom - top};
  const int cx = anchor.x + anchor.w / 2, cy = anchor.y + anchor.h / 2;
  // Centred on the item along the panel, against the panel across it.
  int x = cx - width / 2, y = cy - height / 2;
  switch (edge) {
    case TrayEdge::Top: y = top; break;
    case TrayEdge::Bottom: y = bottom - height; break;
    case TrayEdge::Left: x = left; break;
    case TrayEdge::Right: x = right - width; break;
  }
  x = std::max(left, std::min(x, right - width));
  y = std::max(top, std::min(y, bottom - height));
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
  Rect bounds;
  const Rect frame = fromStatusItem ? PlaceNextToTray(app, bounds) : PlaceInMiddle(app);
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
  // The paging keys page as the arrows do: Page Down and Page Up one page, Home and End
  // to the first and the last.
  gui.AddWindowShortcut(window::Main, QKeySequence(Qt::Key_PageDown),
                        window_shortcut::NextPageShortcut);
  gui.AddWindowShortcut(window::Main, QKeySequence(Qt::Key_PageUp),
                        window_shortcut::PreviousPageShortcut);
  gui.AddWindowShortcut(window::Main, QKeySequence(Qt::Key_Home),
                        window_shortcut::FirstPageShortcut);
  gui.AddWindowShortcut(window::Main, QKeySequence(Qt::Key_End),
                        window_shortcut::LastPageShortcut);
  for (int row = 0; row < 5; ++row)
    gui.AddWindowShortcut(window::Main, QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + row)),
                          window_shortcut::CopyRowShortcut + row);
  gui.AddWindowShortcut(window::Main, QKeySequence(Qt::Key_Escape),
                        window_shortcut::DismissShortcut);
  // The gear menu's Quit shows Ctrl+Q; it works from the window as well as in the menu.
  gui.AddWindowShortcut(window::Main, QKeySequence(Qt::CTRL | Qt::Key_Q), menu_item::Quit);
  gui.MoveWindow(window::Main, frame.x, frame.y);
  // The first window has no frame to count on yet: it is moved inside once it has one.
  if (fromStatusItem) gui.KeepFrameWithin(window::Main, bounds);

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
                       QStringLiteral("Add New Snippet (%1)").arg(ShortcutMenuLabel(QStringLiteral("\u2318A"))));
  gui.CreateImageButton(window::Main, control::GearButton, {550, 456, 50, 40},
                        QStringLiteral("gearshape.fill"), QStringLiteral("Menu"));
  gui.CreateScrollBar(window::Main, control::PageScrollBar, {600, 60, 20, 380}, 0, 1, 1);

  UpdatePageScrollBar(app);
  gui.Focus(control::SearchField);
  BuildPopupMenu(app);
}
