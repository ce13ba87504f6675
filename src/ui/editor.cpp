#include "ui/editor.h"

#include <algorithm>

#include "app/application.h"
#include "app/message_box.h"
#include "app/library.h"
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

const int kPlaceholderSettingsControls[] = {
    control::PlaceholderNameLabel,        control::PlaceholderNameSelector,
    control::ForgetValuesButton,          control::PlaceholderDescriptionField,
    control::PlaceholderDefaultField,     control::PlaceholderChoicesField,
    control::PlaceholderCommandField,     control::PlaceholderCommandApproval,
    control::PlaceholderRememberBox,      control::PlaceholderSecretBox,
    control::PlaceholderLiteralBox};

// Static choices are typed on one line, between bars: `dev|staging|prod`.
QStringList ChoicesFromField(const QString& text) {
  QStringList choices;
  for (const QString& choice : text.split(u'|'))
    if (!choice.trimmed().isEmpty()) choices << choice.trimmed();
  return choices;
}

void CreatePlaceholderSettingsFields(App& app, int top, bool editing) {
  Toolkit& gui = app.gui;
  const int w = window::Editor;
  gui.CreateLabel(w, control::PlaceholderNameLabel, {20, top + 2, 90, 25},
                  QStringLiteral("Placeholder"));
  gui.CreatePopupButton(w, control::PlaceholderNameSelector, {105, top, 150, 25}, {});
  gui.CreatePushButton(w, control::ForgetValuesButton, {265, top, 135, 25},
                       QStringLiteral("Forget Values"));
  gui.SetToolTip(control::ForgetValuesButton,
                 QStringLiteral("Forget the values remembered for this snippet's placeholders"));
  // Values are forgotten for a stored snippet; one being added has none yet.
  gui.SetEnabled(control::ForgetValuesButton, editing);
  gui.CreateTextField(w, control::PlaceholderDescriptionField, {20, top + 28, 230, 25}, QString(),
                      kDescriptionLimit, QStringLiteral("Description, shown when asked"));
  gui.CreateTextField(w, control::PlaceholderDefaultField, {260, top + 28, 140, 25}, QString(),
                      kCommandLimit, QStringLiteral("Default"));
  gui.CreateTextField(w, control::PlaceholderChoicesField, {20, top + 56, 150, 25}, QString(),
                      kCommandLimit, QStringLiteral("Choices: a|b|c"));
  gui.CreateTextField(w, control::PlaceholderCommandField, {180, top + 56, 150, 25}, QString(),
                      kCommandLimit, QStringLiteral("Command for choices"));
  gui.CreateCheckBox(w, control::PlaceholderCommandApproval, {338, top + 58, 70, 20},
                     QStringLiteral("Run it"));
  gui.SetToolTip(control::PlaceholderCommandApproval,
                 QStringLiteral("Runs exactly this text with /bin/sh when the placeholder is "
                                "asked for; changing the text takes the approval back"));
  gui.CreateCheckBox(w, control::PlaceholderRememberBox, {20, top + 86, 120, 20},
                     QStringLiteral("Remember"));
  gui.CreateCheckBox(w, control::PlaceholderSecretBox, {140, top + 86, 100, 20},
                     QStringLiteral("Secret"));
  gui.CreateCheckBox(w, control::PlaceholderLiteralBox, {240, top + 86, 160, 20},
                     QStringLiteral("Insert as typed"));
  gui.SetToolTip(control::PlaceholderLiteralBox,
                 QStringLiteral("The value goes into the command unquoted, exactly as typed"));
  // Shown once the command holds a placeholder.
  for (const int id : kPlaceholderSettingsControls) gui.SetVisible(id, false);
}

// The fields into the editor's settings of the placeholder they show.
void KeepShownSettings(App& app) {
  Toolkit& gui = app.gui;
  EditorSession& session = app.state.EditorState;
  if (session.shownPlaceholder.isEmpty() || !gui.ControlExists(control::PlaceholderNameSelector))
    return;
  PlaceholderSettings settings;
  settings.description = gui.Text(control::PlaceholderDescriptionField);
  settings.defaultValue = gui.Text(control::PlaceholderDefaultField);
  settings.choices = ChoicesFromField(gui.Text(control::PlaceholderChoicesField));
  settings.choicesCommand = gui.Text(control::PlaceholderCommandField).trimmed();
  // Approved is the very text the user sees beside the box as the snippet is saved.
  settings.approvedCommand =
      gui.State(control::PlaceholderCommandApproval) == 1 ? settings.choicesCommand : QString();
  settings.remember = gui.State(control::PlaceholderRememberBox) == 1;
  settings.secret = gui.State(control::PlaceholderSecretBox) == 1;
  settings.quoting = gui.State(control::PlaceholderLiteralBox) == 1 ? ValueQuoting::Literal
                                                                   : ValueQuoting::Automatic;
  session.placeholderSettings.insert(session.shownPlaceholder, settings);
}

