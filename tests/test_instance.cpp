// The single-instance socket and lock under attack: folders made by someone else, clients
// that flood, stall or send nonsense, a socket that cannot be made, locks left by another
// machine, and a running instance too busy to answer.
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/instance.h"
#include "store/shell_draft.h"
#include "app/program_events.h"
#include "platform/toolkit.h"

namespace {

sockaddr_un AddressOf(const QString& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray file = QFile::encodeName(path);
  std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
  return address;
}

// A client of our own, as any program of the user could write one.
int Connect() {
  const sockaddr_un address = AddressOf(InstanceSocketPath());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads what the instance answers until it closes the connection, letting the instance
// (on this thread) run meanwhile. Null when it never closes within the deadline.
QByteArray AnswerUntilClosed(int fd, int deadlineMs = 10000) {
  QByteArray answer;
  QDeadlineTimer deadline(deadlineMs);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    char buffer[256];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) answer.append(buffer, got);
    else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return answer.isNull() ? QByteArray("") : answer;
  }
  return QByteArray();
}

// Sends everything, however much, while the instance runs; stops when it hangs up.
void SendWhileServing(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  QDeadlineTimer deadline(10000);
  while (done < bytes.size() && !deadline.hasExpired()) {
    const ssize_t sent = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done),
                                MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) done += sent;
    else if (errno != EAGAIN && errno != EWOULDBLOCK) return;  // hung up on us
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

QList<Event> TakeAll(Toolkit& gui) {
  QList<Event> events;
  Event event;
  while (gui.TakeEvent(event)) events << event;
  return events;
}

// The later start runs in its own thread, as it would in its own process, while this
// thread runs the instance's event loop (or, with `serving` false, is busy elsewhere).
Handover HandOver(InstanceCommand command, bool serving = true,
                  int answerTimeoutMs = kInstanceAnswerTimeoutMs) {
  Handover handed = Handover::NoInstance;
  QThread* later = QThread::create([&] { handed = HandToRunningInstance(command, answerTimeoutMs); });
  later->start();
  if (serving) {
    while (!later->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  later->wait();
  delete later;
  return handed;
}

bool RunAs(uint uid, const QStringList& command) {
  QStringList arguments{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                        QStringLiteral("--clear-groups")};
  return QProcess::execute(QStringLiteral("setpriv"), arguments + command) == 0;
}

constexpr uint kOtherUser = 65534;  // nobody

}  // namespace

class InstanceTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void folderIsChecked_data();
  void folderIsChecked();
  void socketAnswersOnlyItsWords_data();
  void socketAnswersOnlyItsWords();
  void stalledAndExcessClientsAreDropped();
  void busyInstanceIsToldApart();
  void socketOutlivesRunningOutOfDescriptors();
  void commandNotTakenIsNeverCarriedOut();
  void lockIsKeptWhenTheSocketCannotBeMade_data();
  void lockIsKeptWhenTheSocketCannotBeMade();
  void lockOfAnotherMachine_data();
  void lockOfAnotherMachine();
  void draftWordNamesANumberOnly_data();
  void draftWordNamesANumberOnly();
  void draftIsTakenOnlyFromItsOwnFile_data();
  void draftIsTakenOnlyFromItsOwnFile();
  void saveKeyReachesTheRunningWindow_data();
  void saveKeyReachesTheRunningWindow();

 private:
  std::unique_ptr<QTemporaryDir> scratch_;
  QByteArray tmpdir_;
};

void InstanceTest::init() {
  tmpdir_ = qgetenv("TMPDIR");
  // A runtime folder of each test's own, owner-only as the session's is.
  scratch_ = std::make_unique<QTemporaryDir>();
  QVERIFY(scratch_->isValid());
  QVERIFY(QDir(scratch_->path()).mkdir("runtime"));
  QVERIFY(::chmod(QFile::encodeName(scratch_->filePath("runtime")).constData(), 0700) == 0);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch_->filePath("runtime")));
}

