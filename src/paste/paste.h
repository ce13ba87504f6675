#pragma once
#include <QString>
#include <cstdint>

struct App;

void CopySnippet(App& app, const QString& command);
bool CopyToClipboard(App& app, const QString& text);
bool PasteIntoTerminal(App& app, const QString& applicationName);
void PostKeyPress(App& app, std::uint16_t keyCode, std::uint64_t flags);
