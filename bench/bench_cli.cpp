// Timing of the command line: `quorvil list` against the sqlite3 tool running the same
// SELECT, and the picker's first screen and one keystroke's redraw against fzf --filter
// over the same commands. Run by bench/cli_run.sh; prints one line per figure.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <curses.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli/library_rows.h"
#include "cli/picker.h"
#include "cli/picker_fill.h"
#include "store/library.h"
#include "store/placeholders.h"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Print(const char* name, qint64 size, double ours, double peer) {
  std::printf("%s@%lld ours=%.3fms peer=%.3fms ratio=%.2f\n", name, static_cast<long long>(size),
              ours, peer, ours / peer);
  std::fflush(stdout);
}

// Wall time of a program run to its end, its output thrown away.
double RunMs(const QString& program, const QStringList& arguments, const QString& input = {},
             const QString& dataFolder = {}) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!dataFolder.isEmpty()) env.insert("XDG_DATA_HOME", dataFolder);
  process.setProcessEnvironment(env);
  process.setStandardOutputFile(QProcess::nullDevice());
  if (!input.isEmpty()) process.setStandardInputFile(input);
  QElapsedTimer timer;
  timer.start();
  process.start(program, arguments);
  process.waitForFinished(-1);
  return timer.nsecsElapsed() / 1e6;
}

// The picker started for real on a pseudo-terminal: from the start of the process until
// the whole first screen has arrived.
double FirstScreenMs(const QString& binary, const QString& dataFolder, qint64 size) {
  const QByteArray counter = "/" + QByteArray::number(size);
  QElapsedTimer timer;
  timer.start();
  int master = -1;
  struct winsize size80x24 = {24, 80, 0, 0};
  const pid_t child = forkpty(&master, nullptr, nullptr, &size80x24);
  if (child == 0) {
    setenv("XDG_DATA_HOME", dataFolder.toLocal8Bit().constData(), 1);
    setenv("TERM", "xterm-256color", 1);
    const QByteArray program = binary.toLocal8Bit();
    execl(program.constData(), program.constData(), "pick", static_cast<char*>(nullptr));
    _exit(127);
  }
  QByteArray screen;
  char buffer[65536];
  double ms = -1;
  while (ms < 0) {
    pollfd wait = {master, POLLIN, 0};
    if (poll(&wait, 1, 10000) <= 0) break;
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    screen.append(buffer, got);
    if (screen.contains("Enter: choose") && screen.contains(counter)) ms = timer.nsecsElapsed() / 1e6;
  }
  const char escape = 27;
  (void)!write(master, &escape, 1);
  // Drains what the picker writes while it restores the terminal, so it can end.
  for (int status = 0; waitpid(child, &status, WNOHANG) == 0;) {
    pollfd wait = {master, POLLIN, 0};
    if (poll(&wait, 1, 50) > 0 && read(master, buffer, sizeof buffer) <= 0) break;
  }
  waitpid(child, nullptr, 0);
  close(master);
  return ms;
}

// One keystroke in the picker: the list narrowed again and the screen redrawn and sent,
// on a pseudo-terminal drained by a thread as a terminal would read it.
std::vector<double> KeystrokeMs(const QString& dataFolder, const QString& typed,
                                double* firstScreenInProcessMs = nullptr) {
  QElapsedTimer first;
  first.start();
  SnippetDatabase db;
  OpenOrCreateLibrary(db, LibraryPath(dataFolder));
  const auto library = LoadLibraryRows(db);
  Close(db);
  int master = -1, slave = -1;
  struct winsize size80x24 = {24, 80, 0, 0};
  openpty(&master, &slave, nullptr, nullptr, &size80x24);
  std::atomic<bool> done = false;
  std::thread reader([&] {
    char buffer[65536];
    while (!done) {
      pollfd wait = {master, POLLIN, 0};
      if (poll(&wait, 1, 20) > 0 && read(master, buffer, sizeof buffer) <= 0) break;
    }
  });
  FILE* tty = fdopen(slave, "r+");
  setenv("TERM", "xterm-256color", 1);
  SCREEN* screen = newterm(nullptr, tty, tty);
  set_term(screen);
  PickerState state;
  state.library = &*library;
  Refilter(state);
  DrawPicker(state);
  refresh();
  if (firstScreenInProcessMs) *firstScreenInProcessMs = first.nsecsElapsed() / 1e6;
  std::vector<double> times;
  // The picker then builds the match index while the first screen is read; timed apart.
  QElapsedTimer prepare;
  prepare.start();
  PrepareMatching(state);
  times.push_back(prepare.nsecsElapsed() / 1e6);
  for (const QChar c : typed) {
    QElapsedTimer timer;
    timer.start();
    state.query += c;
    Refilter(state);
    DrawPicker(state);
    refresh();
    times.push_back(timer.nsecsElapsed() / 1e6);
  }
  endwin();
  delscreen(screen);
  fclose(tty);
  done = true;
  reader.join();
  close(master);
  return times;
}