void InstanceTest::cleanup() {
  // Folders made by another user in the tests are removed as root with the rest.
  scratch_.reset();
  if (tmpdir_.isNull()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", tmpdir_);
}

void InstanceTest::folderIsChecked_data() {
  QTest::addColumn<QString>("setup");
  QTest::addColumn<QString>("refusal");  // empty: the folder is used
  QTest::newRow("missing: made owner-only") << "missing" << "";
  QTest::newRow("missing, narrow umask: still 0700") << "umask" << "";
  QTest::newRow("made first by another user") << "other user" << "belongs to another user";
  QTest::newRow("another user's, open to all") << "other user 777" << "belongs to another user";
  QTest::newRow("a link to a folder of ours") << "link" << "symbolic link";
  QTest::newRow("a dangling link") << "dangling link" << "symbolic link";
  QTest::newRow("ours, open to others") << "755" << "its mode is 755, not 700";
  QTest::newRow("ours, read-only") << "500" << "its mode is 500, not 700";
  QTest::newRow("a plain file") << "file" << "not a folder";
  QTest::newRow("XDG_RUNTIME_DIR open to others") << "runtime 777" << "its mode is 777";
  QTest::newRow("XDG_RUNTIME_DIR missing: made") << "runtime missing" << "";
  QTest::newRow("XDG_RUNTIME_DIR relative: ignored") << "runtime relative" << "";
}

void InstanceTest::folderIsChecked() {
  QFETCH(QString, setup);
  QFETCH(QString, refusal);
  // Without a runtime folder the program makes its own in the temporary folder, where
  // anyone may have made that name first.
  const QString tmp = scratch_->filePath("tmp");
  QVERIFY(QDir().mkdir(tmp));
  QVERIFY(::chmod(QFile::encodeName(tmp).constData(), 01777) == 0);
  qputenv("TMPDIR", QFile::encodeName(tmp));
  qunsetenv("XDG_RUNTIME_DIR");
  const QString folder = InstanceFolder();
  QVERIFY(folder.startsWith(tmp + "/"));
  const QByteArray path = QFile::encodeName(folder);
  mode_t oldUmask = 0;
  if (setup == "umask") oldUmask = ::umask(0277);
  if (setup.startsWith("other user")) {
    if (::geteuid() != 0) QSKIP("needs root to act as another user");
    // The other user reaches the shared temporary folder as on any system.
    QVERIFY(::chmod(QFile::encodeName(scratch_->path()).constData(), 0711) == 0);
    QVERIFY(RunAs(kOtherUser, {"mkdir", "-m", setup.endsWith("777") ? "777" : "700", folder}));
  } else if (setup == "link") {
    QVERIFY(QDir().mkdir(scratch_->filePath("mine")));
    ::chmod(QFile::encodeName(scratch_->filePath("mine")).constData(), 0700);
    QVERIFY(QFile::link(scratch_->filePath("mine"), folder));
  } else if (setup == "dangling link") {
    QVERIFY(QFile::link(scratch_->filePath("nowhere"), folder));
  } else if (setup == "755" || setup == "500") {
    QVERIFY(::mkdir(path.constData(), 0700) == 0);
    QVERIFY(::chmod(path.constData(), setup.toUInt(nullptr, 8)) == 0);
  } else if (setup == "file") {
    QFile file(folder);
    QVERIFY(file.open(QIODevice::WriteOnly));
  } else if (setup == "runtime 777") {
    const QString runtime = scratch_->filePath("runtime");
    QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0777) == 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  } else if (setup == "runtime missing") {
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch_->filePath("run-user")));
  } else if (setup == "runtime relative") {
    // Else every working folder would have an instance of its own.
    qputenv("XDG_RUNTIME_DIR", "run");
    QCOMPARE(InstanceFolder(), folder);
  }
  const QString refused = PrepareInstanceFolder();
  if (setup == "umask") ::umask(oldUmask);
  if (refusal.isEmpty()) {
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    struct stat info;
    QVERIFY(::lstat(QFile::encodeName(InstanceFolder()).constData(), &info) == 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_mode & 0777, 0700u);
    QCOMPARE(info.st_uid, ::geteuid());
  } else {
    QVERIFY2(refused.contains(refusal), qPrintable(refused));
    QVERIFY(refused.contains(InstanceFolder()));
  }
}

