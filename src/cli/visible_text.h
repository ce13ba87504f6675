#pragma once
// Snippets written to a terminal as text to read: a control character or a bidirectional
// mark a snippet holds is shown as an escape, never sent for the terminal to act on (an
// escape sequence can clear the screen, set the clipboard or hide a link; a right-to-left
// override can make a command read as another).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <string>

// The length of the UTF-8 sequence starting at `at` and the character it encodes in `c`; 0
// for a byte that starts no well-formed sequence.
int DecodeUtf8(QByteArrayView text, qsizetype at, char32_t* c);

// Whether the terminal would act on the character rather than draw it: C0 but tab and line
// feed, DEL, C1, and the marks that reorder text (U+061C, U+200E/F, U+202A-E, U+2066-9).
bool IsHiddenCharacter(char32_t c);
// The escape a hidden character is shown as: \r, \xHH below U+0080, \u00HH or \uHHHH above.
std::wstring VisibleForm(char32_t c);

// UTF-8 `text` with every hidden character, line feed and byte that is not UTF-8 written as
// an escape (\n, \r, \x1b, \u009b, \u202e, \xff); tab stays.
void AppendVisible(QByteArray& out, QByteArrayView text);

// Whether a command holds a control character other than tab and line feed, which a shell's
// line editor would take as a key or the terminal as an escape sequence.
bool HoldsControlCharacter(const QString& command);
