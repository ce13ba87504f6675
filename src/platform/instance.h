#pragma once
// One Quorvil per user: a later start hands its command to the running one over a local
// socket in the user's runtime folder, instead of adding a second tray icon and hot key.
#include <QString>
#include <memory>

#include "store/identity.h"


class QLockFile;
class Toolkit;
class InstanceListener;

// What the socket puts up with from a client: it has this long to send its one line, the
// line is at most this long, and this many clients are served at once (the rest are turned
// away at once), so no client, however many, can take the socket or the memory away.
constexpr int kInstanceClientTimeoutMs = 1000;
constexpr int kInstanceLineLimit = 16;
constexpr int kInstanceMaxClients = 8;
// How long a later start waits for the running one to take its command.
constexpr int kInstanceAnswerTimeoutMs = 5000;

// InstanceFolder() and InstanceSocketPath() (store/identity.h) name the folder and socket.

// Creates the folder when it is missing, then checks it without following a
// link: a real folder, owned by this user, mode 0700. Another user who made it first could
// otherwise receive our commands or keep every start out. Empty when it passes, else why not.
QString PrepareInstanceFolder();

// What a later start asks of the running one.
enum class InstanceCommand { Start, Toggle, Quit };

enum class Handover {
  Delivered,    // the running instance took the command
  NoInstance,   // nothing listens on the socket
  NotAnswered,  // something listens but did not take the command; it will not act on it
  Busy,         // the running instance answered that it serves too many starts at once
};

// Sends the command to a running instance and waits for its acknowledgement. The instance
// carries a command out only once its answer has reached this side, and this side shuts its
// end before giving up, so a command is carried out once or reported as not delivered.
Handover HandToRunningInstance(InstanceCommand command,
                               int answerTimeoutMs = kInstanceAnswerTimeoutMs);

// Held for the life of the running instance.
struct InstanceClaim {
  std::unique_ptr<QLockFile> lock;
  // Null when the socket could not be made; the instance keeps the lock all the same, so
  // later starts do not become more instances.
  std::unique_ptr<InstanceListener> listener;
  ~InstanceClaim();
};

// Claims this user's instance and listens for later starts; their commands arrive as the
// events the shortcut and the quit request raise. Null, with `anotherRunning` set, when
// another instance holds the claim (one started at the same moment); null alone when the
// lock cannot be made at all. A claim without a listener when the socket cannot be made.
// `error` (optional) says what failed.
std::unique_ptr<InstanceClaim> ListenForLaterStarts(Toolkit& gui, bool& anotherRunning,
                                                    QString* error = nullptr);

// For --quit when nothing answers: whether an instance holds the lock all the same (one
// whose socket could not be made). `error` says why the lock could not be checked.
bool InstanceHoldsLock(QString* error = nullptr);
