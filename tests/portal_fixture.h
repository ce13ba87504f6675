#pragma once
// A private session bus (dbus-daemon) and the fake desktop portal on it, for tests of the
// portal clients. Both end with the fixture. The bus has a configuration of its own with no
// service folders: a portal installed on the machine is never started on demand to take the
// fake's name, nor left running after the test.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>
#include <sys/prctl.h>

// Exit status CTest reads as "skipped": the tools for a private bus are missing.
constexpr int kSkipped = 77;

inline QString FakePortalScript() { return QStringLiteral(QUORVIL_TEST_SOURCE_DIR "/fakes/fake_portal.py"); }
inline QString PrivateBusConfig() {
  return QStringLiteral(QUORVIL_TEST_SOURCE_DIR "/fixtures/private_session_bus.conf");
}
inline QString SystemPython() { return QStringLiteral("/usr/bin/python3"); }

// dbus-daemon and Python's dbus and GLib bindings (Debian: dbus, python3-dbus, python3-gi).
inline bool PrivateBusToolsPresent() {
  if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) return false;
  if (!QFile::exists(SystemPython())) return false;
  return QProcess::execute(SystemPython(), {QStringLiteral("-c"), QStringLiteral("import dbus, gi")}) == 0;
}

// A process started for a test ends with the test, even when the test itself is killed or
// aborts before its destructors run (a timeout, a crash, no display for QApplication).
inline void EndWithTest(QProcess& process) {
  process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

struct PrivateBus {
  QProcess daemon;
  QString address;
  bool Start() {
    EndWithTest(daemon);
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + PrivateBusConfig(), QStringLiteral("--nofork"),
                  QStringLiteral("--nopidfile"),
                  QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(5000)) return false;
    while (!daemon.canReadLine())
      if (!daemon.waitForReadyRead(5000)) return false;
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    return !address.isEmpty();
  }
  ~PrivateBus() {
    daemon.terminate();
    if (!daemon.waitForFinished(3000)) daemon.kill();
    daemon.waitForFinished(3000);
  }
};

// Waits until nobody owns `name` on the bus at `address`: a process that ended has left its
// names only once the bus has seen its connection close.
inline bool WaitNameFree(const QString& address, const QString& name, int timeoutMs = 10000) {
  static int connections = 0;
  const QString connectionName = QStringLiteral("name-watch-%1").arg(++connections);
  bool free = false;
  {
    QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
    QElapsedTimer clock;
    clock.start();
    while (bus.isConnected() && clock.elapsed() < timeoutMs) {
      const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(name);
      if (owned.isValid() && !owned.value()) {
        free = true;
        break;
      }
      QTest::qWait(20);
    }
  }
  QDBusConnection::disconnectFromBus(connectionName);
  return free;
}

struct FakePortal {
  QProcess process;
  QDBusConnection control{QString()};
  bool Start(const QString& address, const QStringList& options) {
    // A portal started again ("gone, then back") takes the name only after the old one left
    // it; the fake would otherwise find it taken and end.
    if (!WaitNameFree(address, QStringLiteral("org.freedesktop.portal.Desktop"))) return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    EndWithTest(process);
    process.start(SystemPython(), QStringList{FakePortalScript()} + options);
    if (!process.waitForStarted(5000)) return false;
    while (!process.canReadLine())
      if (!process.waitForReadyRead(10000)) return false;  // "ready": the name is owned
    static int connections = 0;
    control = QDBusConnection::connectToBus(address, QStringLiteral("portal-control-%1").arg(++connections));
    return control.isConnected();
  }
  void Stop() {
    process.terminate();
    if (!process.waitForFinished(3000)) process.kill();
    process.waitForFinished(3000);
  }
  ~FakePortal() { Stop(); }

  QDBusMessage Call(const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("test.portal.Control"), method);
    call.setArguments(arguments);
    return control.call(call, QDBus::Block, 5000);
  }
  QStringList Calls() {
    const QDBusMessage reply = Call(QStringLiteral("Calls"));
    return reply.arguments().isEmpty() ? QStringList() : reply.arguments().first().toStringList();
  }
  void Press(const QString& id, uint repeats = 0) { Call(QStringLiteral("Press"), {id, repeats}); }
  void Release(const QString& id) { Call(QStringLiteral("Release"), {id}); }
  void CloseSessions() { Call(QStringLiteral("CloseSessions")); }
  void SetRefuse(bool refuse) { Call(QStringLiteral("SetRefuse"), {refuse}); }
  uint OpenSessions() {
    const QDBusMessage reply = Call(QStringLiteral("OpenSessions"));
    return reply.arguments().isEmpty() ? 0 : reply.arguments().first().toUInt();
  }
};

// main() for a test that needs a private bus: skipped (exit 77) when the tools are missing.
#define QUORVIL_PRIVATE_BUS_TEST_MAIN(TestClass)                                   \
  int main(int argc, char** argv) {                                               \
    QCoreApplication application(argc, argv);                                     \
    if (!PrivateBusToolsPresent()) {                                              \
      std::fprintf(stderr, "dbus-daemon or python3-dbus/python3-gi missing: skipped\n"); \
      return kSkipped;                                                            \
    }                                                                             \
    TestClass test;                                                               \
    return QTest::qExec(&test, argc, argv);                                       \
  }
