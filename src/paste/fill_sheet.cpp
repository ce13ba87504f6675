/*
 * Asks for a command's placeholder values in a sheet and copies the result. AskPlaceholderValues
 * keeps the session in app.state.FillState and builds one field per placeholder; the field for
 * index i has the identifier control::FillField + i, which is how later reads find its text.
 * HandleFillFieldChanged redraws the preview from the fields. AcceptFill and CopyFillTemplate both
 * take what they need before they call CloseFillSheet, which clears the session and closes the
 * window.
 */
#include "paste/fill_sheet.h"

#include <QKeySequence>

#include "app/app.h"
#include "app/library.h"
#include "store/choices_command.h"
#include "store/placeholder_store.h"
#include "paste/paste.h"
#include "ui/identifiers.h"

namespace {

constexpr int kSheetWidth = 460;
constexpr int kRowHeight = 32;

}  // namespace

bool AskPlaceholderValues(App& app, const QString& command) {
  Toolkit& gui = app.gui;
  std::vector<Placeholder> placeholders = DistinctPlaceholders(FindPlaceholders(command));
  // Both returns of false come before FillState is changed or a window is opened, so the caller
  // can go on to copy the command with nothing to undo.
  if (placeholders.empty() || !gui.WindowExists(window::Main)) return false;
  app.state.Remembering->Finish();  // what the last fill gave is offered too
  // Field identifiers end at FillFieldLast, which caps the count; a name past the cap gets no
  // field, and Filled supplies no value for it.
  const int count = int(std::min<std::size_t>(placeholders.size(),
                                              control::FillFieldLast - control::FillField + 1));
  placeholders.resize(std::size_t(count));
  const std::optional<qint64> snippetId = SnippetIdOf(app.state.Database, command);
  // Switched off in the editor: its <...> is text, copied as it is.
  if (snippetId && !FillsPlaceholders(app.state.Database, *snippetId)) return false;
  app.state.FillState = {command, std::move(placeholders), snippetId,
                         snippetId ? PlaceholderSettingsOf(app.state.Database, *snippetId)
                                   : QHash<QString, PlaceholderSettings>()};

  const int fieldsTop = 45;
  // The height follows the number of rows: three placeholders put the preview at 45 + 96 + 10 =
  // 151, the buttons at 241 and the window's bottom at 281.
  const int previewTop = fieldsTop + count * kRowHeight + 10;
  const int buttonsTop = previewTop + 90;
  gui.OpenWindow(window::FillSheet, QString(), {0, 0, kSheetWidth, buttonsTop + 40},
                 WindowStyle::Sheet, window::Main);
  gui.CreatePlainLabel(window::FillSheet, {20, 10, kSheetWidth - 40, 25},
                       QStringLiteral("Fill In Placeholders"), /*centred=*/true);
  for (int i = 0; i < count; ++i) {
    const Placeholder& placeholder = app.state.FillState.placeholders[std::size_t(i)];
    const int y = fieldsTop + i * kRowHeight;
    const int label = gui.CreatePlainLabel(window::FillSheet, {20, y, 130, 25}, placeholder.name);
    const PlaceholderSettings settings = SettingsFor(app.state.FillState.settings, placeholder.name);
    QString tip = settings.description;
    if (!settings.choicesCommand.isEmpty() && !settings.CommandApproved()) {
      tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) +
             QStringLiteral("Choices command not run until approved in the editor: ") +
             settings.choicesCommand;
    }
    if (!tip.isEmpty()) gui.SetToolTip(label, tip);
    // A secret is typed afresh each time: nothing remembered is offered, nothing is shown.
    const int field = control::FillField + i;
    // This branch leaves the loop body before the choices command is reached, so even an approved
    // command is not run for a secret; its field gets just the default value.
    if (settings.secret) {
      gui.CreateComboField(window::FillSheet, field, {150, y, kSheetWidth - 170, 25},
                           DefaultValueOf(placeholder, settings), QStringList(), true);
      continue;
    }
    QStringList remembered;
    if (const std::optional<qint64> id = app.state.FillState.snippetId; id && settings.remember) {
      // This snippet's own values go ahead of those from other snippets in the list handed to
      // OfferedValues.
      remembered = RememberedValues(app.state.Database, *id, placeholder.name);
      if (app.state.Preferences.OfferValuesFromOtherSnippets)
        remembered += RememberedValuesElsewhere(app.state.Database, *id, placeholder.name);
    }
    // Only the very text the user approved in the editor runs, from the home folder.
    const QStringList commandChoices =
        settings.CommandApproved()
            ? RunChoicesCommand(settings.choicesCommand, app.os.system.HomeFolder()).lines
            : QStringList();
    const QStringList offered = OfferedValues(placeholder, settings, remembered, commandChoices);
    // The first offer fills the field; value(0) gives an empty string when there are no offers,
    // where indexing would be out of range.
    gui.CreateComboField(window::FillSheet, field, {150, y, kSheetWidth - 170, 25},
                         offered.value(0), offered, false);
    if (!tip.isEmpty()) gui.SetToolTip(field, tip);
  }
  gui.CreatePlainLabel(window::FillSheet, {20, previewTop, 200, 20}, QStringLiteral("Command"));
  gui.CreateLabel(window::FillSheet, control::FillPreview,
                  {20, previewTop + 22, kSheetWidth - 40, 60}, QString(), /*bordered=*/true);
  gui.CreatePushButton(window::FillSheet, control::FillTemplateButton, {20, buttonsTop, 140, 25},
                       QStringLiteral("Copy Template"));
  gui.CreatePushButton(window::FillSheet, control::FillCancelButton,
                       {kSheetWidth - 230, buttonsTop, 100, 25}, QStringLiteral("Cancel"));
  // The label only announces what follows: CopyText reads AlwaysPaste itself once the fill is
  // accepted.
  gui.CreatePushButton(window::FillSheet, control::FillCopyButton,
                       {kSheetWidth - 120, buttonsTop, 100, 25},
                       app.state.Preferences.AlwaysPaste == 1 ? QStringLiteral("Paste")
                                                              : QStringLiteral("Copy"));
  gui.AddWindowShortcut(window::FillSheet, QKeySequence(Qt::Key_Return),
                        window_shortcut::FillAcceptShortcut);
  // Qt reports the keypad's key as Key_Enter, apart from Key_Return, so both are bound.
  gui.AddWindowShortcut(window::FillSheet, QKeySequence(Qt::Key_Enter),
                        window_shortcut::FillAcceptShortcut);
  gui.AddWindowShortcut(window::FillSheet, QKeySequence(Qt::Key_Escape),
                        window_shortcut::FillCancelShortcut);
  // Needs the fields and the preview label in place, since it draws the first preview from the
  // starting values.
  HandleFillFieldChanged(app);
  gui.Focus(control::FillField);
  gui.BeginSheet(window::Main, window::FillSheet);
  return true;
}

