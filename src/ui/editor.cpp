#include "ui/editor.h"

#include <algorithm>

#include "app/application.h"
#include "app/message_box.h"
#include "store/fixed_text.h"
#include "store/import_formats.h"
#include "store/placeholder_store.h"
#include "store/placeholders.h"
#include "store/shell_draft.h"
#include "store/snippets.h"
#include "ui/identifiers.h"

namespace {

constexpr int kCommandLimit = 4096;
constexpr int kDescriptionLimit = 70;
constexpr int kNotesLimit = 1024;
const QString kPinLimitReason = QStringLiteral(
    "5 snippets are pinned, the most there can be: unpin one to pin this one.");
// The editor's categories are the library's own, the same list imports map tags onto.
const QStringList& EditorCategories() { return SnippetCategories(); }

int CategoryPosition(const QString& category) {
  const QString wanted =
      LowerEachCharacter(category.isEmpty() ? QStringLiteral("Administration") : category);
  const QStringList& items = EditorCategories();
  for (int i = 0; i < items.size(); ++i)
    if (LowerEachCharacter(items[i]) == wanted) return i;
  return 0;
}

}  // namespace

void OpenEditor(App& app, EditorMode mode, const Snippet& snippet) {
  const QString& command = snippet.command;
  const int pinned = snippet.favorite;
  Toolkit& gui = app.gui;
  app.state.EditorState.mode = mode;
  // The key is the whole stored command: a cut one would match no row.
  app.state.EditorState.editingKey = command;
  CloseEditor(app);  // one left hidden by an earlier save goes first
  // A sheet needs its window; an add request queued behind the window's closing has none.
  if (!gui.WindowExists(window::Main)) return;

  // An unreadable count leaves the toggle free; saving checks the limit again. It does not
  // wait for another program's lock: the editor would open only after the whole busy
  // time-out, the keys typed meanwhile lost.
  const int pinnedCount = CountPinned(app.state.Database, /*waitForLocks=*/false).value_or(0);
  gui.OpenWindow(window::Editor, QString(), {0, 0, 420, 410}, WindowStyle::Sheet, window::Main);

  const bool editing = mode == EditorMode::Edit;
  gui.CreateLabel(window::Editor, control::EditorTitle, {20, 10, 400, 25},
                  editing ? QStringLiteral("Edit Command Snippet")
                          : QStringLiteral("Add Command Snippet"),
                  /*bordered=*/false, /*centred=*/true);
  gui.LoadFont(font::EditorTitleFont, QStringLiteral(".AppleSystemUIFont"), 14, true);
  gui.SetControlFont(control::EditorTitle, font::EditorTitleFont);

  gui.CreatePlainLabel(window::Editor, {20, 40, 400, 25},
                       QStringLiteral("Command Snippet (up to %1 characters)").arg(kCommandLimit));
  gui.CreateTextEditor(window::Editor, control::CommandEditor, {20, 60, 380, 76}, command,
                       /*reportsChanges=*/true);
  // What the command holds that copying would ask for, said as the user types, with the
  // switch that keeps it as written instead (markup such as <b> is no placeholder).
  gui.CreateCheckBox(window::Editor, control::PlaceholderSwitch, {20, 138, 380, 20}, QString());
  const std::optional<qint64> id =
      editing ? SnippetIdOf(app.state.Database, command) : std::nullopt;
  gui.SetState(control::PlaceholderSwitch,
               id && !FillsPlaceholders(app.state.Database, *id) ? 0 : 1);
  HandleCommandEditorChanged(app);

  gui.CreatePlainLabel(
      window::Editor, {20, 160, 400, 25},
      QStringLiteral("(Optional) Snippet Description (up to %1 characters)").arg(kDescriptionLimit));
  // A description stored longer than the limit (by another program) is shown whole, so
  // that saving refuses it with a word instead of cutting it unseen.
  const QString shownDescription = QString(snippet.description).remove(QStringLiteral("📌"));
  gui.CreateTextField(window::Editor, control::DescriptionField, {20, 180, 380, 25},
                      shownDescription, int(std::max<qsizetype>(kDescriptionLimit, shownDescription.size())));

  gui.CreatePlainLabel(window::Editor, {20, 224, 140, 25}, QStringLiteral("Category"));
  gui.CreatePopupButton(window::Editor, control::EditorCategorySelector, {80, 222, 140, 25},
                        EditorCategories());
  gui.SetState(control::EditorCategorySelector, CategoryPosition(snippet.category));

  gui.CreatePlainLabel(
      window::Editor, {20, 260, 420, 25},
      QStringLiteral("(Optional) Snippet Notes (up to %1 characters)").arg(kNotesLimit));
  gui.CreateTextEditor(window::Editor, control::NotesEditor, {20, 280, 380, 70}, snippet.notes);

  gui.CreatePushButton(window::Editor, control::CancelButton, {180, 370, 100, 25},
                       QStringLiteral("Cancel"));
  gui.CreatePushButton(window::Editor, control::SaveButton, {310, 370, 90, 25},
                       QStringLiteral("Save"));

  gui.CreateToggleButton(window::Editor, control::PinToggle, {260, 218, 140, 30},
                         QStringLiteral("📌 Pin this Snippet"));
  gui.SetState(control::PinToggle, pinned == 1 ? 1 : 0);
  // No sixth snippet can be pinned from here; a pinned one can always be edited. The
  // greyed toggle says why.
  if (pinned == 0 && pinnedCount >= kPinLimit) {
    gui.SetEnabled(control::PinToggle, false);
    gui.SetText(control::PinToggle, QStringLiteral("📌 5 of 5 pinned"));
    gui.SetToolTip(control::PinToggle, kPinLimitReason);
  }

  // Tab goes through the fields, Escape is Cancel and Ctrl+Return saves from any of them.
  gui.AddWindowShortcut(window::Editor, QKeySequence(Qt::Key_Escape),
                        window_shortcut::EditorCancelShortcut);
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
    gui.AddWindowShortcut(window::Editor, QKeySequence(Qt::CTRL | key),
                          window_shortcut::EditorSaveShortcut);

  gui.Focus(control::CommandEditor);
  gui.BeginSheet(window::Main, window::Editor);
}

