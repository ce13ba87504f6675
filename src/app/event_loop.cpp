/*
 * Turns each incoming event into a call on the part of the program that handles it. Dispatch is
 * the entry point: it sorts by event kind, answers the hot key, tray and window-close events
 * itself, and hands menu, control and program events to three helpers that sort again by id and,
 * where it matters, by subKind. Nothing is remembered here between events; the show, hide and
 * raise decisions rest on asking app.gui whether a window exists. Kinds and ids that match no case
 * are dropped silently.
 */
#include "app/application.h"
#include "app/menu_items.h"
#include "app/menus.h"
#include "app/program_events.h"
#include "app/sync_flow.h"
#include "app/welcome_about.h"
#include "login/start_at_login.h"
#include "paste/fill_sheet.h"
#include "paste/paste.h"
#include "store/fixed_text.h"
#include "shortcut/capture_sheet.h"
#include "app/library.h"
#include "ui/editor.h"
#include "ui/identifiers.h"
#include "ui/result_page.h"

namespace {

// Menu items and the window's keyboard shortcuts arrive as the same event kind, so their ids share
// this one switch and must all differ; two equal values would not compile.
void DispatchMenu(App& app, int id) {
  switch (id) {
    case menu_item::Quit: QuitApplication(app); break;
    case menu_item::About:
      CloseEditor(app);
      ShowAboutAlert(app);
      break;
    case menu_item::ExportCsv: ExportCsv(app); break;
    case menu_item::AlwaysPaste: ToggleAlwaysPaste(app); break;
    case menu_item::BestMatchesFirst:
    // The two items share a handler, so the id is passed on to tell which was chosen.
    case menu_item::MostUsedFirst: ToggleMatchOrder(app, id); break;
    case menu_item::OfferValuesFromOtherSnippets: ToggleOfferValuesFromOtherSnippets(app); break;
    case menu_item::DeleteAll: DeleteAllSnippets(app); break;  // searches again in every case
    case menu_item::AppleTerminal: ChooseTerminal(app, 0); break;
    case menu_item::ITerm: ChooseTerminal(app, 1); break;
    case menu_item::ExportDatabase: BackupDatabase(app); break;
    case menu_item::Import: ImportSnippets(app); break;
    case menu_item::RestoreDatabase: RestoreDatabase(app); break;
    case menu_item::SyncFolder: ChooseSyncFolder(app); break;
    case menu_item::SyncHistory: ShowSyncHistory(app); break;
    case menu_item::SetGlobalShortcut:
      // Where the desktop owns the keys (the portal's own dialog), it asks the user itself.
      if (app.os.hotKeys.DesktopChoosesKeys()) app.os.hotKeys.ChooseKeys();
      else RunCaptureSheet(app);
      break;
    case menu_item::Feedback:
      OpenWebPage(app, QStringLiteral(QUORVIL_FEEDBACK_PAGE));
      app.gui.Focus(control::SearchField);
      break;
    case menu_item::Donation:
      OpenWebPage(app, QStringLiteral(QUORVIL_DONATION_PAGE));
      app.gui.Focus(control::SearchField);
      break;
    case menu_item::StartAtLogin: ToggleStartAtLogin(app); break;
    case menu_item::ShowSnippets:  // from the tray item's menu
      if (app.gui.WindowExists(window::Main)) app.gui.BringToFront(window::Main);
      else ShowMainWindow(app, WindowOrigin::FromStatusItem);
      break;
    case menu_item::AddNewSnippet:
      // The main window may not be up when this item is chosen, so it is made before the editor
      // opens. AddSnippetShortcut and AddSnippetButton skip this step.
      if (!app.gui.WindowExists(window::Main)) ShowMainWindow(app, WindowOrigin::FromStatusItem);
      OpenEditorToAdd(app);
      break;
    case window_shortcut::NextPageShortcut:
    case window_shortcut::PreviousPageShortcut:
    case window_shortcut::FirstPageShortcut:
    case window_shortcut::LastPageShortcut: HandlePageKey(app, id); break;
    case window_shortcut::DismissShortcut: DismissMainWindow(app); break;
    case window_shortcut::AddSnippetShortcut: OpenEditorToAdd(app); break;
    case window_shortcut::EditorCancelShortcut: CloseEditor(app); break;
    case window_shortcut::EditorSaveShortcut: SaveSnippet(app); break;
    case window_shortcut::CopyRowShortcut:
    case window_shortcut::CopyRowShortcut + 1:
    case window_shortcut::CopyRowShortcut + 2:
    case window_shortcut::CopyRowShortcut + 3:
    case window_shortcut::CopyRowShortcut + 4:
      // The five ids are consecutive, so the subtraction gives an index from 0 to 4:
      // CopyRowShortcut + 2 copies the row at index 2. Index 0 is the row Enter in the search
      // field copies.
      CopyShownRow(app, id - window_shortcut::CopyRowShortcut);
      break;
    case window_shortcut::FillAcceptShortcut: AcceptFill(app); break;
    case window_shortcut::FillCancelShortcut: CloseFillSheet(app); break;
    default: break;  // the application menu's About (-3) and Preferences (-2) among them
  }
}

void DispatchProgram(App& app, const Event& event) {
  switch (event.id) {
    case program_event::Terminate: QuitApplication(app); break;
    case program_event::LaterStart:  // shown, never toggled away: raised where it is shown
      if (app.gui.WindowExists(window::Main)) app.gui.BringToFront(window::Main);
      else ShowMainWindow(app, WindowOrigin::FromHotKey);
      break;
    case program_event::ShellDraft: OpenShellDraft(app, event.subKind); break;
    case program_event::ShowWithoutTray: ShowWindowWithoutTray(app); break;
    case program_event::PrepareMatchingTurn: HandleMatchPreparationTurn(app); break;
    // The background check posts this when it ends. A write may have taken the answer already, or
    // a restore dropped the check; PendingCheck is then empty and the call returns at once.
    case program_event::LibraryChecked: FinishLibraryCheck(app); break;
    case program_event::SyncDue: SyncWhenDue(app, event.subKind); break;
    default: break;
  }
}

void DispatchControl(App& app, const Event& event) {
  const int id = event.id;
  switch (id) {
    case control::SearchField:
      // Typing and Enter come from the same control, and only subKind separates them; other values
      // are ignored.
      if (event.subKind == ChangedSubKind) HandleSearchFieldChanged(app);
      else if (event.subKind == EnteredSubKind) CopyShownRow(app, 0);
      return;
    case control::GearButton:
      if (app.gui.WindowExists(window::Main)) ShowPopupMenu(app);
      return;
    case control::CategorySelector:
      if (event.subKind == ChangedSubKind) HandleCategoryChanged(app);
      return;
    case control::PinToggle: HandlePinToggleClick(app); return;
    case control::CommandEditor:
      if (event.subKind == ChangedSubKind) HandleCommandEditorChanged(app);
      return;
    case control::PlaceholderNameSelector:
      if (event.subKind == ChangedSubKind) HandlePlaceholderNameChosen(app);
      return;
    case control::ForgetValuesButton: ForgetEditedSnippetValues(app); return;
    case control::PlaceholderCommandField:
      if (event.subKind == ChangedSubKind) HandleChoicesCommandEdited(app);
      return;
    // SaveSnippet decides what stays open: a refused save keeps the editor, while a completed one
    // closes the main window if the list holds 6 entries or fewer and searches again from 7.
    case control::SaveButton: SaveSnippet(app); return;
    case control::CancelButton: CloseEditor(app); return;
    case control::PageScrollBar: HandlePageScrollBar(app); return;
    case control::AddSnippetButton: OpenEditorToAdd(app); return;
    case control::FillCopyButton: AcceptFill(app); return;
    case control::FillCancelButton: CloseFillSheet(app); return;
    case control::FillTemplateButton: CopyFillTemplate(app); return;
    default: break;
  }
  // Each named control returns inside the switch, so only ids it did not match get here. The
  // ranges include both ends.
  if (id >= control::FillField && id <= control::FillFieldLast) {
    HandleFillFieldChanged(app);
  } else if (id >= 2000 && id <= 2100) {
    // The offset from the first delete button is the row: RowDeleteButton + 3 reads the label
    // RowCommandLabel + 3. That label's text is the key the snippet is looked up by, so it must
    // hold the whole command.
    DeleteSnippet(app, app.gui.Text(control::RowCommandLabel + (id - control::RowDeleteButton)));
  } else if (id >= 6000 && id <= 6500) {
    CopySnippet(app, app.gui.Text(control::RowCommandLabel + (id - control::RowCopyButton)));
  } else if (id >= 3000 && id <= 3100) {
    // Editing passes the row index, where delete and copy pass the command text.
    HandleRowEdit(app, id - control::RowEditButton);
  }
}

}  // namespace

