#pragma once
#include <QString>

struct App;

// Flags of ShowMessageBox; the bits combine.
constexpr int kMessageYesNo = 1;
constexpr int kMessageYesNoCancel = 2;
constexpr int kMessageNoteIcon = 4;
constexpr int kMessageStopIcon = 8;
constexpr int kMessageCautionIcon = 16;
// With kMessageYesNo: No is the default button, so Return alone never confirms a deletion.
constexpr int kMessageDefaultNo = 32;

// Results.
constexpr int kMessageYes = 6;
constexpr int kMessageNo = 7;
constexpr int kMessageCancel = 2;
constexpr int kMessageOk = 0;

// A modal alert with `title` as its message and `text` as its informative text. Returns
// which button was pressed. The window that had the keyboard before gets it back.
int ShowMessageBox(App& app, const QString& title, const QString& text, int flags);

struct AnswerTitles {
  QString yes, no, cancel;
};
// Button titles in the first of the user's preferred languages.
AnswerTitles AnswerTitlesFor(const QString& preferredLanguage);