void InstanceTest::socketAnswersOnlyItsWords_data() {
  QTest::addColumn<QByteArray>("sent");
  QTest::addColumn<QByteArray>("answer");
  QTest::addColumn<int>("eventKind");  // 0: none
  QTest::addColumn<int>("eventId");
  QTest::newRow("toggle") << QByteArray("toggle\n") << QByteArray("ok\n") << int(HotKeyEvent) << 0;
  QTest::newRow("toggle, CR LF") << QByteArray("toggle\r\n") << QByteArray("ok\n") << int(HotKeyEvent) << 0;
  // A plain start: the running one shows its window (raised where it is shown).
  QTest::newRow("start") << QByteArray("start\n") << QByteArray("ok\n") << int(ProgramEvent)
                         << program_event::LaterStart;
  QTest::newRow("unknown word") << QByteArray("hello\n") << QByteArray("error unknown command\n") << 0 << 0;
  QTest::newRow("word and more") << QByteArray("toggle now\n") << QByteArray("error unknown command\n") << 0 << 0;
  QTest::newRow("other case") << QByteArray("TOGGLE\n") << QByteArray("error unknown command\n") << 0 << 0;
  QTest::newRow("empty line") << QByteArray("\n") << QByteArray("error unknown command\n") << 0 << 0;
  QTest::newRow("NUL in the word") << QByteArray("tog\0gle\n", 8) << QByteArray("error unknown command\n") << 0 << 0;
  QTest::newRow("long line") << QByteArray(200, 'q') + '\n' << QByteArray("error") << 0 << 0;
  // Today's code kept every byte of a line without end, scanning it all again each time.
  QTest::newRow("8 MiB without a line end") << QByteArray(8 << 20, 'x') << QByteArray("error line too long\n") << 0 << 0;
}

void InstanceTest::socketAnswersOnlyItsWords() {
  QFETCH(QByteArray, sent);
  QFETCH(QByteArray, answer);
  QFETCH(int, eventKind);
  QFETCH(int, eventId);
  Toolkit gui;
  bool anotherRunning = true;
  auto claim = ListenForLaterStarts(gui, anotherRunning);
  QVERIFY(claim);
  const int fd = Connect();
  QVERIFY(fd >= 0);
  SendWhileServing(fd, sent);
  const QByteArray got = AnswerUntilClosed(fd);
  ::close(fd);
  QVERIFY2(got.startsWith(answer), got.left(80).constData());
  const QList<Event> events = TakeAll(gui);
  QCOMPARE(events.size(), eventKind ? 1 : 0);
  if (eventKind) {
    QCOMPARE(events[0].kind, eventKind);
    QCOMPARE(events[0].id, eventId);
  }
  // The socket is still there for the next start.
  QCOMPARE(HandOver(InstanceCommand::Toggle), Handover::Delivered);
}

// A start that finds the instance serving as many others as it takes is told it is busy,
// and says so, rather than that nothing answered.
void InstanceTest::busyInstanceIsToldApart() {
  Toolkit gui;
  bool anotherRunning = true;
  auto claim = ListenForLaterStarts(gui, anotherRunning);
  QVERIFY(claim);
  QList<int> silent;
  for (int i = 0; i < kInstanceMaxClients; ++i) {
    const int fd = Connect();
    QVERIFY(fd >= 0);
    silent << fd;
  }
  QCOMPARE(HandOver(InstanceCommand::Toggle), Handover::Busy);
  for (int fd : silent) ::close(fd);
  QVERIFY(TakeAll(gui).isEmpty());
}

