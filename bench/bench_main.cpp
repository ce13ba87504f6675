// Side-by-side timings of the redraw and the search, each against a peer measured in the
// same run. Prints lines "NAME ours=... peer=... ratio=...".
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

#include "fakes/test_app.h"
#include "store/search.h"
#include "ui/identifiers.h"
#include "ui/main_window.h"
#include "ui/result_page.h"

namespace {

constexpr int kSnippets = 100000;
const char* kSelect =
    "SELECT id, command, description, category, modification_date, notes, favorite FROM "
    "commands WHERE command LIKE '%%' ORDER BY favorite DESC, modification_date DESC";

template <typename F>
double MedianMs(int runs, F&& body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    body();
    times.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Words of shell commands and descriptions, so texts look like a real library's.
QString Words(QRandomGenerator& random, int minLength, int maxLength) {
  static const QStringList words = {
      "git", "log", "--oneline", "docker", "ps", "-a", "grep", "-rn", "sed", "-i", "awk",
      "'{print $1}'", "find", ".", "-name", "'*.py'", "xargs", "rm", "-rf", "tar", "czf",
      "ssh", "user@host", "kubectl", "get", "pods", "curl", "-sS", "https://example.org/api",
      "jq", "'.items[]'", "sort", "uniq", "-c", "head", "-n", "20", "systemctl", "restart",
      "nginx", "journalctl", "-u", "list", "every", "file", "show", "the", "running",
      "containers", "restart", "service", "count", "lines", "network", "ports", "disk"};
  const int length = minLength + int(random.bounded(maxLength - minLength + 1));
  QString text;
  while (text.size() < length) {
    if (!text.isEmpty()) text += ' ';
    text += words[random.bounded(words.size())];
  }
  return text.left(length);
}

void Fill(SnippetDatabase& db) {
  QRandomGenerator random(42);
  Execute(db, "BEGIN");
  static const QStringList categories = {"Administration", "Development", "Networking",
                                         "Hacking",        "Analytics",   "Other"};
  for (int i = 0; i < kSnippets; ++i) {
    Execute(db,
            "INSERT INTO commands (command, description, category, notes, favorite) VALUES "
            "(?1, ?2, ?3, ?4, ?5)",
            {Words(random, 20, 150) + QString(" #%1").arg(i), Words(random, 0, 70),
             categories[i % 6], i % 3 == 0 ? Words(random, 10, 200) : QString(), int(i < 5)});
  }
  Execute(db, "COMMIT");
}

// The same SELECT as a bare loop over the C API, reading every column the search reads.
void BareLoop(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, kSelect, -1, &statement, nullptr);
  std::size_t bytes = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    bytes += std::size_t(sqlite3_column_int(statement, 0));
    for (int c : {1, 2, 3, 5}) {
      sqlite3_column_text16(statement, c);
      bytes += std::size_t(sqlite3_column_bytes16(statement, c));
    }
    bytes += std::size_t(sqlite3_column_int(statement, 6));
  }
  sqlite3_finalize(statement);
  static volatile std::size_t sink;
  sink = bytes;
}

void Print(const char* name, double ours, double peer) {
  std::printf("%s ours=%.3fms peer=%.3fms ratio=%.2f\n", name, ours, peer, ours / peer);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  TestApp t;
  t.Start();
  App& app = t.app;
  Fill(app.state.Database);
  const QString path = t.DatabasePath();

  // ---- RunSearch against the sqlite3 shell and a bare loop, same SELECT, same file.
  const QString shell = QStandardPaths::findExecutable("sqlite3");
  const double ours = MedianMs(7, [&] { RunSearch(app); });
  const double bare = MedianMs(7, [&] {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    BareLoop(db);
    sqlite3_close(db);
  });
  if (!shell.isEmpty()) {
    const double cli = MedianMs(7, [&] {
      QProcess process;
      process.setStandardOutputFile(QProcess::nullDevice());
      process.start(shell, {path, QString::fromLatin1(kSelect)});
      process.waitForFinished(-1);
    });
    Print("RunSearch_vs_sqlite3_cli", ours, cli);
  } else {
    std::printf("RunSearch_vs_sqlite3_cli skipped: no sqlite3 program\n");
  }
  Print("RunSearch_vs_bare_c_loop", ours, bare);

  // ---- RenderPage over the whole list with the window open, without the typing pause.
  ShowMainWindow(app, WindowOrigin::FromHotKey);
  std::printf("entries=%zu\n", app.state.ResultList.size());
  const double budget = 5.0;
  for (const char* text : {"", "g", "ng", "zq", "restart", "#99999"}) {
    app.state.SearchText = QString::fromLatin1(text);
    app.state.CurrentPage = 0;
    const double render = MedianMs(31, [&] { RenderPage(app); });
    const QByteArray name = QByteArray("RenderPage_search_'") + text + "'_vs_5ms_budget";
    Print(name.constData(), render, budget);
  }
  return 0;
}
