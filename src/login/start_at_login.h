#pragma once
struct App;

// Flips the login item: installs or removes it through the desktop's login-item service,
// then stores `Login` and sets the menu item's check mark. When the item cannot be changed
// both keep their value and the user is told.
void ToggleStartAtLogin(App& app);