// Clients that connect and say nothing, or half a word, are dropped after a short time;
// beyond the few served at once they are turned away at once. Afterwards the commands work.
void InstanceTest::stalledAndExcessClientsAreDropped() {
  Toolkit gui;
  bool anotherRunning = true;
  auto claim = ListenForLaterStarts(gui, anotherRunning);
  QVERIFY(claim);
  QList<int> clients;
  const int partial = Connect();
  QVERIFY(partial >= 0);
  QCOMPARE(::send(partial, "tog", 3, MSG_NOSIGNAL), ssize_t(3));
  clients << partial;
  for (int i = 0; i < 300; ++i) {
    const int fd = Connect();
    if (fd < 0) {  // the queue is full until the instance takes the waiting ones
      QCoreApplication::processEvents();
      continue;
    }
    clients << fd;
  }
  QVERIFY(clients.size() > kInstanceMaxClients);
  int turnedAway = 0;
  for (int fd : clients) {
    const QByteArray answer = AnswerUntilClosed(fd);
    QVERIFY2(!answer.isNull(), "a silent client was never dropped");
    if (answer == "error busy\n") ++turnedAway;
    else QCOMPARE(answer, QByteArray(""));
    ::close(fd);
  }
  QVERIFY(turnedAway >= clients.size() - kInstanceMaxClients);
  QVERIFY(TakeAll(gui).isEmpty());
  QVERIFY(QFileInfo::exists(InstanceSocketPath()));
  QCOMPARE(HandOver(InstanceCommand::Toggle), Handover::Delivered);
  QCOMPARE(HandOver(InstanceCommand::Quit), Handover::Delivered);
  const QList<Event> events = TakeAll(gui);
  QCOMPARE(events.size(), 2);
  QCOMPARE(events[1].id, TerminateRequestId);
}

// Today a failed accept() (no descriptor left) closed the socket and removed its file:
// every later --quit "succeeded" at nothing and every start exited 1.
void InstanceTest::socketOutlivesRunningOutOfDescriptors() {
  Toolkit gui;
  bool anotherRunning = true;
  auto claim = ListenForLaterStarts(gui, anotherRunning);
  QVERIFY(claim);
  QList<int> clients;
  for (int i = 0; i < 20; ++i) {
    const int fd = Connect();
    QVERIFY(fd >= 0);
    QCOMPARE(::send(fd, "start\n", 6, MSG_NOSIGNAL), ssize_t(6));
    clients << fd;
  }
  // Leave the process two free descriptors: the instance can take two clients at a time.
  rlimit limit;
  QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
  const rlimit saved = limit;
  const int open = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
  limit.rlim_cur = rlim_t(open + 2);
  QVERIFY(::setrlimit(RLIMIT_NOFILE, &limit) == 0);
  QList<QByteArray> answers;
  for (int fd : clients) answers << AnswerUntilClosed(fd);
  QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);
  for (int fd : clients) ::close(fd);
  for (const QByteArray& answer : answers) QCOMPARE(answer, QByteArray("ok\n"));
  QVERIFY(QFileInfo::exists(InstanceSocketPath()));
  QCOMPARE(HandOver(InstanceCommand::Toggle), Handover::Delivered);
}

// The instance is held up (a statement waits on a locked database) while a later start
// sends --toggle: the start reports it undelivered, and the instance never carries it out
// afterwards. Today the toggle arrived later, once per retry.
void InstanceTest::commandNotTakenIsNeverCarriedOut() {
  Toolkit gui;
  bool anotherRunning = true;
  auto claim = ListenForLaterStarts(gui, anotherRunning);
  QVERIFY(claim);
  QCOMPARE(HandOver(InstanceCommand::Toggle, /*serving=*/false, 300), Handover::NotAnswered);
  // The instance is free again: it reads the command, finds no one to answer and drops it.
  // By its own deadline every client it had is gone.
  QDeadlineTimer settled(2 * kInstanceClientTimeoutMs);
  QList<Event> events;
  while (!settled.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    events << TakeAll(gui);
  }
  QVERIFY(events.isEmpty());
  QCOMPARE(HandOver(InstanceCommand::Toggle), Handover::Delivered);
  QCOMPARE(TakeAll(gui).size(), 1);
}