namespace {

// The command with the sheet's values; a secret stays `<name>` where `showSecrets` is off.
QString Filled(const App& app, bool showSecrets) {
  // Typed text is not kept in the session but read from the fields on each call, so the sheet must
  // still be open.
  const FillSession& fill = app.state.FillState;
  QHash<QString, PlaceholderValue> values;
  for (std::size_t i = 0; i < fill.placeholders.size(); ++i) {
    const QString& name = fill.placeholders[i].name;
    const PlaceholderSettings settings = SettingsFor(fill.settings, name);
    if (showSecrets || !settings.secret)
      values.insert(name, {app.gui.Text(control::FillField + int(i)), settings.quoting});
  }
  return FillPlaceholders(fill.command, values);
}

}  // namespace

QString FilledCommand(const App& app) { return Filled(app, true); }

void HandleFillFieldChanged(App& app) {
  if (app.gui.WindowExists(window::FillSheet))
    app.gui.SetText(control::FillPreview, Filled(app, false));
}

void AcceptFill(App& app) {
  if (!app.gui.WindowExists(window::FillSheet)) return;
  // Read while the fields exist; this text includes the secrets that the preview leaves as names.
  const QString filled = FilledCommand(app);
  QHash<QString, QString> given;
  // A copy, because CloseFillSheet resets FillState while the command and snippet id are still
  // needed after it.
  const FillSession fill = app.state.FillState;
  for (std::size_t i = 0; i < fill.placeholders.size(); ++i) {
    const PlaceholderSettings settings = SettingsFor(fill.settings, fill.placeholders[i].name);
    // A secret is left out even when its settings also ask to remember it.
    if (settings.remember && !settings.secret)
      given.insert(fill.placeholders[i].name, app.gui.Text(control::FillField + int(i)));
  }
  // The sheet is gone before CopyText runs, which may bring the terminal forward and dismiss the
  // main window.
  CloseFillSheet(app);
  CopyText(app, filled);
  // Use is noted under the template, as the lookup by SnippetIdOf was, not under the filled text.
  NoteSnippetUse(app, fill.command);
  // Offered first next time. Only a convenience: the copy stands whether or not this is kept.
  if (fill.snippetId) {
    PrepareLibraryForWrite(app);
    if (LibraryTakesWrites(app.state)) {
      // The job owns its id, values and time and refers to nothing in `app`, so later changes
      // there do not affect it.
      app.state.Remembering->Start(
          app.state.DatabasePath,
          [id = *fill.snippetId, given = std::move(given),
           when = app.os.system.Now().toMSecsSinceEpoch()](SnippetDatabase& db) {
            RememberValues(db, id, given, when);
          });
    }
  }
}

void CopyFillTemplate(App& app) {
  if (!app.gui.WindowExists(window::FillSheet)) return;
  const QString command = app.state.FillState.command;
  CloseFillSheet(app);
  app.os.sound.Play(SoundKind::Copy);
  // Goes straight to the clipboard instead of through CopyText, so the unfilled template is not
  // typed into a terminal even when AlwaysPaste is on; that is also why the sound is played here.
  CopyToClipboard(app, command);
  NoteSnippetUse(app, command);
}

void CloseFillSheet(App& app) {
  // Cleared ahead of the window check, so the session is dropped even when the sheet is already
  // gone.
  app.state.FillState = {};
  if (!app.gui.WindowExists(window::FillSheet)) return;
  app.gui.CloseWindow(window::FillSheet);
  if (app.gui.WindowExists(window::Main)) app.gui.Focus(control::SearchField);
}
