#pragma once
#include <QString>
#include <cstdint>

struct App;

// Copies a snippet's command, asking first for the values of any placeholders in it.
void CopySnippet(App& app, const QString& command);
// Copies `command` as it is, and pastes it into the terminal when the user asked for that.
void CopyText(App& app, const QString& command);
bool CopyToClipboard(App& app, const QString& text);
bool PasteIntoTerminal(App& app, const QString& applicationName);
// Presses and releases one key; false when the press could not be made.
bool PostKeyPress(App& app, std::uint16_t keyCode, std::uint64_t flags);

// Why a text must not be typed into a terminal, or the empty text when it may be. A line
// break would run the lines before it in a shell without bracketed paste (sh, dash, busybox),
// and any other control character but tab acts as a key or an escape sequence.
QString ReasonNotToType(const QString& text);
