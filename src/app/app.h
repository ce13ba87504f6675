#pragma once
// The one application-wide state record and the handle every operation takes.
#include <QHash>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QFileSystemWatcher;

#include "platform/services.h"
#include "platform/toolkit.h"
#include "store/database.h"
#include "store/library.h"
#include "store/placeholders.h"
#include "store/placeholder_store.h"
#include "store/result_list.h"
#include "store/usage.h"
#include "store/write_aside.h"

constexpr qsizetype kSearchTextCapacity = 255;
constexpr qsizetype kCategoryFilterCapacity = 50;
// A panel started at login may come up a moment after the program: start-up waits this long
// for a tray before it shows the window instead.
constexpr int kTrayWaitMs = 2000;

struct PreferenceValues {
  std::uint8_t AlwaysPaste = 0;     // PasteSnippit
  std::uint8_t TerminalChoice = 0;  // Terminal: 0 Terminal, 1 iTerm, other: none
  std::uint8_t StartAtLogin = 0;    // Login
  QString ShortcutText;             // ShortKey1
  std::int64_t WelcomeSuppressed = 0;  // NoWelcome
  // The gear menu's order switches; both off keeps the window's own order.
  std::uint8_t BestMatchesFirst = 0;  // BestMatchesFirst
  std::uint8_t MostUsedFirst = 0;     // MostUsedFirst
  // A placeholder also offers the values given to the same name in other snippets.
  bool OfferValuesFromOtherSnippets = false;  // OfferValuesFromOtherSnippets
};

struct HotKeyRegistration {
  QString shortcutText;
  int eventNumber = HotKeyEvent;
  HotKeyIdentifier identifier;
  std::uintptr_t systemReference = 0;
};

struct HotKeyRegistrations {
  std::vector<HotKeyRegistration> registrations;
  bool handlerInstalled = false;
  std::uint64_t nextNumber = 1;
};

using KeyNameTable = QHash<QString, int>;

enum class EditorMode { Add = 0, Edit = 1 };

struct EditorSession {
  EditorMode mode = EditorMode::Add;
  QString editingKey;  // the command the editor was opened with, whole
  // Each placeholder's settings as the editor holds them, saved with the snippet.
  QHash<QString, PlaceholderSettings> placeholderSettings;
  QStringList placeholderNames;  // those the command holds now, in the name list's order
  QString shownPlaceholder;      // whose settings the fields show
};

// The snippet whose placeholder values the fill sheet is asking for.
struct FillSession {
  QString command;
  std::vector<Placeholder> placeholders;  // each name once, in order of first appearance
  std::optional<qint64> snippetId;        // the row whose values are remembered, if stored
  QHash<QString, PlaceholderSettings> settings;  // what the editor set, by name
};

enum class WindowOrigin { FromHotKey, FromStatusItem };

struct AppState {
  ResultEntries ResultList;
  // Rows the last search returned: the next one makes room for as many at once, also
  // after closing the window emptied the list.
  std::size_t LastSearchRows = 0;
  QString DatabasePath;
  SnippetDatabase Database;
  std::int64_t CurrentPage = 0;
  // How many entries of the list pass the match rule for the current search text and
  // category: the pages, the scroll bar and the page keys follow these, not the whole list.
  std::int64_t MatchCount = 0;
  std::int64_t RowsPerPage = 5;
  QString CategoryFilter;
  QString SearchText;
  PreferenceValues Preferences;
  HotKeyRegistrations HotKeyRegistry;
  KeyNameTable KeyNames;
  QIcon StatusItemImage;
  EditorSession EditorState;
  FillSession FillState;
  // Values given to placeholders being written aside; a read of them waits for it first.
  std::shared_ptr<WritingAside> Remembering = std::make_shared<WritingAside>();
  // A use of a snippet being counted aside.
  std::shared_ptr<WritingAside> RecordingUse = std::make_shared<WritingAside>();
  bool QuitRequested = false;  // set by the quit sequence; the loop then returns
  bool UnreachableWarned = false;
  // The desktop refused the global shortcut after accepting its registration (a portal
  // that closed the session and would not bind it again, or went away).
  bool ShortcutRefused = false;
  // Whether the window has been shown since start-up, by any way: start-up without a tray
  // then leaves it as the user has it.
  bool WindowShownSinceStart = false;
  // How long start-up waits for a tray before it shows the window instead; negative: it
  // never does (tests of other things, on a screen that has no tray).
  int TrayWaitMs = kTrayWaitMs;
  // Start-up is still in its short wait for a tray; the window and the note come when it ends.
  bool AwaitingTrayAtStart = false;
  bool SearchFailureShown = false;  // a failing search is reported once, not at every redraw
  bool MatchPreparationQueued = false;  // a turn of sketching the list waits in the queue
  // The start-up check of a library that opening left unchanged, running aside until it
  // answers (a LibraryChecked event) or a write needs its answer first.
  std::shared_ptr<LibraryCheckAside> PendingCheck;
  // The desktop's own name for the bound key where the desktop owns it (a portal); empty
  // where the program grabs the key itself.
  QString ShortcutDescription;
  // Which scheduled sync is the latest: an earlier SyncDue still in the queue is passed over.
  int SyncScheduling = 0;
  qint64 SyncDueAtMs = 0;  // when that one is due
  // Watches the sync folder for other devices' files (owned by the toolkit); null until the
  // first sync with a folder set up.
  QFileSystemWatcher* SyncFolderWatch = nullptr;
};

struct App {
  AppState state;
  Toolkit& gui;
  Services& os;
};
