#pragma once
struct App;

void ToggleStartAtLogin(App& app);
