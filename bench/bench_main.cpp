// Side-by-side timings: each figure of the program against a peer measured in the same run.
//
//   quorvil_bench generate N FOLDER   writes FOLDER/.quorvil.db with N snippets (seeded)
//   quorvil_bench measure FOLDER [--quick] [--binary PATH] [--runs K] [--only NAME [--peers]]
//       prints one line per figure, "NAME ours=... peer=... ratio=...". --quick measures
//       only search and filter (the scaling rows); --binary also times the program's start;
//       --only measures the figures whose name starts with NAME and skips their peers, so a
//       profile (perf record, callgrind) holds this program alone; --peers keeps them.
//   Ours and the peer are timed in turn, run by run, and each figure is the median.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include "app/application.h"
#include "fakes/test_app.h"
#include "app/library.h"
#include "paste/fill_sheet.h"
#include "paste/paste.h"
#include "store/ranking.h"
#include "store/snippets.h"
#include "store/usage.h"
#include "store/snippet_row.h"
#include "store/csv.h"
#include "store/import.h"
#include "store/library.h"
#include "ui/identifiers.h"
#include "ui/result_page.h"

namespace {

// A word that only about one command in a hundred holds: the "1 %" search text.
constexpr char kRareWord[] = "rsync";
// The rows the picker puts in order at a keystroke (its kRowsOrderedAhead).
constexpr std::size_t kPickerRowsInOrder = 256;
// The program's own statements, so the peers run exactly what it runs.
const QByteArray kSelect = WindowSearchQuery().toUtf8();
const QByteArray kExportSelect = SnippetRowsQuery(kWindowOrder).toUtf8();

// `prepare` runs untimed before each run.
template <typename F, typename P = void (*)()>
double MedianMs(int runs, F&& body, P&& prepare = [] {}) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    prepare();
    QElapsedTimer timer;
    timer.start();
    body();
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Ours and the peer taken in turn, so a machine that speeds up or slows down during the run
// weighs on both alike; the medians of each. `prepare` runs untimed before each pair.
template <typename F, typename G, typename P = void (*)()>
std::pair<double, double> MedianPairMs(int runs, F&& ours, G&& peer, P&& prepare = [] {}) {
  std::vector<double> oursTimes, peerTimes;
  for (int i = 0; i < runs; ++i) {
    prepare();
    for (auto* times : {&oursTimes, &peerTimes}) {
      QElapsedTimer timer;
      timer.start();
      times == &oursTimes ? ours() : peer();
      times->push_back(double(timer.nsecsElapsed()) / 1e6);
    }
  }
  std::sort(oursTimes.begin(), oursTimes.end());
  std::sort(peerTimes.begin(), peerTimes.end());
  return {oursTimes[oursTimes.size() / 2], peerTimes[peerTimes.size() / 2]};
}

void Print(const QByteArray& name, double ours, double peer, const char* unit = "ms") {
  std::printf("%s ours=%.3f%s peer=%.3f%s ratio=%.2f\n", name.constData(), ours, unit, peer,
              unit, peer > 0 ? ours / peer : 0.0);
  std::fflush(stdout);
}

// ---- the generator ---------------------------------------------------------------------

const QStringList kCommandWords = {
    "git", "log", "--oneline", "docker", "ps", "-a", "grep", "-rn", "sed", "-i", "awk",
    "'{print $1}'", "find", ".", "-name", "'*.py'", "xargs", "rm", "-rf", "tar", "czf", "ssh",
    "user@host", "kubectl", "get", "pods", "curl", "-sS", "https://example.org/api", "jq",
    "'.items[]'", "sort", "uniq", "-c", "head", "-n", "20", "systemctl", "restart", "nginx",
    "journalctl", "-u", "|", "&&", ">", "/var/log/syslog", "ip", "addr", "show", "nmap", "-sV",
    "10.0.0.1", "python3", "-m", "http.server", "8080", "openssl", "s_client", "-connect",
    "du", "-sh", "df", "-h", "chmod", "+x", "make", "-j4", "cmake", "--build", "build"};
const QStringList kProseWords = {
    "list", "every", "file", "show", "the", "running", "containers", "restart", "service",
    "count", "lines", "network", "ports", "disk", "usage", "of", "a", "folder", "find",
    "large", "files", "check", "certificate", "expiry", "scan", "open", "host", "build",
    "project", "in", "parallel", "serve", "current", "directory", "over", "http"};
// Some of the library is written in other languages and with symbols.
const QStringList kOtherWords = {"Größe",  "prüfen", "fichier", "réseau", "дисков", "сеть",
                                 "ログ",   "表示",   "🚀",      "✅",     "naïve",  "ÉTAT"};

QString Words(QRandomGenerator& random, const QStringList& words, int minLength,
              int maxLength) {
  const int length = minLength + int(random.bounded(maxLength - minLength + 1));
  QString text;
  while (text.size() < length) {
    if (!text.isEmpty()) text += ' ';
    text += random.bounded(10) == 0 ? kOtherWords[random.bounded(kOtherWords.size())]
                                    : words[random.bounded(words.size())];
  }
  return text.left(length);
}

int Generate(qint64 count, const QString& folder) {
  QDir().mkpath(folder);
  const QString path = folder + "/.quorvil.db";
  QFile::remove(path);
  // The program's own start-up creates the file: same table, indexes and columns.
  TestApp t;
  t.system.applicationSupport = folder;
  t.app.state.DatabasePath = path;
  OpenOrCreateDatabase(t.app);
  if (!IsOpen(t.app.state.Database)) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
    return 1;
  }
  sqlite3* db = t.app.state.Database.connection;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO commands (command, description, category, notes, "
                     "modification_date, favorite) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                     -1, &insert, nullptr);
  static const char* categories[] = {"Administration", "Development", "Networking",
                                     "Hacking",        "Analytics",   "Other"};
  QRandomGenerator random(20260101u + quint32(count));
  const qint64 epoch = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
  for (qint64 i = 0; i < count; ++i) {
    QString command;
    if (random.bounded(50) == 0) {  // a script of several lines, up to 2,000 characters
      const int lines = 3 + int(random.bounded(25));
      for (int l = 0; l < lines && command.size() < 1900; ++l)
        command += (l ? "\n  " : "for f in *; do\n  ") + Words(random, kCommandWords, 10, 70);
      command += "\ndone";
    } else {
      command = Words(random, kCommandWords, 14, 140);
    }
    if (i % 100 == 37) command += QLatin1String(" | ") + kRareWord + " -av";
    command += QStringLiteral(" #%1").arg(i);  // commands are unique
    const QString description = Words(random, kProseWords, 0, 70);
    const QString notes = i % 3 == 0 ? Words(random, kProseWords, 10, 300) : QString();
    const QByteArray c = command.toUtf8(), d = description.toUtf8(), n = notes.toUtf8();
    const QByteArray date = QDateTime::fromSecsSinceEpoch(epoch + random.bounded(170000000), Qt::UTC)
                                .toString("yyyy-MM-dd HH:mm:ss")
                                .toLatin1();
    sqlite3_bind_text(insert, 1, c.constData(), int(c.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, d.constData(), int(d.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, categories[random.bounded(6)], -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, date.constData(), int(date.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 6, i < 5 ? 1 : 0);  // five pinned
    if (sqlite3_step(insert) != SQLITE_DONE) {
      std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
      return 1;
    }
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return 0;
}

// ---- peers -----------------------------------------------------------------------------

// The search's SELECT as a bare loop over the C API, reading the columns the search reads.
void BareLoop(sqlite3* db, const QByteArray& text) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, kSelect.constData(), -1, &statement, nullptr);
  sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_STATIC);
  std::size_t bytes = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    using namespace snippet_column;
    bytes += std::size_t(sqlite3_column_int(statement, Id));
    for (int c : {Command, Description, Category, Notes}) {
      sqlite3_column_text(statement, c);
      bytes += std::size_t(sqlite3_column_bytes(statement, c));
    }
    bytes += std::size_t(sqlite3_column_int(statement, Favorite));
  }
  sqlite3_finalize(statement);
  static volatile std::size_t sink;
  sink = bytes;
}

double RunProcessMs(const QString& program, const QStringList& arguments,
                    const QString& outputFile = QProcess::nullDevice(),
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                    const QString& inputFile = QString()) {
  QProcess process;
  if (!inputFile.isEmpty()) process.setStandardInputFile(inputFile);
  process.setProcessEnvironment(environment);
  process.setStandardOutputFile(outputFile);
  QElapsedTimer timer;
  timer.start();
  process.start(program, arguments);
  process.waitForFinished(-1);
  return double(timer.nsecsElapsed()) / 1e6;
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long CurrentRssKb() {
  QFile status("/proc/self/statm");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = status.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// ---- measuring -------------------------------------------------------------------------

struct MeasureOptions {
  bool quick = false;
  QString binary;
  int runs = 7;
  QString only;  // figure name prefix; empty = every figure
  bool peers = false;  // with --only, measure the peers too
};

int Measure(const QString& folder, const MeasureOptions& options) {
  const bool quick = options.quick;
  const QString& binary = options.binary;
  const int runs = options.runs;
  // A figure (or a group, "filter") runs when no --only was given or the names share their
  // beginning; with --only, peers run only when --peers was given too.
  const auto wanted = [&](const char* figure) {
    const QString name = QString::fromLatin1(figure);
    return options.only.isEmpty() || name.startsWith(options.only) ||
           options.only.startsWith(name);
  };
  const bool peers = options.only.isEmpty() || options.peers;
  const QString source = folder + "/.quorvil.db";
  if (!QFile::exists(source)) {
    std::fprintf(stderr, "no library at %s\n", qPrintable(source));
    return 1;
  }
  const long rssBefore = CurrentRssKb();
  TestApp t;
  QDir().mkpath(t.system.applicationSupport);
  QFile::copy(source, t.DatabasePath());
  t.Start();
  App& app = t.app;
  const QString path = t.DatabasePath();
  // One snippet in twenty has been used, a few times each over the last months: what the
  // usage read and the orders that follow it meet.
  Execute(app.state.Database,
          QStringLiteral("INSERT OR IGNORE INTO snippet_usage (snippet_id, use_count, last_used, "
                         "rank) SELECT id, 1 + id % 7, 1750000000 + id * 97, (1750000000 + id * "
                         "97) / %1 + (id % 7) / 7.0 FROM commands WHERE id % 20 = 0")
              .arg(kUsageHalfLifeSeconds, 0, 'f', 1));
  sqlite3* peer = nullptr;
  sqlite3_open_v2(QFile::encodeName(path).constData(), &peer, SQLITE_OPEN_READONLY, nullptr);
  // The program's own connection settings: the sort behind the SELECT spills to memory,
  // which costs it some 5 to 10 % over SQLite's defaults on this machine.
  sqlite3_exec(peer, "PRAGMA synchronous = OFF; PRAGMA temp_store = MEMORY;", nullptr, nullptr,
               nullptr);
  qint64 rows = 0;
  {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(peer, "SELECT COUNT(*) FROM commands", -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW) rows = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
  }
  const QByteArray n = QByteArray::number(rows);
  std::printf("# %lld snippets, median of %d runs\n", static_cast<long long>(rows), runs);

  // -- search: RunSearch against the bare loop, empty text and a text matching ~1 %. The
  // category is the one every opening of the window sets. The list holds every snippet
  // whatever the text (the text narrows it on screen), so with a text RunSearch reads every
  // row and then matches them: its peer is the loop over every row as well.
  app.state.CategoryFilter = QStringLiteral("all");
  for (const char* text : {"", kRareWord}) {
    const QByteArray figure = "search_" + QByteArray(*text ? "1pct" : "all");
    if (!wanted(figure)) continue;
    app.state.SearchText = QString::fromLatin1(text);
    const auto search = [&] { RunSearch(app); };
    const auto loop = [&] { BareLoop(peer, QByteArray()); };
    const auto [ours, bare] =
        peers ? MedianPairMs(runs, search, loop) : std::pair(MedianMs(runs, search), 0.0);
    Print(figure + "@" + n, ours, bare);
  }
  const QString shell = QStandardPaths::findExecutable("sqlite3");

  // -- search_cli: a first search (into an empty list, as when the window opens) against the
  // sqlite3 tool running the same SELECT, whole process, output thrown away.
  if (wanted("search_cli") && !quick) {
    app.state.SearchText.clear();
    const QString select = QString::fromUtf8(kSelect).replace("?1", "''");
    std::vector<double> firsts, clis;
    for (int i = 0; i < runs; ++i) {
      app.state.ResultList = ResultEntries();  // emptying the list is not part of the search
      QElapsedTimer timer;
      timer.start();
      RunSearch(app);
      firsts.push_back(double(timer.nsecsElapsed()) / 1e6);
      if (!shell.isEmpty() && peers) clis.push_back(RunProcessMs(shell, {path, select}));
    }
    std::sort(firsts.begin(), firsts.end());
    std::sort(clis.begin(), clis.end());
    Print("search_cli@" + n, firsts[firsts.size() / 2], clis.empty() ? 0 : clis[clis.size() / 2]);
  }

  // -- memory: the Result list's share of the process, over its texts as UTF-16.
  // Memory freed along the way (earlier lists, SQLite's sort) is handed back to the system
  // before each reading, so the difference is what the list and its sketch hold.
  app.state.SearchText.clear();
  app.state.ResultList = ResultEntries();
  malloc_trim(0);
  const long rssEmpty = CurrentRssKb();
  RunSearch(app);
  if (wanted("memory") || wanted("filter"))
    app.state.ResultList.FindMatches(MakeMatchFilter("x", "all"));
  malloc_trim(0);
  const long rssLoaded = CurrentRssKb();
  double textBytes = 0;
  for (const ResultEntry& e : app.state.ResultList)
    textBytes += 2.0 * double(e.command.size() + e.description.size() + e.category.size() +
                              e.notes.size());

  // -- open: hot key to window shown, then filter: one redraw after a keystroke.
  app.state.SearchText.clear();
  // The open figure times every opening, each next to a bare loop of its own; closing (which
  // empties the Result list) is done between the timed openings. The filter figures need the
  // window open once.
  const auto close = [&] {
    if (app.gui.WindowExists(1)) CloseMainWindow(app);
  };
  const auto open = [&] { ShowMainWindow(app, WindowOrigin::FromHotKey); };
  if (wanted("open")) {
    const auto loop = [&] { BareLoop(peer, QByteArray()); };
    const auto [ours, bare] = peers ? MedianPairMs(runs, open, loop, close)
                                    : std::pair(MedianMs(runs, open, close), 0.0);
    if (!quick || rows <= 10000) Print("open@" + n, ours, bare);
    // What the program holds while it waits in the background, against while it is open.
    const long rssOpen = CurrentRssKb();
    close();
    std::printf("# resident set of the whole process: %.1f MiB open, %.1f MiB closed again\n",
                double(rssOpen) / 1024, double(CurrentRssKb()) / 1024);
  }
  if (wanted("filter")) {
    close();
    open();
  }

  // fzf reads the same commands as text lines, one per snippet.
  QTemporaryDir scratch;
  const QString lines = scratch.path() + "/commands.txt";
  {
    QFile out(lines);
    out.open(QIODevice::WriteOnly);
    for (const ResultEntry& e : app.state.ResultList)
      out.write(QString(e.command).replace('\n', ' ').toUtf8() + '\n');
  }
  const QString fzf = QStandardPaths::findExecutable("fzf");
  for (const char* text : {"g", kRareWord}) {
    const QByteArray figure = "filter_" + QByteArray(text);
    if (!wanted(figure)) continue;
    app.state.SearchText = QString::fromLatin1(text);
    app.state.CurrentPage = 0;
    RenderPage(app);  // the joined texts are built once per list, not per keystroke
    const double ours = MedianMs(std::max(runs, 15), [&] { RenderPage(app); });
    const double theirs =
        fzf.isEmpty() || !peers ? 0 : MedianMs(runs, [&] {
          // fzf reads its lines from standard input.
          return RunProcessMs(fzf, {"--exact", "--filter", QString::fromLatin1(text)},
                              QProcess::nullDevice(), QProcessEnvironment::systemEnvironment(),
                              lines);
        });
    Print(figure + "@" + n, ours, theirs);
  }

  // -- best: the same redraw with "Best Matches First" on (every word, ranked), against it
  // off (the filter figure's redraw). Each is timed over redraws of the same rows, as the
  // filter figure is: taken in turn, the two orders would show other rows each time and
  // time the labels' new texts instead.
  PreferenceValues& prefs = app.state.Preferences;
  for (const char* text : {"g", kRareWord, "git log"}) {
    const QByteArray figure = "best_" + QByteArray(text).replace(' ', '_');
    if (!wanted(figure)) continue;
    if (!app.gui.WindowExists(window::Main)) open();
    app.state.SearchText = QString::fromLatin1(text);
    app.state.CurrentPage = 0;
    prefs.BestMatchesFirst = 1;
    RenderPage(app);
    const double best = MedianMs(std::max(runs, 15), [&] { RenderPage(app); });
    prefs.BestMatchesFirst = 0;
    RenderPage(app);
    const double plain = MedianMs(std::max(runs, 15), [&] { RenderPage(app); });
    Print(figure + "@" + n, best, plain);
  }

  // -- fuzzy: a word typed key by key in fuzzy mode, as the picker takes each key: every
  // word's matches ranked, then the scattered ones scored (once the text grows, only the
  // last key's survivors). The figure is the slowest key of the word, median over the runs;
  // the peer is fzf --filter with the whole word over the same commands (whole process).
  for (const char* text : {"gitlog", "dockps"}) {
    const QByteArray figure = "fuzzy_" + QByteArray(text);
    if (!wanted(figure)) continue;
    const ResultEntries& list = app.state.ResultList;
    list.PrepareMatching();
    const QString word = QString::fromLatin1(text);
    std::vector<double> slowest;
    std::vector<std::vector<double>> perKey(std::size_t(word.size()));
    std::size_t shown = 0;
    for (int r = 0; r < std::max(runs, 9); ++r) {
      FuzzyMemory memory;
      double worst = 0;
      for (qsizetype k = 1; k <= word.size(); ++k) {
        QElapsedTimer timer;
        timer.start();
        const MatchFilter filter = MakeMatchFilter(word.left(k), QStringLiteral("all"));
        // As the picker takes a key: the first 256 rows in order, scattered ones included
        // where the words' own matches leave room; every scattered match found and counted.
        std::vector<std::int32_t> matches =
            OrderedMatches(list, filter, {true, true}, MatchScan::Widest, kPickerRowsInOrder);
        const std::size_t exactCount = matches.size();
        const auto scattered =
            FuzzyMatches(list, filter, matches, memory,
                         exactCount < kPickerRowsInOrder ? kPickerRowsInOrder - exactCount : 0);
        matches.insert(matches.end(), scattered.begin(), scattered.end());
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        perKey[std::size_t(k - 1)].push_back(ms);
        worst = std::max(worst, ms);
        shown = matches.size();
      }
      slowest.push_back(worst);
    }
    std::sort(slowest.begin(), slowest.end());
    QByteArray keys;
    for (auto& times : perKey) {
      std::sort(times.begin(), times.end());
      keys += QByteArray::number(times[times.size() / 2], 'f', 1) + ' ';
    }
    std::printf("# fuzzy %s: %zu shown; median per key (ms): %s\n", text, shown, keys.constData());
    // What scrolling past the rows in order costs once: every scattered match of the whole
    // word put in order (its exact matches and survivors as the last key left them).
    {
      const MatchFilter filter = MakeMatchFilter(word, QStringLiteral("all"));
      const std::vector<std::int32_t> exact = OrderedMatches(list, filter, {true, true});
      FuzzyMemory fresh;
      FuzzyMatches(list, filter, exact, fresh, 0);
      const double whole = MedianMs(std::max(runs, 9), [&] {
        FuzzyMemory memory = fresh;
        FuzzyMatches(list, filter, exact, memory);
      });
      std::printf("# fuzzy %s: every scattered match in order, after the last key: %.1f ms\n",
                  text, whole);
    }
    const double theirs =
        fzf.isEmpty() || !peers ? 0 : MedianMs(runs, [&] {
          return RunProcessMs(fzf, {"--filter", word}, QProcess::nullDevice(),
                              QProcessEnvironment::systemEnvironment(), lines);
        });
    Print(figure + "@" + n, slowest[slowest.size() / 2], theirs);
  }
  if (quick) return 0;

  // -- open_most_used: opening the window with "Most Used First" on, against the newest-first
  // opening, in turn; one snippet in twenty has been used.
  if (wanted("open_most_used")) {
    std::vector<double> used, newest;
    for (int r = 0; r < runs; ++r) {
      for (auto* times : {&used, &newest}) {
        close();
        prefs.MostUsedFirst = times == &used ? 1 : 0;
        QElapsedTimer timer;
        timer.start();
        open();
        times->push_back(double(timer.nsecsElapsed()) / 1e6);
      }
    }
    prefs.MostUsedFirst = 0;
    close();
    std::sort(used.begin(), used.end());
    std::sort(newest.begin(), newest.end());
    Print("open_most_used@" + n, used[used.size() / 2], newest[newest.size() / 2]);
  }

  if (wanted("memory"))
    Print("memory@" + n, double(rssLoaded - rssEmpty) * 1024 / (1 << 20),
          textBytes / (1 << 20), "MiB");
  std::printf("# peak resident set of the whole process: %.1f MiB (%.1f MiB before Qt)\n",
              double(PeakRssKb()) / 1024, double(rssBefore) / 1024);

  // -- export: ExportCsv against sqlite3 -csv -header with the same SELECT.
  int exportRun = 0;
  if (wanted("export")) {
    const auto ours = [&] {
      const QString file = scratch.path() + QStringLiteral("/ours%1.csv").arg(exportRun++);
      t.alerts.savePaths.push_back(file);
      ExportCsv(app);
      QFile::remove(file);
    };
    const auto cli = [&] {
      const QString file = scratch.path() + "/peer.csv";
      RunProcessMs(shell, {"-csv", "-header", path, QString::fromUtf8(kExportSelect)}, file);
      QFile::remove(file);
    };
    const auto [oursMs, cliMs] = shell.isEmpty() || !peers ? std::pair(MedianMs(runs, ours), 0.0)
                                                           : MedianPairMs(runs, ours, cli);
    Print("export@" + n, oursMs, cliMs);
  }

  // -- backup: BackupDatabase's VACUUM INTO against the sqlite3 tool's.
  const QString home = t.system.home;
  if (wanted("backup")) {
    const auto backup = [&] {
      // Backups are named by the day: remove the last run's copy (a file removal, small next
      // to the copy).
      for (const QString& old : QDir(home).entryList({"Quorvil_Backup_*.db"}))
        QFile::remove(home + '/' + old);
      BackupDatabase(app);
    };
    const auto vacuum = [&] {
      const QString file = scratch.path() + "/peer.db";
      QFile::remove(file);
      RunProcessMs(shell, {path, QStringLiteral("VACUUM INTO '%1'").arg(file)});
    };
    const auto [backupMs, vacuumMs] = shell.isEmpty() || !peers
                                          ? std::pair(MedianMs(runs, backup), 0.0)
                                          : MedianPairMs(runs, backup, vacuum);
    Print("backup@" + n, backupMs, vacuumMs);
  }

  // -- save: what a snippet's save costs now that every commit is synced to the disk
  // (synchronous = EXTRA), against the same saves with the setting the program had before
  // (OFF). Twenty adds and twenty deletes each run, through the store as the editor saves.
  // Copying a snippet with placeholders: the sheet opened (the snippet's row and the values
  // given before read), a value typed and the final command copied (its values handed to be
  // kept aside), against copying a snippet without any. The difference is what asking adds
  // to a copy.
  if (wanted("fill")) {
    Snippet plain, template_;
    plain.command = QStringLiteral("bench plain copy");
    template_.command = QStringLiteral("ssh <user=root>@<host> -p <port=|_22_||_2222_|>");
    plain.description = template_.description = QStringLiteral("d");
    InsertSnippet(app.state.Database, plain);
    InsertSnippet(app.state.Database, template_);
    // Settings read with the row, as the editor leaves them.
    PlaceholderSettings host;
    host.description = QStringLiteral("the machine");
    host.choices = QStringList({"db1", "db2"});
    SavePlaceholderSettings(app.state.Database, *SnippetIdOf(app.state.Database, template_.command),
                            {{"host", host}});
    if (!app.gui.WindowExists(window::Main)) ShowMainWindow(app, WindowOrigin::FromHotKey);
    int typed = 0;
    const auto [ask, copy] = MedianPairMs(
        runs,
        [&] {
          CopySnippet(app, template_.command);
          app.gui.SetText(control::FillField + 1, QStringLiteral("db%1").arg(++typed % 12));
          AcceptFill(app);
        },
        [&] { CopySnippet(app, plain.command); },
        // The values of the run before are kept aside meanwhile; a user takes longer than
        // that between two copies.
        [&] { app.state.Remembering->Finish(); });
    Print("fill@" + n, ask, copy);
    CloseMainWindow(app);
    DeleteSnippetRow(app.state.Database, plain.command);
    DeleteSnippetRow(app.state.Database, template_.command);
  }

  if (wanted("save")) {
    const auto saves = [&](SnippetDatabase& db) {
      for (int i = 0; i < 20; ++i) {
        Snippet s;
        s.command = QStringLiteral("bench save %1").arg(i);
        s.description = QStringLiteral("d");
        InsertSnippet(db, s);
      }
      for (int i = 0; i < 20; ++i) DeleteSnippetRow(db, QStringLiteral("bench save %1").arg(i));
    };
    SnippetDatabase unsynced;
    Open(unsynced, path);
    Execute(unsynced, QStringLiteral("PRAGMA synchronous = OFF;"));
    const auto [full, off] = MedianPairMs(runs, [&] { saves(app.state.Database); },
                                          [&] { saves(unsynced); });
    Close(unsynced);
    Print("save@" + n, full / 40, off / 40);
  }

  // -- import: the export of this library read into an empty one by ImportFile (opening
  // included, as `quorvil import` does), against the sqlite3 tool's .import of the same file
  // into the same table of an empty library (a whole process).
  if (!quick && wanted("import")) {
    const QString csv = scratch.path() + "/import.csv";
    {
      QFile out(csv);
      WriteCsv(app.state.Database, out);
    }
    const QString oursLibrary = scratch.path() + "/import-ours/.quorvil.db";
    const QString peerLibrary = scratch.path() + "/import-peer/.quorvil.db";
    const auto emptyLibraries = [&] {
      for (const QString& file : {oursLibrary, peerLibrary}) {
        QFile::remove(file);
        SnippetDatabase db;
        OpenOrCreateLibrary(db, file);
        Close(db);
      }
    };
    bool importFailed = false;
    const auto ours = [&] {
      SnippetDatabase db;
      OpenOrCreateLibrary(db, oursLibrary);
      const ImportResult result = ImportFile(db, csv, {});
      importFailed = importFailed || !result.ok || result.imported != rows;
      Close(db);
    };
    const auto cli = [&] {
      // With the program's own connection settings, so neither side waits for the disk more.
      RunProcessMs(shell, {"-cmd", "PRAGMA synchronous = OFF; PRAGMA temp_store = MEMORY;",
                           peerLibrary, ".import --csv --skip 1 '" + csv + "' commands"});
    };
    const auto [oursMs, cliMs] = shell.isEmpty() || !peers
                                     ? std::pair(MedianMs(runs, ours, emptyLibraries), 0.0)
                                     : MedianPairMs(runs, ours, cli, emptyLibraries);
    if (importFailed) std::printf("# the import did not bring in every row\n");
    Print("import@" + n, oursMs, cliMs);
  }

  // -- start-up: the real program to an idle event loop, with this library.
  if (!binary.isEmpty() && wanted("startup")) {
    QTemporaryDir startHome;
    const QString settings = SettingsPath(startHome.path() + "/config");
    QDir().mkpath(startHome.path() + "/data");
    QDir().mkpath(QFileInfo(settings).absolutePath());
    QFile::copy(source, LibraryPath(startHome.path() + "/data"));
    {
      QFile conf(settings);
      conf.open(QIODevice::WriteOnly);
      conf.write("[General]\nNoWelcome=1\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", startHome.path());
    env.insert("XDG_DATA_HOME", startHome.path() + "/data");
    env.insert("XDG_CONFIG_HOME", startHome.path() + "/config");
    env.insert("XDG_RUNTIME_DIR", startHome.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUORVIL_EXIT_WHEN_IDLE", "1");
    const double start = MedianMs(runs, [&] { RunProcessMs(binary, {}, QProcess::nullDevice(), env); });
    Print("startup@" + n, start, 200.0);
  }
  sqlite3_close(peer);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QStringList args = application.arguments();
  if (args.size() == 4 && args[1] == "generate") return Generate(args[2].toLongLong(), args[3]);
  if (args.size() >= 3 && args[1] == "measure") {
    const int binaryAt = args.indexOf("--binary");
    const int runsAt = args.indexOf("--runs");
    const int onlyAt = args.indexOf("--only");
    MeasureOptions options;
    options.quick = args.contains("--quick");
    options.peers = args.contains("--peers");
    if (binaryAt > 0 && binaryAt + 1 < args.size()) options.binary = args[binaryAt + 1];
    if (runsAt > 0 && runsAt + 1 < args.size()) options.runs = args[runsAt + 1].toInt();
    if (onlyAt > 0 && onlyAt + 1 < args.size()) options.only = args[onlyAt + 1];
    return Measure(args[2], options);
  }
  std::fprintf(stderr,
               "usage: quorvil_bench generate N FOLDER\n"
               "       quorvil_bench measure FOLDER [--quick] [--binary PATH] [--runs K] "
               "[--only NAME [--peers]]\n");
  return 2;
}
