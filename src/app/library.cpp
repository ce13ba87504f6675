#include "app/library.h"

#include <QFile>
#include <sqlite3.h>

#include "app/application.h"
#include "app/program_events.h"
#include "app/message_box.h"
#include "app/sync_flow.h"
#include "store/backup.h"
#include "store/csv.h"
#include "store/dates.h"
#include "store/fixed_text.h"
#include "store/import.h"
#include "store/library.h"
#include "store/snippets.h"
#include "store/placeholder_store.h"
#include "store/usage.h"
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

// Writes the editor's snippet and mirrors it in the Result list. An edit whose row is gone
// (deleted by another Quorvil, the library restored or synced under the editor) writes
// nothing and sets `vanished`.
Outcome WriteSnippet(App& app, const Snippet& v, bool* vanished) {
  AppState& state = app.state;
  *vanished = false;
  if (state.EditorState.mode == EditorMode::Edit) {
    bool matched = false;
    const Outcome outcome =
        UpdateSnippet(state.Database, state.EditorState.editingKey, v, &matched);
    // When the key matched no row nothing was written, so the list must not claim it was.
    if (outcome && matched) {
      const qsizetype found = FindEntry(state.ResultList, state.EditorState.editingKey);
      if (found >= 0) StoreInEntry(app.os.system, *state.ResultList.Edit(std::size_t(found)), v);
    }
    *vanished = outcome && !matched;
    return outcome;
  }
  const Outcome outcome = InsertSnippet(state.Database, v);
  if (outcome) {
    ResultEntry added;
    StoreInEntry(app.os.system, added, v);
    state.ResultList.Append(std::move(added));
  }
  return outcome;
}

void FocusSearchField(Toolkit& gui) {
  if (!gui.WindowExists(window::Main)) return;
  gui.BringToFront(window::Main);
  gui.Focus(control::SearchField);
}

}  // namespace

QString DamagedLibraryText(const QString& path, const Outcome& check) {
  return QStringLiteral("The snippet database is damaged: ") + check.error +
         QStringLiteral("\n\nIt is at %1. Quorvil shows what it can read but will not change "
                        "the file, so it can still be rescued.\n\nTo save what can be read, "
                        "choose \"Export to CSV...\" in the gear menu (or run: quorvil export "
                        "--csv FILE), then import that file into a new library.\n\nTo go on from a "
                        "backup, choose \"Restore Database...\" in the gear menu, or run: quorvil "
                        "restore FILE")
             .arg(path);
}

QString NotALibraryText(const QString& path) {
  return QStringLiteral("The snippet database %1 is not a database Quorvil can read (file is not a "
                        "database). Quorvil will not change it, so it can still be rescued.\n\n"
                        "To go on from a backup, choose \"Restore Database...\" in the gear menu, "
                        "or run: quorvil restore FILE (the restore keeps this file beside it as it is).")
      .arg(path);
}

QString FormatNow(System& system, const QString& pattern) {
  return FormatDate(system.LocaleIdentifier(), system.Now(), pattern);
}