// One keystroke at a placeholder's question with `choices` offers: the offers narrowed again
// and the screen redrawn and sent, on a pseudo-terminal drained as a terminal would read it.
std::vector<double> PromptKeystrokeMs(const QStringList& choices, const QString& typed) {
  int master = -1, slave = -1;
  struct winsize size80x24 = {24, 80, 0, 0};
  openpty(&master, &slave, nullptr, nullptr, &size80x24);
  std::atomic<bool> done = false;
  std::thread reader([&] {
    char buffer[65536];
    while (!done) {
      pollfd wait = {master, POLLIN, 0};
      if (poll(&wait, 1, 20) > 0 && read(master, buffer, sizeof buffer) <= 0) break;
    }
  });
  FILE* tty = fdopen(slave, "r+");
  setenv("TERM", "xterm-256color", 1);
  SCREEN* screen = newterm(nullptr, tty, tty);
  set_term(screen);
  const QString command = QStringLiteral("ssh <host>");
  const Placeholder asked = FindPlaceholders(command).at(0);
  PlaceholderPrompt prompt;
  prompt.offered = choices;
  Retype(prompt);
  DrawPlaceholderPrompt(command, asked, prompt, false, QStringLiteral("the machine"));
  std::vector<double> times;
  for (const QChar c : typed) {
    QElapsedTimer timer;
    timer.start();
    prompt.line += c;
    Retype(prompt);
    DrawPlaceholderPrompt(command, asked, prompt, false, QStringLiteral("the machine"));
    times.push_back(timer.nsecsElapsed() / 1e6);
  }
  endwin();
  delscreen(screen);
  fclose(tty);
  done = true;
  reader.join();
  close(master);
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && QByteArray(argv[1]) == "prompt") {
    // A placeholder's question with 1,000 offers (a choices command's most), typed into a
    // letter at a time; the peer is fzf --filter over the same lines.
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
    QStringList choices;
    for (int i = 0; i < 1000; ++i)
      choices << QStringLiteral("host-%1.%2.example.net").arg(i, 4, 10, QChar(u'0')).arg(i % 7 ? "eu" : "us");
    const QString lines = QString::fromLocal8Bit(argv[2]) + "/choices.txt";
    QFile out(lines);
    if (out.open(QIODevice::WriteOnly)) out.write(choices.join(u'\n').toUtf8() + '\n');
    out.close();
    std::vector<double> keys, fzf;
    for (int i = 0; i < runs; ++i) {
      const std::vector<double> typed = PromptKeystrokeMs(choices, QStringLiteral("host-07"));
      keys.insert(keys.end(), typed.begin(), typed.end());
      fzf.push_back(RunMs("fzf", {"--filter", "host-07"}, lines));
    }
    Print("prompt_keystroke", choices.size(), Median(keys), Median(fzf));
    return 0;
  }
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s start|list|pick DATA_FOLDER SIZE QUORVIL [RUNS]\n"
                 "       %s prompt FOLDER [RUNS]\n", argv[0], argv[0]);
    return 2;
  }
  const QString what = argv[1], folder = argv[2], binary = argv[4];
  const qint64 size = QByteArray(argv[3]).toLongLong();
  const int runs = argc > 5 ? std::atoi(argv[5]) : 7;
  const QString library = LibraryPath(folder);
  // The same SELECT `list` runs, with its empty search text written in.
  const QString select = WindowSearchQuery().replace("?1", "''");
  // The commands one a line, as fzf reads them.
  const QString commands = folder + "/commands.txt";
  if (!QFile::exists(commands)) {
    QProcess list;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", folder);
    list.setProcessEnvironment(env);
    list.setStandardOutputFile(commands);
    list.start(binary, {"list"});
    list.waitForFinished(-1);
  }

  if (what == "start") {
    // The command's own start, no library read: what every subcommand pays first.
    std::vector<double> ours, peer;
    for (int i = 0; i < runs; ++i) {
      ours.push_back(RunMs(binary, {"--version"}));
      peer.push_back(RunMs("sqlite3", {"-version"}));
    }
    Print("start", 0, Median(ours), Median(peer));
    return 0;
  }
  if (what == "list") {
    std::vector<double> ours, peer;
    for (int i = 0; i < runs; ++i) {
      ours.push_back(RunMs(binary, {"list"}, {}, folder));
      peer.push_back(RunMs("sqlite3", {library, select}));
    }
    Print("list", size, Median(ours), Median(peer));
    return 0;
  }
  std::vector<double> first, all;
  for (int i = 0; i < runs; ++i) {
    first.push_back(FirstScreenMs(binary, folder, size));
    all.push_back(RunMs("fzf", {"--filter", ""}, commands));
  }
  Print("pick_first_screen", size, Median(first), Median(all));
  std::vector<double> keys, prepares, inProcess;
  for (int i = 0; i < runs; ++i) {
    double ms = 0;
    const std::vector<double> typed = KeystrokeMs(folder, "rsync", &ms);
    keys.insert(keys.end(), typed.begin() + 1, typed.end());
    prepares.push_back(typed.front());
    inProcess.push_back(ms);
  }
  // The first screen without starting the program: the library read, matched and drawn.
  Print("pick_first_screen_in_process", size, Median(inProcess), Median(all));
  std::vector<double> fzf;
  for (int i = 0; i < runs; ++i) fzf.push_back(RunMs("fzf", {"--filter", "rsync"}, commands));
  // Building the match index after the first screen, before the first key is read.
  Print("pick_prepare_matching", size, Median(prepares), Median(fzf));
  Print("pick_keystroke", size, Median(keys), Median(fzf));
  return 0;
}