void OpenEditorToAdd(App& app) {
  OpenEditor(app, EditorMode::Add, Snippet());
}

void OpenShellDraft(App& app, int number) {
  const std::optional<ShellDraft> draft = TakeShellDraft(number);
  if (!draft) return;
  Toolkit& gui = app.gui;
  if (gui.WindowExists(window::Main)) gui.BringToFront(window::Main);
  else ShowMainWindow(app, WindowOrigin::FromHotKey);
  if (!gui.WindowExists(window::Main)) return;
  // What the user is typing in an open editor or placeholder sheet is never thrown away
  // for the draft: it waits in the shell's history for the key to be pressed again.
  if (gui.WindowVisible(window::Editor) || gui.WindowExists(window::FillSheet)) {
    ShowMessageBox(app, QStringLiteral("Snippet Not Opened"),
                   QStringLiteral("The window is busy with another snippet. Save or cancel it, "
                                  "then press the save key in the shell again."),
                   kMessageCautionIcon);
    return;
  }
  // The library's own copy of a command it holds already, to edit; otherwise a new
  // snippet with the command filled in, ready for its description.
  if (draft->existing) {
    if (const std::optional<Snippet> kept = FindSnippet(app.state.Database, draft->command)) {
      OpenEditor(app, EditorMode::Edit, *kept);
      return;
    }
  }
  Snippet fresh;
  fresh.command = draft->command;
  OpenEditor(app, EditorMode::Add, fresh);
  if (gui.WindowExists(window::Editor)) gui.Focus(control::DescriptionField);
}

void HideEditor(App& app) { app.gui.EndSheet(window::Main, window::Editor); }

void CloseEditor(App& app) {
  if (!app.gui.WindowExists(window::Editor)) return;
  app.gui.ReleaseFont(font::EditorTitleFont);
  app.gui.CloseWindow(window::Editor);
}

void HandlePinToggleClick(App& app) {
  // The toggle has already changed its state; only the caption follows the first click.
  app.gui.SetText(control::PinToggle, QStringLiteral("📌 Pin Snippet"));
}

void HandleCommandEditorChanged(App& app) {
  Toolkit& gui = app.gui;
  if (!gui.ControlExists(control::PlaceholderSwitch)) return;
  QStringList names;
  for (const Placeholder& placeholder :
       DistinctPlaceholders(FindPlaceholders(gui.Text(control::CommandEditor)))) {
    names << placeholder.name;
  }
  gui.SetVisible(control::PlaceholderSwitch, !names.isEmpty());
  gui.SetText(control::PlaceholderSwitch,
              QStringLiteral("Fill in placeholders: ") + names.join(QStringLiteral(", ")));
}

void SavePlaceholderSwitch(App& app, const QString& command) {
  Toolkit& gui = app.gui;
  if (!gui.ControlExists(control::PlaceholderSwitch)) return;
  const std::optional<qint64> id = SnippetIdOf(app.state.Database, command);
  if (!id) return;
  const bool fills = gui.State(control::PlaceholderSwitch) == 1 ||
                     FindPlaceholders(command).empty();
  SetFillsPlaceholders(app.state.Database, *id, fills);
}
