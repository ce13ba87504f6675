// quorvil pick: drawn with ncurses on the controlling terminal, so it works while stdout
// is captured by $( ) in a shell key binding; only the chosen command goes to stdout.
#include "cli/picker.h"

#include <QDateTime>
#include <QDir>
#include <QScopeGuard>
#include <QSettings>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <wchar.h>

#include "cli/commands.h"
#include "cli/fill_command.h"
#include "cli/picker_fill.h"
#include "cli/support.h"
#include "cli/visible_text.h"
#include "store/choices_command.h"
#include "store/identity.h"
#include "store/library.h"
#include "store/placeholders.h"
#include "store/placeholder_store.h"

namespace {

volatile std::sig_atomic_t g_signal = 0;

void NoteSignal(int signal) { g_signal = signal; }

// The attributes of the parts of the screen.
constexpr attr_t kDim = A_DIM;
constexpr attr_t kSelected = A_REVERSE;

// A text made fit for `width` terminal cells: tabs become spaces, other control characters
// and bidi marks their escapes (\x1b, \u202e: what the shell would receive is what is
// shown), characters that do not fit are left out; a combining character stays with the one
// before it. `used` receives the cells taken.
std::wstring FitToWidth(const std::wstring& text, int width, int* used) {
  std::wstring fitted;
  int cells = 0;
  for (wchar_t c : text) {
    if (c == L'\t') c = L' ';
    if (IsHiddenCharacter(char32_t(c))) {
      const std::wstring form = VisibleForm(char32_t(c));
      if (cells + int(form.size()) > width) break;
      fitted += form;
      cells += int(form.size());
      continue;
    }
    int w = ::wcwidth(c);
    if (w < 0) {
      c = L'\uFFFD';
      w = 1;
    }
    if (w == 0 && fitted.empty()) continue;  // nothing to combine with
    if (cells + w > width) break;
    fitted += c;
    cells += w;
  }
  if (used) *used = cells;
  return fitted;
}

// Writes `text` at the cursor in at most `width` cells; returns the cells taken.
int Put(const std::wstring& text, int width, attr_t attributes) {
  if (width <= 0) return 0;
  int used = 0;
  const std::wstring fitted = FitToWidth(text, width, &used);
  attron(attributes);
  addnwstr(fitted.c_str(), int(fitted.size()));
  attroff(attributes);
  return used;
}

void DrawRow(const PickerState& state, int screenRow, int match) {
  const int width = COLS;
  const std::size_t index = std::size_t(state.matches[std::size_t(match)]);
  const ResultEntry& entry = state.library->entries[index];
  const bool selected = match == state.selected;
  const attr_t base = selected ? kSelected : A_NORMAL;
  move(screenRow, 0);
  if (selected) hline(' ' | kSelected, width);  // the whole row highlighted, also past the text
  int x = Put(selected ? L"> " : L"  ", width, base | A_BOLD);
  x += Put(entry.favorite == 1 ? L"* " : L"  ", width - x, base | A_BOLD);
  // A multi-line command shows its first line and how many follow.
  const QString& command = entry.command;
  const qsizetype lineEnd = command.indexOf(u'\n');
  const QString firstLine = lineEnd < 0 ? command : command.left(lineEnd);
  // The mark keeps its room however long the first line is.
  QString mark;
  if (lineEnd >= 0) {
    const qsizetype more = command.count(u'\n') - (command.endsWith(u'\n') ? 1 : 0);
    mark = QStringLiteral(" (+%1 line%2)").arg(more).arg(more == 1 ? "" : "s");
  }
  const int markWidth = width - x > int(mark.size()) + 8 ? int(mark.size()) : 0;
  x += Put(firstLine.toStdWString(), width - x - markWidth, base);
  if (!mark.isEmpty()) x += Put(mark.toStdWString(), width - x, base | kDim);
  if (!entry.description.isEmpty() && width - x > 4)
    Put((QStringLiteral("  ") + entry.description).toStdWString(), width - x, base | kDim);
}

// Keeps the values the user gave (never a secret's, nor where remembering is off) to offer
// them first next time. A library another program holds is not waited for: remembering is
// only a convenience.
void RememberPickedValues(qint64 id, const QHash<QString, QString>& values,
                          const QHash<QString, PlaceholderSettings>& settings) {
  QHash<QString, QString> kept;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    const PlaceholderSettings set = SettingsFor(settings, it.key());
    if (set.remember && !set.secret) kept.insert(it.key(), it.value());
  }
  if (kept.isEmpty()) return;
  SnippetDatabase db;
  db.busyTimeoutMs = 500;
  if (Open(db, LibraryFilePath()))
    RememberValues(db, id, kept, QDateTime::currentMSecsSinceEpoch());
  Close(db);
}