void InstanceTest::lockIsKeptWhenTheSocketCannotBeMade_data() {
  QTest::addColumn<QString>("setup");
  QTest::addColumn<QString>("reason");
  QTest::newRow("runtime path too long for a socket") << "long" << "longer than the 107 bytes";
  QTest::newRow("a folder where the socket goes") << "folder" << "Address already in use";
}

void InstanceTest::lockIsKeptWhenTheSocketCannotBeMade() {
  QFETCH(QString, setup);
  QFETCH(QString, reason);
  if (setup == "long") {
    const QString runtime = scratch_->filePath(QString(110, 'r'));
    QVERIFY(QDir().mkdir(runtime));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  } else {
    QVERIFY(QDir().mkdir(InstanceSocketPath()));
  }
  Toolkit gui;
  bool anotherRunning = true;
  QString error;
  auto claim = ListenForLaterStarts(gui, anotherRunning, &error);
  QVERIFY2(claim, qPrintable(error));
  QVERIFY(!anotherRunning);
  QVERIFY(!claim->listener);
  QVERIFY2(error.contains(reason) && error.contains(InstanceSocketPath()), qPrintable(error));
  // Later starts do not become more instances, and know there is one they cannot reach.
  auto second = ListenForLaterStarts(gui, anotherRunning);
  QVERIFY(!second);
  QVERIFY(anotherRunning);
  QCOMPARE(HandToRunningInstance(InstanceCommand::Quit), Handover::NoInstance);
  QVERIFY(InstanceHoldsLock());
  claim.reset();
  QVERIFY(!InstanceHoldsLock());
}

void InstanceTest::lockOfAnotherMachine_data() {
  QTest::addColumn<QString>("host");
  QTest::addColumn<QByteArray>("machine");
  QTest::addColumn<bool>("answering");  // something listens on the socket
  QTest::addColumn<bool>("takenOver");
  const QString here = QSysInfo::machineHostName();
  const QByteArray thisMachine = QSysInfo::machineUniqueId();
  QTest::newRow("another host, no one answers") << "elsewhere" << QByteArray("0123456789abcdef") << false << true;
  QTest::newRow("another host, no machine id") << "elsewhere" << QByteArray() << false << true;
  QTest::newRow("same name, another machine") << here << QByteArray("0123456789abcdef") << false << true;
  QTest::newRow("another host, someone answers") << "elsewhere" << QByteArray("0123456789abcdef") << true << false;
  QTest::newRow("this machine, instance alive") << here << thisMachine << false << false;
}

void InstanceTest::lockOfAnotherMachine() {
  QFETCH(QString, host);
  QFETCH(QByteArray, machine);
  QFETCH(bool, answering);
  QFETCH(bool, takenOver);
  const QString lockPath = InstanceSocketPath() + ".lock";
  QLockFile live(lockPath);
  if (machine == QSysInfo::machineUniqueId()) {
    QVERIFY(live.tryLock(0));  // a live instance of this machine
  } else {
    // As QLockFile writes it; the process id is one that runs here (ours), which on
    // another machine means nothing.
    QFile lock(lockPath);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
               QCoreApplication::applicationName().toUtf8() + '\n' + host.toUtf8() + '\n' +
               machine + "\n0f0f0f0f-0000-0000-0000-000000000000\n");
  }
  int listening = -1;
  if (answering) {
    const sockaddr_un address = AddressOf(InstanceSocketPath());
    listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
    QVERIFY(::listen(listening, 4) == 0);
  }
  Toolkit gui;
  bool anotherRunning = false;
  QString error;
  auto claim = ListenForLaterStarts(gui, anotherRunning, &error);
  if (listening >= 0) ::close(listening);
  QCOMPARE(bool(claim), takenOver);
  QCOMPARE(anotherRunning, !takenOver);
  if (takenOver) {
    QVERIFY2(claim->listener, qPrintable(error));
    QCOMPARE(HandOver(InstanceCommand::Toggle), Handover::Delivered);
  }
}

