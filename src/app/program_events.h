#pragma once
// The messages the program sends itself: ProgramEvent with these identifiers. They are not
// the user's input, so no loop drops them (menu_items.h numbers what the user chooses).
#include "platform/toolkit.h"

namespace program_event {
// A termination signal, the session's end, or `quorvil quit`.
constexpr int Terminate = TerminateRequestId;
// A later plain start of the program: the window is shown, or raised where it is shown.
constexpr int LaterStart = LaterStartRequestId;
// The shell's save key: the editor opens on the draft numbered in the event's subKind.
constexpr int ShellDraft = ShellDraftRequestId;
// Start-up found no tray to put the icon in: the window is shown instead.
constexpr int ShowWithoutTray = kFirstApplicationProgramEvent;
// A turn of sketching the list for the match rule while the window waits for input.
constexpr int PrepareMatchingTurn = kFirstApplicationProgramEvent + 1;
// The start-up check of the library has answered.
constexpr int LibraryChecked = kFirstApplicationProgramEvent + 2;
// Time to sync the library through the sync folder; subKind tells which scheduling it was,
// so only the latest one runs.
constexpr int SyncDue = kFirstApplicationProgramEvent + 3;
}  // namespace program_event
