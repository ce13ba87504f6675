#pragma once
// Start-up, the event loop and its dispatch, the whole-window operations and quitting.
#include "app/app.h"

// Runs the start-up in order; false when the process must end instead of running the loop.
// `showWindow`: started by `--toggle`, the window is shown first thing in the loop.
bool RunStartup(App& app, bool showWindow = false);
// Takes events one by one and dispatches them until the quit sequence has run.
void RunEventLoop(App& app);
// The whole program: start-up, then the loop. Always returns exit status 0.
int Main(App& app);

void Dispatch(App& app, const Event& event);

void ShowMainWindow(App& app, WindowOrigin origin);
void DismissMainWindow(App& app);
void CloseMainWindow(App& app);
// Index of the screen holding the pointer (the highest on shared edges), 0 when none
// does, -1 when there are no screens.
int ScreenUnderPointer(App& app);
int ScreenIndexUnder(const std::vector<Rect>& screens, QPoint pointer);
void QuitApplication(App& app);