// Counts the choice as a use of the snippet, for the most-used order. A library another
// program holds is not waited for long: a use not counted changes an order, nothing more.
void NotePickedUse(qint64 id) {
  SnippetDatabase db;
  db.busyTimeoutMs = 500;
  if (Open(db, LibraryFilePath()))
    RecordUse(db, id, QDateTime::currentSecsSinceEpoch());
  Close(db);
}

// Whether the user asked, in the window's menu, for values typed in other snippets too.
bool OffersValuesFromOtherSnippets() {
  const QSettings settings(SettingsPath(SettingsFolder()), QSettings::IniFormat);
  return settings.value(QStringLiteral("OfferValuesFromOtherSnippets")).toInt() != 0;
}

// Asks for the chosen snippet's placeholders over one read-only connection: its switch, its
// settings and each name's remembered values. Nothing when the user cancels; the command as
// it is when its filling is switched off.
std::optional<QByteArray> FillChosen(const QByteArray& command, qint64 id,
                                     const QHash<QString, QString>& given) {
  const QString text = QString::fromUtf8(command);
  SnippetDatabase read;
  const auto closeAtEnd = qScopeGuard([&read] { Close(read); });
  const bool readable = Open(read, LibraryFilePath(), OpenMode::ReadOnly);
  if (readable && !FillsPlaceholders(read, id)) return command;
  const QHash<QString, PlaceholderSettings> settings =
      readable ? PlaceholderSettingsOf(read, id) : QHash<QString, PlaceholderSettings>();
  const bool elsewhere = readable && OffersValuesFromOtherSnippets();
  const auto values = AskPlaceholdersInPicker(
      text, given, settings, [&](const Placeholder& asked, const PlaceholderSettings& set) {
        QStringList remembered;
        if (readable && set.remember) {
          remembered = RememberedValues(read, id, asked.name);
          if (elsewhere) remembered += RememberedValuesElsewhere(read, id, asked.name);
        }
        // Only the very text the user approved runs, in the shell's folder.
        const QStringList fromCommand =
            set.CommandApproved()
                ? RunChoicesCommand(set.choicesCommand, QDir::currentPath()).lines
                : QStringList();
        return OfferedValues(asked, set, remembered, fromCommand);
      });
  if (!values) return std::nullopt;
  Close(read);
  RememberPickedValues(id, *values, settings);
  QHash<QString, PlaceholderValue> filling;
  for (auto it = values->cbegin(); it != values->cend(); ++it)
    filling.insert(it.key(), {it.value(), SettingsFor(settings, it.key()).quoting});
  return FillPlaceholders(text, filling).toUtf8();
}

}  // namespace

// Rows put in order at each keystroke: more than a screen, so paging starts without a wait.
constexpr std::size_t kRowsOrderedAhead = 256;

void Refilter(PickerState& state) {
  state.ordered = kRowsOrderedAhead;
  state.matches = OrderedMatches(state.library->entries, WindowFilter(state.query, QString()),
                                 MatchOrder{true, true}, MatchScan::Widest, state.ordered);
  state.exactCount = state.matches.size();
  state.fuzzyPending = state.fuzzy;
  state.selected = 0;
  state.top = 0;
}

// How many of the scattered matches the rows in order reach.
std::size_t ScatteredOrdered(const PickerState& state) {
  return state.ordered > state.exactCount ? state.ordered - state.exactCount : 0;
}

void OrderUpTo(PickerState& state, std::size_t row) {
  if (row < state.ordered || state.ordered >= state.matches.size()) return;
  const std::size_t before = state.ordered;
  state.ordered = std::max(row + kRowsOrderedAhead, 2 * state.ordered);
  const MatchFilter filter = WindowFilter(state.query, QString());
  if (before < state.exactCount) {
    std::vector<std::int32_t> exact = OrderedMatches(state.library->entries, filter,
                                                     MatchOrder{true, true}, MatchScan::Widest,
                                                     state.ordered);
    std::copy(exact.begin(), exact.end(), state.matches.begin());  // the scattered ones stay
  }
  // The scattered ones, once there, put in order as far as the rows now reach.
  if (state.matches.size() > state.exactCount && ScatteredOrdered(state) > 0) {
    const std::vector<std::int32_t> exact(state.matches.begin(),
                                          state.matches.begin() + std::ptrdiff_t(state.exactCount));
    const std::vector<std::int32_t> scattered = FuzzyMatches(
        state.library->entries, filter, exact, state.fuzzyMemory, ScatteredOrdered(state));
    std::copy(scattered.begin(), scattered.end(),
              state.matches.begin() + std::ptrdiff_t(state.exactCount));
  }
}

