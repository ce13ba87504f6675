#pragma once
#include <QString>

struct App;

// Tells the user once when the program can be reached neither through a tray icon nor
// through a global shortcut, and names the command that still works. Where the desktop's
// own settings can run that command on a key (GNOME), it offers to add that key there.
void WarnIfUnreachable(App& app);
// The command a key in the desktop's own settings runs to show and dismiss the window: the
// running `quorvil` by its absolute path, quoted as a shell reads it.
QString ToggleCommand(App& app);

// Follows the global shortcut after start-up: when the desktop stops honouring it, the user
// is told as above (once the wait for a tray is over), however often the desktop refuses.
void WatchReachability(App& app);