void OpenOrCreateDatabase(App& app) {
  SnippetDatabase& db = app.state.Database;
  app.state.PendingCheck.reset();
  RemoveAbandonedCopies(app.os.system.HomeFolder(), app.state.DatabasePath);
  // A library that opening leaves as it is gets its quick check aside, so start-up does not
  // wait while it reads every page; every write takes the check's answer first.
  bool checkAside = false;
  const Outcome outcome = OpenOrCreateLibrary(db, app.state.DatabasePath, &checkAside);
  if (checkAside) {
    Toolkit& gui = app.gui;
    app.state.PendingCheck = std::make_shared<LibraryCheckAside>(
        app.state.DatabasePath,
        [&gui] { gui.PostFromAnyThread({ProgramEvent, program_event::LibraryChecked, 0}); });
  }
  if (IsDamagedLibrary(outcome)) {
    ShowMessageBox(app, QStringLiteral("Error!"), DamagedLibraryText(app.state.DatabasePath, outcome),
                   kMessageStopIcon);
    return;
  }
  // A file that is no database at all: said once, here, with where it is and how to restore;
  // the searches that follow fail for the same cause and stay quiet.
  if (IsNotALibrary(outcome)) {
    ShowMessageBox(app, QStringLiteral("Error!"), NotALibraryText(app.state.DatabasePath), kMessageStopIcon);
    app.state.SearchFailureShown = true;
    return;
  }
  // A file that cannot be made or opened leaves the program without a library, quietly;
  // one that opens but will not take the table is reported, and so is one in a place
  // another user owns or can write.
  if (!outcome && (IsOpen(db) || (outcome.code & 0xff) == SQLITE_PERM))
    ShowMessageBox(app, QStringLiteral("Error!"), outcome.error, kMessageStopIcon);
}

void PrepareLibraryForWrite(App& app) {
  ScheduleSync(app, kSyncAfterWriteMs);
  FinishLibraryCheck(app);
  FollowLibraryFile(app.state.Database, app.state.DatabasePath);
}

void FinishLibraryCheck(App& app) {
  AppState& state = app.state;
  if (!state.PendingCheck) return;
  const Outcome check = state.PendingCheck->Result();
  state.PendingCheck.reset();
  if (!IsDamagedLibrary(check)) return;
  // As a check before opening would have left it: kept as it is for rescue, read, never
  // written.
  Open(state.Database, state.DatabasePath, OpenMode::ReadOnly);
  ShowMessageBox(app, QStringLiteral("Error!"), DamagedLibraryText(state.DatabasePath, check),
                 kMessageStopIcon);
}

bool LibraryTakesWrites(const AppState& state) {
  return IsOpen(state.Database) && sqlite3_db_readonly(state.Database.connection, "main") != 1;
}

void NoteSnippetUse(App& app, const QString& command) {
  AppState& state = app.state;
  PrepareLibraryForWrite(app);
  if (!LibraryTakesWrites(state)) return;
  const std::optional<qint64> id = SnippetIdOf(state.Database, command);
  if (!id) return;
  const qint64 when = app.os.system.Now().toSecsSinceEpoch();
  state.RecordingUse->Start(state.DatabasePath,
                            [id = *id, when](SnippetDatabase& db) { RecordUse(db, id, when); });
  const qsizetype found = FindEntry(state.ResultList, command);
  if (found >= 0) {
    const double usage = state.ResultList[std::size_t(found)].usage;
    state.ResultList.SetUsage(std::size_t(found),
                              RankAfterUse(usage > 0 ? std::optional<double>(usage) : std::nullopt, when));
  }
}

void RunSearch(App& app) {
  AppState& state = app.state;
  if (IsOpen(state.Database)) {
    Outcome outcome;
    // The list holds every snippet, whatever the search field says: the match rule narrows
    // it on screen, so clearing the field after a save or a delete shows the whole library
    // again rather than the rows the last text happened to load.
    if (auto found = LoadSearchResults(state.Database, QString(), state.ResultList,
                                       state.LastSearchRows, &outcome)) {
      state.LastSearchRows = found->size();
      state.ResultList = std::move(*found);
      state.SearchFailureShown = false;
    } else if (!state.SearchFailureShown) {
      // A locked or damaged file must not pass for an empty library; said once, until a
      // search succeeds again.
      state.SearchFailureShown = true;
      ShowMessageBox(app, QStringLiteral("Error!"),
                     QStringLiteral("Failed to load snippets: ") + outcome.error, kMessageStopIcon);
    }
  }
  CountMatches(state);
  UpdatePageScrollBar(app);
  if (app.gui.ControlExists(control::PageScrollBar)) app.gui.SetState(control::PageScrollBar, 0);
  // The turns begin once the window is drawn: queued now, they run after this event.
  if (app.gui.WindowExists(window::Main)) PrepareMatchingWhileIdle(app);
}