// The save key names its draft by a number: nothing else after "draft" is taken, so no
// client can make the window open a file of its choosing.
void InstanceTest::draftWordNamesANumberOnly_data() {
  QTest::addColumn<QByteArray>("sent");
  QTest::addColumn<int>("number");  // 0: refused
  QTest::newRow("a number") << QByteArray("draft 4242\n") << 4242;
  QTest::newRow("the largest") << QByteArray("draft 2147483647\n") << 2147483647;
  QTest::newRow("too large") << QByteArray("draft 2147483648\n") << 0;
  QTest::newRow("zero") << QByteArray("draft 0\n") << 0;
  QTest::newRow("negative") << QByteArray("draft -5\n") << 0;
  QTest::newRow("leading zero") << QByteArray("draft 042\n") << 0;
  QTest::newRow("a path") << QByteArray("draft ../x\n") << 0;
  QTest::newRow("no number") << QByteArray("draft\n") << 0;
  QTest::newRow("two spaces") << QByteArray("draft  42\n") << 0;
}

void InstanceTest::draftWordNamesANumberOnly() {
  QFETCH(QByteArray, sent);
  QFETCH(int, number);
  Toolkit gui;
  bool anotherRunning = true;
  auto claim = ListenForLaterStarts(gui, anotherRunning);
  QVERIFY(claim);
  const int fd = Connect();
  QVERIFY(fd >= 0);
  SendWhileServing(fd, sent);
  const QByteArray got = AnswerUntilClosed(fd);
  ::close(fd);
  const QList<Event> events = TakeAll(gui);
  if (number == 0) {
    QCOMPARE(got, QByteArray("error unknown command\n"));
    QVERIFY(events.isEmpty());
    return;
  }
  QCOMPARE(got, QByteArray("ok\n"));
  QCOMPARE(events.size(), 1);
  QCOMPARE(events[0].kind, int(ProgramEvent));
  QCOMPARE(events[0].id, program_event::ShellDraft);
  QCOMPARE(events[0].subKind, number);
}

// The window takes a draft only as the command line writes it: a regular file of this
// user's, read through no link, of a size it can hold, in the form it knows; and only once.
void InstanceTest::draftIsTakenOnlyFromItsOwnFile_data() {
  QTest::addColumn<QString>("setup");
  QTest::addColumn<bool>("taken");
  QTest::addColumn<bool>("left");  // something is still at the draft's path afterwards
  QTest::newRow("as written") << "written" << true << false;
  QTest::newRow("a link to a file of ours") << "link" << false << true;
  QTest::newRow("a folder") << "folder" << false << true;
  QTest::newRow("a pipe nobody writes") << "fifo" << false << true;
  QTest::newRow("larger than a draft can be") << "large" << false << false;
  QTest::newRow("no kind line") << "plain" << false << false;
  QTest::newRow("not UTF-8") << "bytes" << false << false;
  QTest::newRow("another user's") << "other user" << false << false;
}

