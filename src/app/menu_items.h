#pragma once
// Items of popup menu 0, the gear menu; choosing one raises a MenuEvent with its number.

namespace menu_item {
constexpr int GearMenu = 0;  // the popup menu itself
constexpr int About = 2;
constexpr int ExportCsv = 3;
constexpr int AlwaysPaste = 4;
constexpr int DeleteAll = 5;
constexpr int AppleTerminal = 6;
constexpr int ITerm = 7;
constexpr int ExportDatabase = 8;
constexpr int SetGlobalShortcut = 9;
constexpr int Feedback = 10;
constexpr int Donation = 11;
constexpr int StartAtLogin = 12;
constexpr int Quit = 13;
// The tray item's own menu, opened by a right click on it.
constexpr int TrayMenu = 1;  // the popup menu itself
constexpr int ShowSnippets = 14;
constexpr int AddNewSnippet = 15;
constexpr int Import = 16;
constexpr int RestoreDatabase = 17;
// The gear menu's order switches.
constexpr int BestMatchesFirst = 18;
constexpr int MostUsedFirst = 19;
// Placeholders also offer what was typed for the same name in other snippets.
constexpr int OfferValuesFromOtherSnippets = 20;
// Sync through a folder the user already syncs.
constexpr int SyncFolder = 21;
constexpr int SyncHistory = 22;
}  // namespace menu_item
