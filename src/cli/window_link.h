#pragma once
// Reaching the running window from the command line, over the socket later starts use.
#include "store/shell_draft.h"

// Whether this terminal runs in a desktop session, where the window can be seen. A terminal
// reached over ssh has none: a window opened on the machine's own screen would go unseen.
bool InDesktopSession();
// Hands the draft to the running window, which opens its editor on it. False, with nothing
// left behind, when no window took it.
bool HandDraftToWindow(const ShellDraft& draft);
