/*
 * Turns SIGTERM, SIGINT, SIGHUP and the session manager's commit request into one callback run
 * from the Qt event loop. The handler sets a flag, calls the optional hook and writes a byte to a
 * socket pair; a QSocketNotifier on the other end reads it and runs the callback.
 * WatchTerminationSignals makes the pair before it installs the handlers, so the handler has
 * somewhere to write.
 */
#include "platform/termination.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "os/sockets.h"

namespace {

// The handler only writes one byte: the notifier on the other end runs the rest on the main
// thread, where anything may be done.
int terminationPipe[2] = {-1, -1};
void (*volatile atTerminationSignal)() = nullptr;
std::atomic<bool> terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");

void OnTerminationSignal(int) {
  const int savedErrno = errno;
  // Set before the hook and the write, so the flag is already true when either takes effect.
  terminationRequested.store(true);
  if (atTerminationSignal) atTerminationSignal();
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(terminationPipe[1], &byte, 1);
  // The interrupted code may be about to read errno, which write() can change.
  errno = savedErrno;
}

}  // namespace

void RunAtTerminationSignal(void (*atSignal)()) { atTerminationSignal = atSignal; }

bool TerminationRequested() { return terminationRequested.load(); }
void NoteTerminationRequested() { terminationRequested.store(true); }

QObject* WatchTerminationSignals(QObject* owner, std::function<void()> requested) {
  if (!MakeSocketPair(terminationPipe)) return nullptr;
  auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [requested] {
    char byte;
    [[maybe_unused]] auto got = ::read(terminationPipe[0], &byte, 1);
    requested();
  });
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(gui, &QGuiApplication::commitDataRequest, owner,
                     [requested](QSessionManager&) {
                       NoteTerminationRequested();
                       requested();
                     });
  }
  return notifier;
}