void AddFuzzyMatches(PickerState& state) {
  if (!state.fuzzyPending) return;
  state.fuzzyPending = false;
  // Only the rows in order (a screen and more) are scored now; the rest when scrolled to.
  const std::vector<std::int32_t> scattered =
      FuzzyMatches(state.library->entries, WindowFilter(state.query, QString()), state.matches,
                   state.fuzzyMemory, ScatteredOrdered(state));
  state.matches.insert(state.matches.end(), scattered.begin(), scattered.end());
}

void PrepareMatching(const PickerState& state) {
  state.library->entries.FindMatches(WindowFilter(QStringLiteral("x"), QString()));
}

void DrawPicker(PickerState& state) {
  erase();
  const int listRows = std::max(0, LINES - 2);
  const int count = int(state.matches.size());
  // Keep the selection on screen.
  if (state.selected < state.top) state.top = state.selected;
  if (listRows > 0 && state.selected >= state.top + listRows) state.top = state.selected - listRows + 1;
  state.top = std::max(0, std::min(state.top, std::max(0, count - listRows)));

  for (int row = 0; row < listRows && state.top + row < count; ++row)
    DrawRow(state, 1 + row, state.top + row);
  if (count == 0 && listRows > 0) {
    move(1, 2);
    Put(state.library->entries.empty() ? L"the library is empty" : L"no matching snippets",
        COLS - 2, kDim);
  }
  if (LINES >= 2) {
    move(LINES - 1, 0);
    Put(L"Enter: choose  Esc: cancel  \u2191\u2193 PgUp PgDn", COLS, kDim);
  }

  // The search line last, so the cursor stays at its end.
  const std::int64_t total =
      state.loadingTotal >= 0 ? state.loadingTotal : std::int64_t(state.library->entries.size());
  const QString counter = QStringLiteral(" %1%2/%3")
                              .arg(state.fuzzy ? QStringLiteral("fuzzy ") : QString())
                              .arg(state.loadingTotal >= 0 ? total : count)
                              .arg(total);
  const int counterWidth = int(counter.size());
  move(0, 0);
  int x = Put(L"> ", COLS, A_BOLD);
  const int room = COLS - x - (COLS - x > counterWidth + 8 ? counterWidth : 0) - 1;
  // A query longer than the line shows its end, where the user types.
  std::wstring query = state.query.toStdWString();
  int used = 0;
  FitToWidth(query, 1 << 30, &used);
  while (used > room && !query.empty()) {
    query.erase(0, 1);
    FitToWidth(query, 1 << 30, &used);
  }
  x += Put(query, room, A_NORMAL);
  if (COLS - 2 - x > counterWidth + 8) {
    mvaddstr(0, COLS - counterWidth, "");
    Put(counter.toStdWString(), counterWidth, kDim);
  }
  move(0, std::min(x, COLS - 1));
}

