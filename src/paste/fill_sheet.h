#pragma once
// The sheet that asks for a snippet's placeholder values before it is copied or pasted:
// one field per name, a preview of the final command, Return to go on, Escape to cancel.
#include <QString>

struct App;

// Opens the sheet when `command` has placeholders and the window is there to hold it;
// false when there is nothing to ask (the command is copied as it is).
bool AskPlaceholderValues(App& app, const QString& command);
// The command with the values the sheet holds now, each quoted for where it stands.
QString FilledCommand(const App& app);
void HandleFillFieldChanged(App& app);
// Return or the Copy button: the final command is copied (and pasted) as any snippet is.
void AcceptFill(App& app);
// The template as it is stored, placeholders and all, to the clipboard.
void CopyFillTemplate(App& app);
void CloseFillSheet(App& app);
