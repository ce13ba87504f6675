#pragma once
#include "app/app.h"

// Creates window 1 with its fixed controls, shortcuts and gear menu, placed for its origin.
// The window is left hidden; ShowMainWindow shows it once it is placed and filled.
void BuildMainWindow(App& app, WindowOrigin origin);
