/*
 * Saves the editor's snippet to the `commands` table and deletes one row or all of them once the
 * user confirms. A save reads the controls into an EditorValues, checks the pin limit for a new
 * pinned snippet, then updates or inserts according to the editor's mode. The database is changed
 * first and `state.ResultList` follows only on success, so a failed statement leaves the list as
 * it was.
 */
#include "store/save_delete.h"

#include <sqlite3.h>

#include "app/app.h"
#include "app/application.h"
#include "app/message_box.h"
#include "platform/fixed_text.h"
#include "store/dates.h"
#include "store/search.h"
#include "ui/editor.h"
#include "ui/identifiers.h"
#include "ui/result_page.h"

namespace {

// A count of 4 lets one more pinned snippet in and 5 refuses it. The message in SaveSnippet spells
// the number out, so both change together.
constexpr int kPinLimit = 5;
constexpr qsizetype kShownCommandLimit = 70;
// Above this many entries a save keeps the window open and searches again.
constexpr std::size_t kRefreshThreshold = 6;

struct EditorValues {
  QString command, description, category, notes;
  int favorite = 0;
};

// A command of spaces alone comes back empty, which SaveSnippet takes as nothing to write; a lone
// tab is kept, since only U+0020 is trimmed.
EditorValues ReadEditor(Toolkit& gui) {
  EditorValues v;
  v.command = TrimLeadingSpaces(gui.Text(control::CommandEditor));  // trailing spaces stay
  v.description = TrimSpaces(gui.Text(control::DescriptionField));
  v.category = TrimSpaces(gui.Text(control::EditorCategorySelector));
  v.notes = TrimSpaces(gui.Text(control::NotesEditor));
  v.favorite = gui.State(control::PinToggle) == 1 ? 1 : 0;
  return v;
}

// An unreadable count leaves the limit free.
bool PinLimitReached(SnippetDatabase& db) {
  bool reached = false;
  if (Query(db, QStringLiteral("SELECT COUNT(*) FROM commands WHERE favorite = 1"))) {
    if (NextRow(db)) reached = ColumnInteger(db, 0) >= kPinLimit;
    FinishQuery(db);
  }
  return reached;
}

void StoreInEntry(App& app, ResultEntry& entry, const EditorValues& v) {
  SetEntryTexts(entry, v.command, v.description, v.category, v.notes);
  entry.favorite = std::uint8_t(v.favorite);
  entry.modification_date =
      CutToCapacity(FormatNow(app, QStringLiteral("yyyy-MM-dd HH:mm:ss")), kModificationDateCapacity);
}

// Writes the editor's snippet; true when the statement succeeded.
bool WriteSnippet(App& app, const EditorValues& v) {
  AppState& state = app.state;
  SnippetDatabase& db = state.Database;
  // Every value is bound, so quotes and anything else the user typed stay data.
  if (state.EditorState.mode == EditorMode::Edit) {
    // The row is found by `editingKey`, not by the new text, so the command itself can be changed.
    // Changing it to one another row holds breaks the UNIQUE column and fails here.
    if (!Execute(db,
                 QStringLiteral("UPDATE commands SET command=?1, description=?2, category=?3, "
                                "notes=?4, favorite=?5, modification_date=CURRENT_TIMESTAMP "
                                "WHERE command=?6"),
                 {v.command, v.description, v.category, v.notes, v.favorite,
                  state.EditorState.editingKey})) {
      return false;
    }
    // When the key matched no row nothing was written, so the list must not claim it was.
    if (ChangedRows(db) > 0) {
      // The list still holds the old command here, so it is looked up by the old key before
      // StoreInEntry overwrites it.
      const qsizetype found = FindEntry(state.ResultList, state.EditorState.editingKey);
      if (found >= 0) StoreInEntry(app, state.ResultList[std::size_t(found)], v);
    }
    return true;
  }
  if (!Execute(db,
               QStringLiteral("INSERT INTO commands (command, description, category, notes, "
                              "modification_date, favorite) VALUES (?1, ?2, ?3, ?4, "
                              "CURRENT_TIMESTAMP, ?5)"),
               {v.command, v.description, v.category, v.notes, v.favorite})) {
    return false;  // a command that already exists ends here, silently
  }
  // The new entry takes no account of the display order; the next successful search puts it in its
  // place.
  StoreInEntry(app, state.ResultList.emplace_back(), v);
  return true;
}

// SQLite reports the code of the connection's latest call, so this must be asked right after the
// failed write, before another statement runs. The extended code tells a UNIQUE violation from
// other constraint failures.
bool IsDuplicateCommand(const SnippetDatabase& db) {
  return IsOpen(db) && sqlite3_extended_errcode(db.connection) == SQLITE_CONSTRAINT_UNIQUE;
}

}  // namespace

