#pragma once
// The tray item and popup menu 0, the gear menu, with its check marks and labels.
#include <QString>

struct App;
class Toolkit;

// Puts the icon in the tray; where no tray is there yet, looks for one for a while and, when
// none has come after a short wait, raises ShowWithoutTray.
void CreateStatusItem(App& app);
// No tray at start-up: shows the window, and the note on how to reach the program when
// nothing else does, unless the tray came or the window was opened meanwhile.
void ShowWindowWithoutTray(App& app);
void RemoveStatusItem(App& app);
// Whether the tray icon is still looked for (a panel that starts after the program).
bool AwaitingTray(App& app);
// Gives the tray item its right-click menu: Show Snippets, Add New Snippet, Quit.
void AttachTrayMenu(Toolkit& gui);
// Builds popup menu 0 if it does not exist, then sets its check marks from the preferences.
void BuildPopupMenu(App& app);
// The same with the terminal submenu decided by the caller (whether iTerm is installed).
void BuildPopupMenu(App& app, bool iTermInstalled);
void ShowPopupMenu(App& app);
// Items 4, 3, 8 and 5 follow whether the Result list is empty.
void UpdateMenuEnabledStates(App& app);
void ToggleAlwaysPaste(App& app);            // item 4
void ToggleOfferValuesFromOtherSnippets(App& app);
void ChooseTerminal(App& app, int choice);   // items 6 (0) and 7 (1)
// Best Matches First (18) or Most Used First (19): switched, remembered, the list redrawn.
void ToggleMatchOrder(App& app, int item);
void UpdateShortcutMenuItem(App& app);
// "⇧⌘K" -> "Ctrl+Shift+K".
QString ShortcutMenuLabel(const QString& shortcutText);