void ShowSettingsOf(App& app, const QString& name) {
  Toolkit& gui = app.gui;
  EditorSession& session = app.state.EditorState;
  session.shownPlaceholder = name;
  const PlaceholderSettings settings = SettingsFor(session.placeholderSettings, name);
  gui.SetText(control::PlaceholderDescriptionField, settings.description);
  gui.SetText(control::PlaceholderDefaultField, settings.defaultValue);
  gui.SetText(control::PlaceholderChoicesField, settings.choices.join(u'|'));
  gui.SetText(control::PlaceholderCommandField, settings.choicesCommand);
  gui.SetState(control::PlaceholderCommandApproval, settings.CommandApproved() ? 1 : 0);
  gui.SetState(control::PlaceholderRememberBox, settings.remember ? 1 : 0);
  gui.SetState(control::PlaceholderSecretBox, settings.secret ? 1 : 0);
  gui.SetState(control::PlaceholderLiteralBox, settings.quoting == ValueQuoting::Literal ? 1 : 0);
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
  gui.OpenWindow(window::Editor, QString(), {0, 0, 420, 490}, WindowStyle::Sheet, window::Main);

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
  EditorSession& session = app.state.EditorState;
  session.placeholderSettings =
      id ? PlaceholderSettingsOf(app.state.Database, *id) : QHash<QString, PlaceholderSettings>();
  session.placeholderNames.clear();
  session.shownPlaceholder.clear();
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
  gui.CreateTextEditor(window::Editor, control::NotesEditor, {20, 280, 380, 50}, snippet.notes);
  // Below the notes, so that Tab reaches them after the snippet's own fields.
  CreatePlaceholderSettingsFields(app, /*top=*/338, /*editing=*/id.has_value());
  HandleCommandEditorChanged(app);

  gui.CreatePushButton(window::Editor, control::CancelButton, {180, 455, 100, 25},
                       QStringLiteral("Cancel"));
  gui.CreatePushButton(window::Editor, control::SaveButton, {310, 455, 90, 25},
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

  // The name list follows the command; the settings of a name the command lost are kept
  // until saving, so a name typed away and back keeps what was set for it.
  EditorSession& session = app.state.EditorState;
  if (!gui.ControlExists(control::PlaceholderNameSelector) || names == session.placeholderNames)
    return;
  KeepShownSettings(app);
  session.placeholderNames = names;
  const Rect frame = {105, 338, 150, 25};
  gui.FreeControl(control::PlaceholderNameSelector);
  gui.CreatePopupButton(window::Editor, control::PlaceholderNameSelector, frame, names);
  for (const int id : kPlaceholderSettingsControls) gui.SetVisible(id, !names.isEmpty());
  const qsizetype kept = names.indexOf(session.shownPlaceholder);
  gui.SetState(control::PlaceholderNameSelector, int(std::max<qsizetype>(kept, 0)));
  if (!names.isEmpty()) ShowSettingsOf(app, names.value(std::max<qsizetype>(kept, 0)));
  else session.shownPlaceholder.clear();
}

void HandlePlaceholderNameChosen(App& app) {
  Toolkit& gui = app.gui;
  KeepShownSettings(app);
  const int chosen = gui.State(control::PlaceholderNameSelector);
  const QStringList& names = app.state.EditorState.placeholderNames;
  if (chosen >= 0 && chosen < names.size()) ShowSettingsOf(app, names[chosen]);
}

void HandleChoicesCommandEdited(App& app) {
  app.gui.SetState(control::PlaceholderCommandApproval, 0);
}

void ForgetEditedSnippetValues(App& app) {
  Toolkit& gui = app.gui;
  const std::optional<qint64> id =
      SnippetIdOf(app.state.Database, app.state.EditorState.editingKey);
  if (!id) return;
  app.state.Remembering->Finish();  // a fill being kept lands first, then goes with the rest
  PrepareLibraryForWrite(app);
  if (ForgetRememberedValues(app.state.Database, *id)) {
    gui.SetText(control::ForgetValuesButton, QStringLiteral("Values Forgotten"));
    gui.SetEnabled(control::ForgetValuesButton, false);
  } else {
    gui.SetText(control::ForgetValuesButton, QStringLiteral("Could Not Forget"));
  }
}

void SavePlaceholderSwitch(App& app, const QString& command) {
  Toolkit& gui = app.gui;
  if (!gui.ControlExists(control::PlaceholderSwitch)) return;
  const std::optional<qint64> id = SnippetIdOf(app.state.Database, command);
  if (!id) return;
  const bool fills = gui.State(control::PlaceholderSwitch) == 1 ||
                     FindPlaceholders(command).empty();
  SetFillsPlaceholders(app.state.Database, *id, fills);
  // Only the names the command holds as saved: a name typed away takes its settings along.
  KeepShownSettings(app);
  QHash<QString, PlaceholderSettings> kept;
  for (const QString& name : app.state.EditorState.placeholderNames)
    kept.insert(name, SettingsFor(app.state.EditorState.placeholderSettings, name));
  SavePlaceholderSettings(app.state.Database, *id, kept);
}
