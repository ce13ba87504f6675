#pragma once
#include <QString>

struct App;

void ShowWelcomeAlert(App& app);
void ShowAboutAlert(App& app);
// Hands the address to the user's browser; does not wait and reports nothing.
void OpenWebPage(App& app, const QString& address);