void InstanceTest::draftIsTakenOnlyFromItsOwnFile() {
  QFETCH(QString, setup);
  QFETCH(bool, taken);
  QFETCH(bool, left);
  QVERIFY(PrepareInstanceFolder().isEmpty());
  const int number = 77;
  const QString path = ShellDraftPath(number);
  const auto writeFile = [](const QString& at, const QByteArray& bytes) {
    QFile file(at);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
  };
  if (setup == "written") {
    QVERIFY(WriteShellDraft(number, {false, "echo 'a  b' \"$HOME\""}, nullptr));
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
    QCOMPARE(info.st_mode & 0777, 0600u);
  } else if (setup == "link") {
    QVERIFY(writeFile(scratch_->filePath("elsewhere"), "new\nrm -rf ~"));
    QVERIFY(QFile::link(scratch_->filePath("elsewhere"), path));
  } else if (setup == "folder") {
    QVERIFY(QDir().mkdir(path));
  } else if (setup == "fifo") {
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
  } else if (setup == "large") {
    QVERIFY(writeFile(path, "new\n" + QByteArray(kShellDraftLimit, 'x')));
  } else if (setup == "plain") {
    QVERIFY(writeFile(path, "echo hi"));
  } else if (setup == "bytes") {
    QVERIFY(writeFile(path, "new\necho \xff"));
  } else if (setup == "other user") {
    if (::geteuid() != 0) QSKIP("needs root to act as another user");
    QVERIFY(writeFile(path, "new\necho hi"));
    QVERIFY(::chown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser) == 0);
  }
  const std::optional<ShellDraft> draft = TakeShellDraft(number);
  QCOMPARE(bool(draft), taken);
  if (taken) {
    QCOMPARE(draft->existing, false);
    QCOMPARE(draft->command, QString("echo 'a  b' \"$HOME\""));
    QVERIFY(!TakeShellDraft(number));  // once
  }
  QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), left);
  if (setup == "link") QVERIFY(QFile::exists(scratch_->filePath("elsewhere")));
}

// `quorvil add --from-shell` in a desktop session hands the command to the window that
// runs: the editor's draft for a new one, the snippet for one kept already. With no window,
// nothing is left behind in the runtime folder.
void InstanceTest::saveKeyReachesTheRunningWindow_data() {
  QTest::addColumn<bool>("listening");
  QTest::addColumn<bool>("kept");
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("out");
  QTest::newRow("new") << true << false << 0 << QByteArray();
  QTest::newRow("kept already")
      << true << true << 0 << QByteArray("Already in the library as ID 1: opened in the Quorvil window.\n");
  QTest::newRow("no window: asked at a terminal, here none") << false << false << 1 << QByteArray();
}

void InstanceTest::saveKeyReachesTheRunningWindow() {
  QFETCH(bool, listening);
  QFETCH(bool, kept);
  QVERIFY(PrepareInstanceFolder().isEmpty());
  const QString command = "printf '%s\\n' \"$HOME\" \\\n  'a  b'";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", scratch_->path());
  env.remove("XDG_DATA_HOME");
  env.insert("DISPLAY", ":99");  // a desktop session; nothing here draws on it
  env.remove("WAYLAND_DISPLAY");
  if (kept) {
    QProcess add;
    add.setProcessEnvironment(env);
    add.start(QUORVIL_BINARY, {"add", command});
    QVERIFY(add.waitForFinished(30000));
    QCOMPARE(add.exitCode(), 0);
  }
  Toolkit gui;
  bool anotherRunning = true;
  std::unique_ptr<InstanceClaim> claim;
  if (listening) {
    claim = ListenForLaterStarts(gui, anotherRunning);
    QVERIFY(claim);
  }
  QProcess save;
  save.setProcessEnvironment(env);
  save.start(QUORVIL_BINARY, {"add", "--from-shell", "--", command});
  QVERIFY(save.waitForStarted());
  const qint64 pid = save.processId();
  // The window's loop runs here while the command line waits for its answer.
  QDeadlineTimer deadline(30000);
  while (save.state() != QProcess::NotRunning && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCOMPARE(save.exitStatus(), QProcess::NormalExit);
  QTEST(save.exitCode(), "status");
  QTEST(save.readAllStandardOutput(), "out");
  const QList<Event> events = TakeAll(gui);
  if (!listening) {
    QVERIFY(events.isEmpty());
    QVERIFY(!QFileInfo::exists(ShellDraftPath(pid)));
    return;
  }
  QCOMPARE(save.readAllStandardError(), QByteArray());
  QCOMPARE(events.size(), 1);
  QCOMPARE(events[0].id, program_event::ShellDraft);
  QCOMPARE(events[0].subKind, int(pid));
  const std::optional<ShellDraft> draft = TakeShellDraft(events[0].subKind);
  QVERIFY(draft);
  QCOMPARE(draft->existing, kept);
  QCOMPARE(draft->command, command);
}

QTEST_MAIN(InstanceTest)
#include "test_instance.moc"
