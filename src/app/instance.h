#pragma once
// One Quorvil per user: a later start hands its command to the running one over a local
// socket in the user's runtime folder, instead of adding a second tray icon and hot key.
#include <QString>
#include <memory>

#include "app/command_line.h"

class QLocalServer;
class QLockFile;
class Toolkit;

// Held for the life of the running instance.
struct InstanceClaim {
  std::unique_ptr<QLockFile> lock;
  std::unique_ptr<QLocalServer> server;
  ~InstanceClaim();
};

// The socket's path for this user.
QString InstanceSocketPath();

// Sends the command to a running instance. False when none answers.
bool HandToRunningInstance(LaunchCommand command);

// Claims this user's instance and listens for later starts; their commands arrive as the
// events the shortcut and the quit request raise. Null, with `anotherRunning` set, when
// another instance holds the claim (one started at the same moment); null alone when the
// socket cannot be made, and the program then runs on its own.
std::unique_ptr<InstanceClaim> ListenForLaterStarts(Toolkit& gui, bool& anotherRunning);
