#pragma once
// Windows, controls, fonts and window shortcuts are addressed by these small integers.

namespace window {
constexpr int Carrier = 0;  // invisible; the tray item belongs to it
constexpr int Main = 1;
constexpr int Editor = 2;
constexpr int CaptureSheet = 3;
constexpr int FillSheet = 4;  // asks for a snippet's placeholder values
constexpr int SyncHistorySheet = 5;  // what the syncs settled, and taking a value back
}  // namespace window

namespace control {
// main window
constexpr int StatusLine = 6;
constexpr int SearchField = 12;
constexpr int GearButton = 13;
constexpr int CategorySelector = 14;
constexpr int PageScrollBar = 18;
constexpr int AddSnippetButton = 19;
constexpr int RowDeleteButton = 2000;      // + row
constexpr int RowEditButton = 3000;        // + row
constexpr int RowCommandLabel = 4000;      // + row
constexpr int RowDescriptionLabel = 5000;  // + row
constexpr int RowCopyButton = 6000;        // + row
// editor
constexpr int EditorTitle = 5;
constexpr int CommandEditor = 7;
constexpr int EditorCategorySelector = 8;
constexpr int NotesEditor = 9;
constexpr int DescriptionField = 10;
constexpr int PinToggle = 15;
constexpr int SaveButton = 16;
constexpr int CancelButton = 17;
constexpr int PlaceholderSwitch = 28;  // "Fill in placeholders", shown when there are any
// the settings of the placeholder chosen in the editor's name list
constexpr int PlaceholderNameSelector = 29;
constexpr int PlaceholderDescriptionField = 30;
constexpr int PlaceholderDefaultField = 31;
constexpr int PlaceholderChoicesField = 32;
constexpr int PlaceholderCommandField = 33;
constexpr int PlaceholderCommandApproval = 34;  // "Run it": approves the exact text shown
constexpr int PlaceholderRememberBox = 35;
constexpr int PlaceholderSecretBox = 36;
constexpr int PlaceholderLiteralBox = 37;
constexpr int ForgetValuesButton = 38;  // forgets the values remembered for this snippet
constexpr int PlaceholderNameLabel = 39;
// shortcut capture sheet
constexpr int CaptureField = 20;
constexpr int CaptureSaveButton = 21;
constexpr int CaptureCancelButton = 22;
constexpr int CaptureNote = 23;  // why a captured key was refused
// placeholder sheet
constexpr int FillPreview = 24;
constexpr int FillCopyButton = 25;
constexpr int FillCancelButton = 26;
constexpr int FillTemplateButton = 27;
// sync history sheet
constexpr int SyncHistoryStatus = 40;     // the folder, this device, how the last sync went
constexpr int SyncHistoryLines = 41;      // the numbered lines, newest first
constexpr int TakeBackField = 42;         // the number of the line to take back
constexpr int TakeBackButton = 43;
constexpr int SyncHistoryNote = 44;       // what the take-back did, or why it did nothing
constexpr int SyncHistoryCloseButton = 45;
constexpr int FillField = 7000;  // + the placeholder's position, up to FillFieldLast
constexpr int FillFieldLast = 7063;
}  // namespace control

namespace font {
constexpr int RowCommandFont = 1;
constexpr int StatusFont = 3;
constexpr int EditorTitleFont = 4;
}  // namespace font

// Menu events raised by the main window's keyboard shortcuts.
namespace window_shortcut {
constexpr int NextPageShortcut = 1000;
constexpr int PreviousPageShortcut = 1004;
constexpr int FirstPageShortcut = 1006;
constexpr int LastPageShortcut = 1008;
constexpr int DismissShortcut = 1010;
constexpr int AddSnippetShortcut = 1012;
// the editor's keys
constexpr int EditorCancelShortcut = 1014;
constexpr int EditorSaveShortcut = 1016;
// Ctrl+1 to Ctrl+5: copy the row of that number on the page shown
constexpr int CopyRowShortcut = 1020;  // + row
constexpr int FillAcceptShortcut = 1030;  // Return in the placeholder sheet
constexpr int FillCancelShortcut = 1032;  // Escape in the placeholder sheet
}  // namespace window_shortcut