int RunPick(const QStringList& givenArguments) {
  const QString name = QStringLiteral("pick");
  QStringList arguments = givenArguments;
  const auto given = TakeVarOptions(name, arguments);
  if (!given) return kExitUsage;
  const auto parsed = ParseArguments(
      name, arguments, {{QStringLiteral("--allow-controls")}, {QStringLiteral("--fuzzy")}}, 1);
  if (!parsed) return kExitUsage;

  // The check of the whole file reads every page of it, which at 10,000 snippets takes
  // longer than everything else before the first screen: it runs once that is out.
  SnippetDatabase db;
  if (!OpenLibraryFor(db, LibraryUse::ReadCheckingLater, name)) return kExitFailure;
  bool checked = false;
  const auto failed = [&](int code, const QString& reason) {
    PrintError(name, DatabaseProblem(code, reason, LibraryFilePath(), db.busyTimeoutMs));
    Close(db);
    return kExitFailure;
  };
  const auto readFailed = [&] { return failed(db.lastErrorCode, LastErrorText(db)); };
  std::int64_t total = 0;
  const auto count = [&] {
    Statement counted = Query(db, QStringLiteral("SELECT COUNT(*) FROM commands"));
    if (!counted || !counted.NextRow()) return false;
    total = counted.ColumnInteger64(0);
    return true;
  };
  if (!count()) {
    if (!MayBeOlderLibrary(db)) return readFailed();
    // Opened as the window opens it, which brings an older library up to date.
    Close(db);
    if (!OpenLibraryFor(db, LibraryUse::Read, name)) return kExitFailure;
    checked = true;
    if (!count()) return readFailed();
  }
  Statement rows = QueryLibraryRows(db);
  if (!rows && !checked && MayBeOlderLibrary(db)) {
    Close(db);
    if (!OpenLibraryFor(db, LibraryUse::Read, name)) return kExitFailure;
    checked = true;
    rows = QueryLibraryRows(db);
  }
  if (!rows) return readFailed();

  // The controlling terminal, not stdin and stdout: those belong to the shell's $( ).
  FILE* tty = std::fopen("/dev/tty", "r+");
  if (!tty) {
    Close(db);
    PrintError(name, QStringLiteral("there is no terminal to show the picker on"));
    return kExitFailure;
  }
  std::setlocale(LC_ALL, "");
  // Snippets are UTF-8 whatever the locale says; without it wide characters would be
  // drawn as escapes.
  if (QByteArray(nl_langinfo(CODESET)) != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");

  // Set before ncurses starts, so it leaves them to us: every way out restores the
  // terminal. A resize is ncurses' own (KEY_RESIZE).
  struct sigaction action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);

  SCREEN* screen = newterm(nullptr, tty, tty);
  if (!screen) {
    std::fclose(tty);
    Close(db);
    PrintError(name, QStringLiteral("cannot draw on this terminal (TERM=%1)")
                         .arg(qEnvironmentVariable("TERM")));
    return kExitFailure;
  }
  set_term(screen);
  raw();  // Ctrl-C is a key here: it cancels like Escape
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  timeout(250);  // wakes up to notice a signal or a terminal that went away
  if (has_colors()) {
    start_color();
    use_default_colors();
  }

  LibraryRows library;
  PickerState state;
  state.library = &library;
  state.fuzzy = parsed->has(QStringLiteral("--fuzzy"));
  state.query = TrimLeadingSpaces(parsed->positional.value(0));
  const auto endScreen = [&] {
    endwin();
    delscreen(screen);
    std::fclose(tty);
    rows.Finish();
  };
  // With nothing typed yet the first screen is the library's first rows, read without
  // sorting every whole row first; the window's own query then reads the library whole
  // behind it, and its rows replace these before the first key is read.
  constexpr std::size_t kFirstScreenRows = 300;
  bool more = true;  // a statement stepped past its end would start over
  if (state.query.isEmpty()) {
    std::optional<LibraryRows> first = LoadFirstLibraryRows(db, kFirstScreenRows);
    if (!first) {
      endScreen();
      return readFailed();
    }
    library = std::move(*first);
    state.loadingTotal = total;
    Refilter(state);
    DrawPicker(state);
    refresh();
    library = LibraryRows();
  }
  if (auto usage = ReadUsage(db)) {
    library.usage = std::move(*usage);
  } else {
    endScreen();
    return readFailed();
  }
  if (!checked) {
    if (const Outcome check = CheckLibrary(db); IsDamagedLibrary(check)) {
      endScreen();
      return failed(check.code, check.error);
    }
  }
  while (more && (more = rows.NextRow())) AppendLibraryRow(library, rows, false);
  if (!LastErrorText(db).isEmpty()) {
    endScreen();
    return readFailed();
  }
  rows.Finish();
  Close(db);
  state.loadingTotal = -1;
  Refilter(state);

  enum class End { Chosen, Cancelled, Signalled, Lost } end = End::Cancelled;
  bool running = true;
  bool redraw = true;
  int readableButNothing = 0;
  bool prepared = false;
  while (running) {
    if (redraw) {
      DrawPicker(state);
      refresh();
      redraw = false;
    }
    // The scattered matches come after the screen of the others, and not while more keys
    // wait: those change the query again.
    if (state.fuzzyPending) {
      pollfd waiting = {fileno(tty), POLLIN, 0};
      if (::poll(&waiting, 1, 0) == 0) {
        AddFuzzyMatches(state);
        redraw = true;
        continue;
      }
    }
    if (!prepared) {
      PrepareMatching(state);
      prepared = true;
    }
    wint_t key = 0;
    const int kind = get_wch(&key);
    // A choice typed ahead is made from the whole list, scattered matches included.
    if ((kind == KEY_CODE_YES && key == KEY_ENTER) || (kind == OK && (key == '\r' || key == '\n')))
      AddFuzzyMatches(state);
    const int count = int(state.matches.size());
    const int page = std::max(1, LINES - 2);
    const auto moveTo = [&](int to) {
      state.selected = std::max(0, std::min(to, count - 1));
      OrderUpTo(state, std::size_t(state.selected + page));
      redraw = true;
    };
    if (g_signal) {
      end = End::Signalled;
      break;
    }
    if (kind == ERR) {
      // A timeout, or a terminal that went away: it hangs up, or keeps saying it has
      // something to read that never comes.
      pollfd check = {fileno(tty), POLLIN, 0};
      ::poll(&check, 1, 0);
      readableButNothing = (check.revents & POLLIN) ? readableButNothing + 1 : 0;
      if ((check.revents & (POLLHUP | POLLERR | POLLNVAL)) || readableButNothing > 3) {
        end = End::Lost;
        break;
      }
      continue;
    }
    readableButNothing = 0;
    if (kind == KEY_CODE_YES) {
      switch (key) {
        case KEY_UP: moveTo(state.selected - 1); break;
        case KEY_DOWN: moveTo(state.selected + 1); break;
        case KEY_PPAGE: moveTo(state.selected - page); break;
        case KEY_NPAGE: moveTo(state.selected + page); break;
        case KEY_HOME: moveTo(0); break;
        case KEY_END: moveTo(count - 1); break;
        case KEY_ENTER:
          if (count > 0) end = End::Chosen, running = false;
          break;
        case KEY_BACKSPACE:
          if (!state.query.isEmpty()) {
            state.query.chop(state.query.size() >= 2 && state.query.back().isLowSurrogate() ? 2 : 1);
            Refilter(state);
            redraw = true;
          }
          break;
        case KEY_RESIZE: redraw = true; break;
        default: break;
      }
      continue;
    }
    switch (key) {
      case 27: case 3: case 7:  // Escape, Ctrl-C, Ctrl-G
        end = End::Cancelled;
        running = false;
        break;
      case '\r': case '\n':
        if (count > 0) end = End::Chosen, running = false;
        break;
      case 127: case 8:  // Backspace as most terminals send it
        if (!state.query.isEmpty()) {
          state.query.chop(state.query.size() >= 2 && state.query.back().isLowSurrogate() ? 2 : 1);
          Refilter(state);
          redraw = true;
        }
        break;
      case 21:  // Ctrl-U: clear the search
        state.query.clear();
        Refilter(state);
        redraw = true;
        break;
      case 23: {  // Ctrl-W: drop the last word
        qsizetype cut = state.query.size();
        while (cut > 0 && state.query.at(cut - 1) == u' ') --cut;
        while (cut > 0 && state.query.at(cut - 1) != u' ') --cut;
        state.query.truncate(cut);
        Refilter(state);
        redraw = true;
        break;
      }
      case 6:  // Ctrl-F: scattered matches on or off
        state.fuzzy = !state.fuzzy;
        Refilter(state);
        redraw = true;
        break;
      case 16: moveTo(state.selected - 1); break;  // Ctrl-P
      case 14: moveTo(state.selected + 1); break;  // Ctrl-N
      default:
        if (key >= 32 && key != 127) {
          const char32_t c = char32_t(key);
          state.query += QString::fromUcs4(&c, 1);
          Refilter(state);
          redraw = true;
        }
    }
  }

  const int chosen = end == End::Chosen ? state.matches[std::size_t(state.selected)] : -1;
  QByteArray command = chosen < 0 ? QByteArray() : AsWritten(library.rows[std::size_t(chosen)].command);
  const qint64 chosenId = chosen < 0 ? 0 : library.rows[std::size_t(chosen)].id;
  if (chosen >= 0 && !FindPlaceholders(QString::fromUtf8(command)).empty()) {
    const std::optional<QByteArray> filled = FillChosen(command, chosenId, *given);
    if (filled) command = *filled;
    else end = End::Cancelled;
  }
  endwin();
  delscreen(screen);
  std::fclose(tty);
  if (end == End::Signalled) return 128 + int(g_signal);
  if (chosen < 0 || end == End::Cancelled) return kExitFailure;
  // The shell bindings put what is printed into the line being edited, where a carriage
  // return or an escape would act, and a NUL would cut what the shell keeps: the user would
  // run what the picker did not show. Checked once filled in: a value given with --var
  // counts too.
  if (!parsed->has(QStringLiteral("--allow-controls")) &&
      HoldsControlCharacter(QString::fromUtf8(command))) {
    PrintError(name, QStringLiteral("this snippet holds a control character (shown as an escape "
                                    "in the picker), which the shell would take as a key, so it "
                                    "was not inserted; quorvil pick --allow-controls prints it"));
    return kExitFailure;
  }
  NotePickedUse(chosenId);
  command += '\n';
  return WriteOut(command) ? 0 : kExitFailure;
}