namespace {

// The description and the notes have capacities; a longer text is refused with a word at
// Save, never cut unseen. One the library already holds (stored by another program) may be
// saved back unchanged. The command has no limit.
QString OverCapacityText(const Snippet& v, const ResultEntry* stored) {
  const struct {
    const QString* text;
    const QString* storedText;
    qsizetype capacity;
    const char* name;
  } fields[] = {{&v.description, stored ? &stored->description : nullptr, kDescriptionCapacity,
                 "description"},
                {&v.notes, stored ? &stored->notes : nullptr, kNotesCapacity, "notes"}};
  for (const auto& field : fields) {
    if (field.text->size() > field.capacity &&
        !(field.storedText && TrimSpaces(*field.storedText) == *field.text)) {
      QString text = TooLongText(QLatin1String(field.name), field.text->size(), field.capacity);
      text[0] = text[0].toUpper();
      return text + QStringLiteral(".\nShorten it and save again.");
    }
  }
  return {};
}

}  // namespace

void SaveSnippet(App& app) {
  Toolkit& gui = app.gui;
  AppState& state = app.state;
  const Snippet values = ReadEditor(gui);
  // A save that is refused or fails leaves the editor up with everything typed, so the
  // user can mend it and save again; only a save that wrote hides it.
  const auto refuse = [&app](const QString& title, const QString& text) {
    ShowMessageBox(app, title, text, kMessageStopIcon);
    if (app.gui.WindowExists(window::Editor)) app.gui.Focus(control::CommandEditor);
  };
  if (!values.command.isEmpty()) {
    const qsizetype editing = state.EditorState.mode == EditorMode::Edit
                                  ? FindEntry(state.ResultList, state.EditorState.editingKey)
                                  : -1;
    const ResultEntry* stored =
        editing >= 0 ? &state.ResultList[std::size_t(editing)] : nullptr;
    if (const QString tooLong = OverCapacityText(values, stored); !tooLong.isEmpty()) {
      refuse(QStringLiteral("Snippet Too Long"), tooLong);
      return;
    }
    PrepareLibraryForWrite(app);
    if (values.favorite == 1 && state.EditorState.mode == EditorMode::Add &&
        // An unreadable count leaves the limit free.
        CountPinned(state.Database).value_or(0) >= kPinLimit) {
      refuse(QStringLiteral("Favorite Limit Reached!"),
             QStringLiteral("You can only have up to 5 favorite Snippets.\n"));
      return;
    }
    bool vanished = false;
    Outcome outcome = WriteSnippet(app, values, &vanished);
    if (vanished) {
      // What was typed is kept: the user may save it as a new snippet, or leave the editor
      // up and copy it.
      const int answer = ShowMessageBox(
          app, QStringLiteral("Snippet No Longer Exists"),
          QStringLiteral("The snippet you were editing is no longer in the library: it was "
                         "deleted or the library was replaced (a restore, another Quorvil, a "
                         "sync) while the editor was open.\n\nSave what you typed as a new "
                         "snippet?"),
          kMessageCautionIcon | kMessageYesNo);
      if (answer != kMessageYes) {
        if (app.gui.WindowExists(window::Editor)) app.gui.Focus(control::CommandEditor);
        return;
      }
      if (values.favorite == 1 && CountPinned(state.Database).value_or(0) >= kPinLimit) {
        refuse(QStringLiteral("Favorite Limit Reached!"),
               QStringLiteral("You can only have up to 5 favorite Snippets.\n"));
        return;
      }
      state.EditorState.mode = EditorMode::Add;
      outcome = WriteSnippet(app, values, &vanished);
    }
    if (IsDuplicateCommand(outcome)) {
      refuse(QStringLiteral("Duplicate Snippet"),
             QStringLiteral("A snippet with this command exists already:\n") +
                 CutToCapacity(values.command, kShownCommandLimit));
      return;
    }
    if (!outcome) {
      refuse(QStringLiteral("Error!"), outcome.error);
      return;
    }
    SavePlaceholderSwitch(app, values.command);
    if (!outcome.warning.isEmpty())
      ShowMessageBox(app, QStringLiteral("Snippet Saved"),
                     QStringLiteral("The snippet is saved, but ") + outcome.warning + u'.',
                     kMessageCautionIcon);
  }
  HideEditor(app);
  if (!values.command.isEmpty()) {
    CloseEditor(app);
    RenderPage(app);
    UpdatePageScrollBar(app);
    gui.BringToFront(window::Main);
    gui.Focus(control::SearchField);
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
      kMessageYesNo | kMessageDefaultNo);
  if (answer != kMessageYes) return;
  if (!IsOpen(state.Database)) return;
  PrepareLibraryForWrite(app);

  if (DeleteSnippetRow(state.Database, command)) {
    const qsizetype found = FindEntry(state.ResultList, command);
    if (found >= 0) state.ResultList.Erase(std::size_t(found));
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
      kMessageCautionIcon | kMessageYesNo | kMessageDefaultNo);
  if (answer == kMessageYes) PrepareLibraryForWrite(app);
  if (answer == kMessageYes && IsOpen(state.Database)) {
    const DeleteAllOutcome outcome = DeleteAllRows(state.Database);
    if (!outcome.rows) {
      ShowMessageBox(app, QStringLiteral("Error!"), outcome.rows.error, kMessageStopIcon);
    } else {
      state.ResultList.Clear();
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
    const Outcome outcome = WriteCsvFile(app.state.Database, path);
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
  PrepareLibraryForWrite(app);
  const ImportResult result = ImportFile(state.Database, path, {});
  if (result.ok) {
    app.os.sound.Play(SoundKind::Done);
    ShowMessageBox(app, QStringLiteral("Import Complete!"), ImportSummary(result, 5),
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

void RestoreDatabase(App& app) {
  AppState& state = app.state;
  System& system = app.os.system;
  const QString path = app.os.alerts.ChooseOpenFile(
      QStringLiteral("Restore Database"),
      QStringLiteral("Database Files (*.db)|*.db|All Files (*)|*"));
  if (path.isEmpty()) {
    FocusSearchField(app.gui);
    return;
  }
  // Checked before anything is asked or changed: a file that is no intact backup is refused.
  QStringList leftOut;
  if (const Outcome check = CheckBackup(path, &leftOut, state.DatabasePath); !check) {
    ShowMessageBox(app, QStringLiteral("Error!"), check.error, kMessageStopIcon);
    FocusSearchField(app.gui);
    return;
  }
  const QString keep = ReplacedLibraryPath(system.HomeFolder(), system.Now());
  const int answer = ShowMessageBox(
      app, QStringLiteral("Restore Database"),
      QStringLiteral("Replace your snippet library with %1?\nThe current library is kept as %2.%3")
          .arg(path, keep,
               leftOut.isEmpty() ? QString() : QStringLiteral("\n\n") + LeftOutText(leftOut)),
      kMessageCautionIcon | kMessageYesNo | kMessageDefaultNo);
  if (answer == kMessageYes) {
    // The library the start-up check was reading is being replaced by a checked backup.
    state.PendingCheck.reset();
    if (const Outcome outcome = RestoreLibrary(state.Database, state.DatabasePath, path, keep)) {
      app.os.sound.Play(SoundKind::Done);
      ShowMessageBox(app, QStringLiteral("Success!"),
                     QStringLiteral("Database restored from: ") + path, kMessageNoteIcon);
    } else {
      ShowMessageBox(app, QStringLiteral("Error!"), outcome.error, kMessageStopIcon);
    }
    RunSearch(app);
    if (app.gui.WindowExists(window::Main)) RenderPage(app);
  }
  FocusSearchField(app.gui);
}
