#pragma once
struct App;

// Opens the "Set Global Shortcut" sheet and runs its own loop until Save or Cancel.
void RunCaptureSheet(App& app);