void Dispatch(App& app, const Event& event) {
  const bool mainWindowExists = app.gui.WindowExists(window::Main);
  switch (event.kind) {
    case HotKeyEvent:
      // A later start's "toggle" command is posted as this same event, so it shows or dismisses
      // the window just as the shortcut does.
      if (mainWindowExists) DismissMainWindow(app);
      else ShowMainWindow(app, WindowOrigin::FromHotKey);
      break;
    case StatusItemEvent:
      if (event.subKind != 0) break;
      if (mainWindowExists) DismissMainWindow(app);
      else ShowMainWindow(app, WindowOrigin::FromStatusItem);
      break;
    case CloseWindowEvent:
      // The editor's own close button is its Cancel: the snippet window stays; so is the
      // placeholder sheet's.
      if (event.id == window::Editor || event.id == window::FillSheet) {
        if (event.id == window::Editor) CloseEditor(app);
        else CloseFillSheet(app);
        break;
      }
      // The search text and the page stay as they are for the next window.
      CloseEditor(app);
      // Asked again because mainWindowExists was read before CloseEditor ran.
      if (app.gui.WindowExists(window::Main)) CloseMainWindow(app);
      break;
    case MenuEvent: DispatchMenu(app, event.id); break;
    case ControlEvent: DispatchControl(app, event); break;
    case ProgramEvent: DispatchProgram(app, event); break;
    default: break;
  }
}
