#pragma once
// SIGTERM, SIGINT and SIGHUP, and the end of the desktop session, turned into calls on the
// main thread, so a request to end the program runs through the event loop like a menu item.
#include <functional>

class QObject;

// Calls `requested` on the main thread for each termination signal and when the session
// manager asks the program to save its data before the session ends. The watch ends with
// `owner`, the object returned; null when no watch could be set up.
QObject* WatchTerminationSignals(QObject* owner, std::function<void()> requested);

// `atSignal` runs in the signal handler itself, before the loop can see the request: for
// what must stop at once even while the loop is held up (a statement waiting on a lock). It
// must be safe in a signal handler.
void RunAtTerminationSignal(void (*atSignal)());

// Whether the program has been asked to end (a termination signal, the session's end, a
// later start's --quit). From then on no new alert opens: one opened after the request
// would hold the quit until someone answers it. Safe to set in a signal handler.
bool TerminationRequested();
void NoteTerminationRequested();
