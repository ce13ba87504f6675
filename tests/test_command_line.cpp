// Command-line options, and the hand-over of a later start's command to the running one.
#include <QLocalServer>
#include <QMessageBox>
#include <QtTest>

#include "app/program_events.h"
#include "app/command_line.h"
#include "platform/instance.h"
#include "platform/toolkit.h"

// Checks the option parser on plain argument lists, then plays both sides of the single-instance
// hand-over inside one process. One side listens through ListenForLaterStarts on a Toolkit, the
// other sends through HandToRunningInstance, and the outcome is read back with TakeEvent. The
// listener has to be up before the sender starts, and its returned server is kept in scope until
// the command has arrived. The metatype declarations let both command types serve as test data
// columns.
Q_DECLARE_METATYPE(LaunchCommand)
Q_DECLARE_METATYPE(InstanceCommand)

class CommandLineTest : public QObject {
  Q_OBJECT
 private slots:
  void parses_data();
  void parses();
  void laterStartHandsItsCommandOver_data();
  void laterStartHandsItsCommandOver();
  void staleSocketIsTakenOver();
  void quitClosesAnOpenAlert();
};

void CommandLineTest::parses_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<LaunchCommand>("command");
  QTest::newRow("nothing") << QStringList{} << LaunchCommand::Start;
  QTest::newRow("toggle") << QStringList{"--toggle"} << LaunchCommand::Toggle;
  QTest::newRow("quit") << QStringList{"--quit"} << LaunchCommand::Quit;
  QTest::newRow("help") << QStringList{"--help"} << LaunchCommand::Help;
  QTest::newRow("short help") << QStringList{"-h"} << LaunchCommand::Help;
  QTest::newRow("version") << QStringList{"--version"} << LaunchCommand::Version;
  // Help takes precedence over an action, while two different actions contradict each other and
  // give Invalid. Repeating one action is no conflict.
  QTest::newRow("help wins") << QStringList{"--toggle", "--help"} << LaunchCommand::Help;
  QTest::newRow("same twice") << QStringList{"--toggle", "--toggle"} << LaunchCommand::Toggle;
  QTest::newRow("two actions") << QStringList{"--toggle", "--quit"} << LaunchCommand::Invalid;
  QTest::newRow("unknown") << QStringList{"--frobnicate"} << LaunchCommand::Invalid;
  QTest::newRow("stray word") << QStringList{"toggle"} << LaunchCommand::Invalid;
}

void CommandLineTest::parses() {
  QFETCH(QStringList, arguments);
  QFETCH(LaunchCommand, command);
  const LaunchOptions options = ParseCommandLine(arguments);
  QCOMPARE(options.command, command);
  // An error text accompanies Invalid and no other result: "--frobnicate" must fill it, "--help"
  // must leave it empty.
  QCOMPARE(options.error.isEmpty(), command != LaunchCommand::Invalid);
}

void CommandLineTest::laterStartHandsItsCommandOver_data() {
  QTest::addColumn<InstanceCommand>("command");
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("id");
  QTest::newRow("toggle acts as the hot key") << InstanceCommand::Toggle << int(HotKeyEvent) << 0;
  QTest::newRow("quit is a termination request") << InstanceCommand::Quit << int(ProgramEvent)
                                                  << TerminateRequestId;
  QTest::newRow("plain start shows the window") << InstanceCommand::Start << int(ProgramEvent)
                                                << program_event::LaterStart;
}

void CommandLineTest::laterStartHandsItsCommandOver() {
  QFETCH(InstanceCommand, command);
  QFETCH(int, kind);
  QFETCH(int, id);
  Toolkit gui;
  // Starts as true so that the check below proves the call itself wrote false.
  bool anotherRunning = true;
  auto server = ListenForLaterStarts(gui, anotherRunning);
  QVERIFY(server);
  QVERIFY(!anotherRunning);
  // The later start runs in its own thread here, as it would in its own process.
  Handover handed = Handover::NoInstance;
  QThread* later = QThread::create([&] { handed = HandToRunningInstance(command); });
  later->start();
  // Polling here keeps this thread's events running, so the listener can answer the sender. A
  // blocking wait would stop them.
  QTRY_VERIFY(later->isFinished());
  delete later;
  QCOMPARE(handed, Handover::Delivered);
  Event event;
  const bool got = gui.TakeEvent(event);
  // A row with kind 0 would mean that no event is expected.
  QCOMPARE(got, kind != 0);
  if (got) {
    QCOMPARE(event.kind, kind);
    QCOMPARE(event.id, id);
  }
  // A second server for the same user sees the first one alive.
  auto second = ListenForLaterStarts(gui, anotherRunning);
  QVERIFY(!second);
  // The first call left this false, so true can only come from the second one.
  QVERIFY(anotherRunning);
}

// `--quit` while an alert is open (the welcome at a first start) must not wait for a click.
void CommandLineTest::quitClosesAnOpenAlert() {
  Toolkit gui;
  bool anotherRunning = true;
  auto server = ListenForLaterStarts(gui, anotherRunning);
  QVERIFY(server);
  QThread* later = QThread::create([] { HandToRunningInstance(InstanceCommand::Quit); });
  // The zero timer fires once an event loop runs, which is inside exec(), so the quit arrives
  // while the alert is up.
  QTimer::singleShot(0, [later] { later->start(); });
  QMessageBox box;
  box.setText("Welcome");
  // Without the dismissal the alert would stay up: end it after 10 s instead of hanging.
  constexpr int kTimedOut = 77;
  QTimer::singleShot(10000, &box, [&box] { box.done(kTimedOut); });
  QVERIFY(box.exec() != kTimedOut);
  // Destroying a QThread that still runs aborts the program, so its end is awaited first.
  QVERIFY(later->wait(10000));
  delete later;
  Event event;
  // Closing the alert must not use up the request: it still has to be in the queue afterwards.
  QVERIFY(gui.TakeEvent(event));
  QCOMPARE(event.kind, int(ProgramEvent));
  QCOMPARE(event.id, TerminateRequestId);
}

void CommandLineTest::staleSocketIsTakenOver() {
  Toolkit gui;
  {
    QLocalServer crashed;  // leaves its socket file behind, as a crash would
    crashed.setSocketOptions(QLocalServer::UserAccessOption);
    QVERIFY(crashed.listen(InstanceSocketPath()));
    crashed.close();
  }
  // Nobody answers at the path now, so the sender must learn that no instance runs.
  QCOMPARE(HandToRunningInstance(InstanceCommand::Toggle), Handover::NoInstance);
  bool anotherRunning = true;
  auto server = ListenForLaterStarts(gui, anotherRunning);
  QVERIFY(server);
  QVERIFY(!anotherRunning);
}

QTEST_MAIN(CommandLineTest)
#include "test_command_line.moc"