void SaveSnippet(App& app) {
  Toolkit& gui = app.gui;
  AppState& state = app.state;
  HideEditor(app);
  const EditorValues values = ReadEditor(gui);
  FollowDatabaseFile(app);

  // An empty command is skipped without a message, yet the refresh at the end still runs.
  bool write = !values.command.isEmpty();
  if (write && values.favorite == 1 && state.EditorState.mode == EditorMode::Add &&
      PinLimitReached(state.Database)) {
    ShowMessageBox(app, QStringLiteral("Favorite Limit Reached!"),
                   QStringLiteral("You can only have up to 5 favorite Snippets.\n"),
                   kMessageStopIcon);
    write = false;
  }
  if (write && WriteSnippet(app, values)) {
    CloseEditor(app);
    RenderPage(app);
    UpdatePageScrollBar(app);
    gui.BringToFront(window::Main);
    gui.Focus(control::SearchField);
  } else if (write && !IsDuplicateCommand(state.Database)) {
    // A duplicate command stays a quiet refusal; any other failure (a file locked by
    // another program, a full disk, no database) would otherwise lose what was typed
    // without a word.
    ShowMessageBox(app, QStringLiteral("Error!"),
                   QStringLiteral("Failed to save snippet: ") + LastErrorText(state.Database),
                   kMessageStopIcon);
  }

  // Reached whether or not anything was written. The size includes a snippet just added: six
  // entries and a new one make 7 and search again, five and a new one make 6 and close the main
  // window.
  if (state.ResultList.size() > kRefreshThreshold) {
    RunSearch(app);
    RenderPage(app);
  } else if (gui.WindowExists(window::Main)) {
    CloseMainWindow(app);  // the next opening searches afresh
  }
}

void DeleteSnippet(App& app, const QString& command) {
  AppState& state = app.state;
  // Lengths are in UTF-16 units: 70 are shown whole, 71 are shortened and get the dots. The DELETE
  // still binds the full command.
  const QString shown = command.size() >= kShownCommandLimit + 1
                            ? CutToCapacity(command, kShownCommandLimit) + QStringLiteral("...")
                            : command;
  const int answer = ShowMessageBox(
      app, QStringLiteral("Confirm Snippet Deletion"),
      QStringLiteral("Are you sure you want to delete '") + shown + QStringLiteral("'?\n\r"),
      kMessageYesNo);
  if (answer != kMessageYes) return;
  if (!IsOpen(state.Database)) return;
  FollowDatabaseFile(app);

  if (Execute(state.Database, QStringLiteral("DELETE FROM commands WHERE command = ?1"),
              {command})) {
    const qsizetype found = FindEntry(state.ResultList, command);
    // RunSearch keeps the old list when its read fails, so the entry is taken out here as well.
    if (found >= 0) state.ResultList.erase(state.ResultList.begin() + found);
  }
  RunSearch(app);
  RenderPage(app);
}

void DeleteAllSnippets(App& app) {
  AppState& state = app.state;
  SnippetDatabase& db = state.Database;
  const int answer = ShowMessageBox(
      app, QStringLiteral("Confirm Deletion"),
      QStringLiteral("Are you sure you want to delete all of your saved Command Snippets? This "
                     "action cannot be undone!\n"),
      kMessageCautionIcon | kMessageYesNo);
  if (answer == kMessageYes) FollowDatabaseFile(app);
  if (answer == kMessageYes && IsOpen(db)) {
    if (!Execute(db, QStringLiteral("DELETE FROM commands"))) {
      ShowMessageBox(app, QStringLiteral("Error!"),
                     QStringLiteral("Failed to delete records: ") + LastErrorText(db),
                     kMessageStopIcon);
    } else {
      // The rows are already deleted, so a VACUUM that fails is reported but does not bring the
      // list back.
      state.ResultList.clear();
      // Gives the freed pages back to the file system.
      if (!Execute(db, QStringLiteral("VACUUM;"))) {
        ShowMessageBox(app, QStringLiteral("Error!"),
                       QStringLiteral("Failed to vacuum database: ") + LastErrorText(db) +
                           QStringLiteral("\n"),
                       kMessageStopIcon);
      }
      RenderPage(app);
    }
  }
  // Runs after a No as well.
  RunSearch(app);
  RenderPage(app);
}
