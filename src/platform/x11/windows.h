#pragma once
// Other programs' windows on X11, through the EWMH properties a window manager keeps on the
// root window, or the window stack itself where no window manager runs.

// Brings the most recently active terminal window to the front and gives it the keyboard;
// false when there is no X connection or no terminal window.
bool RaiseTerminalWindow();
