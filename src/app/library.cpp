#include "app/library.h"

#include <QFile>

#include "app/application.h"
#include "app/message_box.h"
#include "store/backup.h"
#include "store/csv.h"
#include "store/dates.h"
#include "store/fixed_text.h"
#include "store/import.h"
#include "store/library.h"
#include "store/snippets.h"
#include "ui/editor.h"
#include "ui/identifiers.h"
#include "ui/result_page.h"

namespace {

constexpr qsizetype kShownCommandLimit = 70;
// Above this many entries a save keeps the window open and searches again.
constexpr std::size_t kRefreshThreshold = 6;

Snippet ReadEditor(Toolkit& gui) {
  Snippet v;
  v.command = TrimLeadingSpaces(gui.Text(control::CommandEditor));  // trailing spaces stay
  v.description = TrimSpaces(gui.Text(control::DescriptionField));
  v.category = TrimSpaces(gui.Text(control::EditorCategorySelector));
  v.notes = TrimSpaces(gui.Text(control::NotesEditor));
  v.favorite = gui.State(control::PinToggle) == 1 ? 1 : 0;
  return v;
}

void StoreInEntry(System& system, ResultEntry& entry, const Snippet& v) {
  SetEntryTexts(entry, v.command, v.description, v.category, v.notes);
  entry.favorite = std::uint8_t(v.favorite);
  entry.modification_date = CutToCapacity(FormatNow(system, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                          kModificationDateCapacity);
}

// Writes the editor's snippet and mirrors it in the Result list.
Outcome WriteSnippet(App& app, const Snippet& v) {
  AppState& state = app.state;
  if (state.EditorState.mode == EditorMode::Edit) {
    bool matched = false;
    const Outcome outcome =
        UpdateSnippet(state.Database, state.EditorState.editingKey, v, &matched);
    // When the key matched no row nothing was written, so the list must not claim it was.
    if (outcome && matched) {
      const qsizetype found = FindEntry(state.ResultList, state.EditorState.editingKey);
      if (found >= 0) StoreInEntry(app.os.system, state.ResultList[std::size_t(found)], v);
    }
    return outcome;
  }
  const Outcome outcome = InsertSnippet(state.Database, v);
  if (outcome) StoreInEntry(app.os.system, state.ResultList.emplace_back(), v);
  return outcome;
}

void FocusSearchField(Toolkit& gui) {
  if (!gui.WindowExists(window::Main)) return;
  gui.BringToFront(window::Main);
  gui.Focus(control::SearchField);
}

}  // namespace

QString FormatNow(System& system, const QString& pattern) {
  return FormatDate(system.LocaleIdentifier(), system.Now(), pattern);
}

void OpenOrCreateDatabase(App& app) {
  SnippetDatabase& db = app.state.Database;
  const Outcome outcome = OpenOrCreateLibrary(db, app.state.DatabasePath);
  // A file that cannot be made or opened leaves the program without a library, quietly;
  // one that opens but will not take the table is reported.
  if (!outcome && IsOpen(db))
    ShowMessageBox(app, QStringLiteral("Error!"), outcome.error, kMessageStopIcon);
}

void FollowDatabaseFile(AppState& state) { FollowLibraryFile(state.Database, state.DatabasePath); }

void RunSearch(App& app) {
  AppState& state = app.state;
  if (IsOpen(state.Database)) {
    if (auto found = LoadSearchResults(state.Database, state.SearchText, state.ResultList,
                                       state.LastSearchRows)) {
      state.LastSearchRows = found->size();
      state.ResultList = std::move(*found);
    }
  }
  UpdatePageScrollBar(app);
  if (app.gui.ControlExists(control::PageScrollBar)) app.gui.SetState(control::PageScrollBar, 0);
}

void SaveSnippet(App& app) {
  Toolkit& gui = app.gui;
  AppState& state = app.state;
  HideEditor(app);
  const Snippet values = ReadEditor(gui);
  FollowDatabaseFile(state);

  bool write = !values.command.isEmpty();
  if (write && values.favorite == 1 && state.EditorState.mode == EditorMode::Add &&
      // An unreadable count leaves the limit free.
      CountPinned(state.Database).value_or(0) >= kPinLimit) {
    ShowMessageBox(app, QStringLiteral("Favorite Limit Reached!"),
                   QStringLiteral("You can only have up to 5 favorite Snippets.\n"),
                   kMessageStopIcon);
    write = false;
  }
  const Outcome outcome = write ? WriteSnippet(app, values) : Outcome::Success();
  if (write && outcome) {
    CloseEditor(app);
    RenderPage(app);
    UpdatePageScrollBar(app);
    gui.BringToFront(window::Main);
    gui.Focus(control::SearchField);
  } else if (write && !IsDuplicateCommand(outcome)) {
    // A duplicate command stays a quiet refusal; any other failure (a file locked by
    // another program, a full disk, no database) would otherwise lose what was typed
    // without a word.
    ShowMessageBox(app, QStringLiteral("Error!"), outcome.error, kMessageStopIcon);
  }

  if (state.ResultList.size() > kRefreshThreshold) {
    RunSearch(app);
    RenderPage(app);
  } else if (gui.WindowExists(window::Main)) {
    CloseMainWindow(app);  // the next opening searches afresh
  }
}

void DeleteSnippet(App& app, const QString& command) {
  AppState& state = app.state;
  const QString shown = command.size() >= kShownCommandLimit + 1
                            ? CutToCapacity(command, kShownCommandLimit) + QStringLiteral("...")
                            : command;
  const int answer = ShowMessageBox(
      app, QStringLiteral("Confirm Snippet Deletion"),
      QStringLiteral("Are you sure you want to delete '") + shown + QStringLiteral("'?\n\r"),
      kMessageYesNo);
  if (answer != kMessageYes) return;
  if (!IsOpen(state.Database)) return;
  FollowDatabaseFile(state);

  if (DeleteSnippetRow(state.Database, command)) {
    const qsizetype found = FindEntry(state.ResultList, command);
    if (found >= 0) state.ResultList.erase(state.ResultList.begin() + found);
  }
  RunSearch(app);
  RenderPage(app);
}

void DeleteAllSnippets(App& app) {
  AppState& state = app.state;
  const int answer = ShowMessageBox(
      app, QStringLiteral("Confirm Deletion"),
      QStringLiteral("Are you sure you want to delete all of your saved Command Snippets? This "
                     "action cannot be undone!\n"),
      kMessageCautionIcon | kMessageYesNo);
  if (answer == kMessageYes) FollowDatabaseFile(state);
  if (answer == kMessageYes && IsOpen(state.Database)) {
    const DeleteAllOutcome outcome = DeleteAllRows(state.Database);
    if (!outcome.rows) {
      ShowMessageBox(app, QStringLiteral("Error!"), outcome.rows.error, kMessageStopIcon);
    } else {
      state.ResultList.clear();
      if (!outcome.vacuum)
        ShowMessageBox(app, QStringLiteral("Error!"), outcome.vacuum.error, kMessageStopIcon);
      RenderPage(app);
    }
  }
  RunSearch(app);
  RenderPage(app);
}

void ExportCsv(App& app) {
  System& system = app.os.system;
  const QString pattern = DatePattern(system.LocaleIdentifier(), QStringLiteral("MMddyyyy_HHmmss"),
                                      QStringLiteral("ddMMyyyy_HHmmss"));
  const QString proposedName =
      QStringLiteral("Commands_") + FormatNow(system, pattern) + QStringLiteral("_Export.csv");
  const QString path = app.os.alerts.ChooseSaveFile(
      QStringLiteral("Export CSV File"), proposedName, QStringLiteral("CSV Files (*.csv)|*.csv"));
  if (!path.isEmpty()) {
    QFile file(path);
    const Outcome outcome = WriteCsv(app.state.Database, file);
    file.close();
    if (outcome) {
      app.os.sound.Play(SoundKind::Done);
      ShowMessageBox(app, QStringLiteral("Export Complete!"),
                     QStringLiteral("Data successfully exported to ") + path, kMessageNoteIcon);
    } else {
      ShowMessageBox(app, QStringLiteral("Error!"), outcome.error, 0);
    }
  }
  FocusSearchField(app.gui);
}

void BackupDatabase(App& app) {
  System& system = app.os.system;
  const QString path =
      DefaultBackupPath(system.HomeFolder(), system.LocaleIdentifier(), system.Now());
  if (const Outcome outcome = BackupTo(app.state.Database, path)) {
    ShowMessageBox(app, QStringLiteral("Success!"), QStringLiteral("Database backed up to: ") + path,
                   kMessageNoteIcon);
    app.os.sound.Play(SoundKind::Done);
    app.os.workspace.RevealFile(path);
  } else {
    ShowMessageBox(app, QStringLiteral("Error!"), outcome.error, kMessageStopIcon);
  }
  FocusSearchField(app.gui);
}

void ImportSnippets(App& app) {
  AppState& state = app.state;
  const QString path = app.os.alerts.ChooseOpenFile(
      QStringLiteral("Import Snippets"),
      QStringLiteral("Snippet Files (*.csv *.toml *.cheat)|*.csv *.toml *.cheat|"
                     "All Files (*)|*"));
  if (path.isEmpty()) {
    FocusSearchField(app.gui);
    return;
  }
  FollowDatabaseFile(state);
  const ImportResult result = ImportFile(state.Database, path, {});
  if (result.ok) {
    app.os.sound.Play(SoundKind::Done);
    ShowMessageBox(app, QStringLiteral("Import Complete!"), ImportSummary(result),
                   kMessageNoteIcon);
  } else {
    ShowMessageBox(app, QStringLiteral("Error!"), result.error, kMessageStopIcon);
  }
  // As after a save: the list is read again and the page drawn from it.
  if (result.ok && result.imported > 0) {
    RunSearch(app);
    if (app.gui.WindowExists(window::Main)) RenderPage(app);
  }
  FocusSearchField(app.gui);
}
