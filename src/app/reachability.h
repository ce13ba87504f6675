#pragma once
struct App;

// Tells the user once when the program can be reached neither through a tray icon nor
// through a global shortcut, and names the command that still works.
void WarnIfUnreachable(App& app);
