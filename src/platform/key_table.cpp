/*
 * Holds two constant tables, one of keys and one of modifiers, and finds rows of the key table by
 * name, by mac code or by Qt key. A lookup walks the rows from the top and returns the first that
 * fits, so where several rows share a code their order decides the answer. Null means that no row
 * fits. The key event translation in keymap.cpp is built on these lookups. The tables are fixed at
 * compile time, so no call has to come before another.
 */
#include "platform/key_table.h"

namespace {

// Keysyms are the X protocol's numbers: Latin-1 characters are their own code points, the
// others are named where they appear.
constexpr std::uint32_t kReturn = 0xff0d, kTab = 0xff09, kBackSpace = 0xff08,
                        kEscape = 0xff1b, kCapsLock = 0xffe5, kClear = 0xff0b,
                        kDelete = 0xffff, kInsert = 0xff63, kHome = 0xff50, kEnd = 0xff57,
                        kPageUp = 0xff55, kPageDown = 0xff56, kLeft = 0xff51, kUp = 0xff52,
                        kRight = 0xff53, kDown = 0xff54, kF1 = 0xffbe, kKeypad0 = 0xffb0,
                        kKeypadEnter = 0xff8d, kKeypadDecimal = 0xffae,
                        kKeypadMultiply = 0xffaa, kKeypadAdd = 0xffab,
                        kKeypadSubtract = 0xffad, kKeypadDivide = 0xffaf, kKeypadEqual = 0xffbd,
                        kLeftTab = 0xfe20, kShiftL = 0xffe1, kShiftR = 0xffe2,
                        kControlL = 0xffe3, kControlR = 0xffe4, kAltL = 0xffe9,
                        kAltR = 0xffea, kSuperL = 0xffeb, kSuperR = 0xffec;
// Counts from 1, because F1 itself is the base: F(12) is 0xffbe + 11 = 0xffc9. F(0) would give
// 0xffbd, which is the keypad's equals key.
constexpr std::uint32_t F(int n) { return kF1 + std::uint32_t(n - 1); }
// Takes a single digit, 0 to 9, and counts from 0: KP(7) is 0xffb0 + 7 = 0xffb7.
constexpr std::uint32_t KP(int digit) { return kKeypad0 + std::uint32_t(digit); }

// The order of rows that share a code matters. Code 18 must meet "1" before "!", because only the
// "1" row has a captured text, and keymap.cpp reads that text from the first row to tell whether a
// code is a digit key. Tab likewise comes before Backtab, so looking up its code gives the plain
// Tab keysym. Keypad rows have no name, so a stored shortcut text cannot select them. Keypad Enter
// also has a row under Key_Return, so that Return flagged as a keypad key gives code 76 and not
// 36.
constexpr KeyRow kRows[] = {
    // Letters: named in upper case, typing the lower-case letter.
    {0, u"A", Qt::Key_A, 'a'},   {1, u"S", Qt::Key_S, 's'},   {2, u"D", Qt::Key_D, 'd'},
    {3, u"F", Qt::Key_F, 'f'},   {4, u"H", Qt::Key_H, 'h'},   {5, u"G", Qt::Key_G, 'g'},
    {6, u"Z", Qt::Key_Z, 'z'},   {7, u"X", Qt::Key_X, 'x'},   {8, u"C", Qt::Key_C, 'c'},
    {9, u"V", Qt::Key_V, 'v'},   {11, u"B", Qt::Key_B, 'b'},  {12, u"Q", Qt::Key_Q, 'q'},
    {13, u"W", Qt::Key_W, 'w'},  {14, u"E", Qt::Key_E, 'e'},  {15, u"R", Qt::Key_R, 'r'},
    {16, u"Y", Qt::Key_Y, 'y'},  {17, u"T", Qt::Key_T, 't'},  {31, u"O", Qt::Key_O, 'o'},
    {32, u"U", Qt::Key_U, 'u'},  {34, u"I", Qt::Key_I, 'i'},  {35, u"P", Qt::Key_P, 'p'},
    {37, u"L", Qt::Key_L, 'l'},  {38, u"J", Qt::Key_J, 'j'},  {40, u"K", Qt::Key_K, 'k'},
    {45, u"N", Qt::Key_N, 'n'},  {46, u"M", Qt::Key_M, 'm'},
    // The main row's digits, each with the character Shift gives on it on a US keyboard; a
    // capture names the digit whatever the modifiers.
    {18, u"1", Qt::Key_1, '1', false, u"1"}, {18, u"!", Qt::Key_Exclam, '!'},
    {19, u"2", Qt::Key_2, '2', false, u"2"}, {19, u"@", Qt::Key_At, '@'},
    {20, u"3", Qt::Key_3, '3', false, u"3"}, {20, u"#", Qt::Key_NumberSign, '#'},
    {21, u"4", Qt::Key_4, '4', false, u"4"}, {21, u"$", Qt::Key_Dollar, '$'},
    {22, u"6", Qt::Key_6, '6', false, u"6"}, {22, u"^", Qt::Key_AsciiCircum, '^'},
    {23, u"5", Qt::Key_5, '5', false, u"5"}, {23, u"%", Qt::Key_Percent, '%'},
    {25, u"9", Qt::Key_9, '9', false, u"9"}, {25, u"(", Qt::Key_ParenLeft, '('},
    {26, u"7", Qt::Key_7, '7', false, u"7"}, {26, u"&", Qt::Key_Ampersand, '&'},
    {28, u"8", Qt::Key_8, '8', false, u"8"}, {28, u"*", Qt::Key_Asterisk, '*'},
    {29, u"0", Qt::Key_0, '0', false, u"0"}, {29, u")", Qt::Key_ParenRight, ')'},
    // Punctuation pairs of one key.
    {24, u"=", Qt::Key_Equal, '='},          {24, u"+", Qt::Key_Plus, '+'},
    {27, u"-", Qt::Key_Minus, '-'},          {27, u"_", Qt::Key_Underscore, '_'},
    {30, u"]", Qt::Key_BracketRight, ']'},   {30, u"}", Qt::Key_BraceRight, '}'},
    {33, u"[", Qt::Key_BracketLeft, '['},    {33, u"{", Qt::Key_BraceLeft, '{'},
    {39, u"'", Qt::Key_Apostrophe, '\''},    {39, u"\"", Qt::Key_QuoteDbl, '"'},
    {41, u";", Qt::Key_Semicolon, ';'},      {41, u":", Qt::Key_Colon, ':'},
    {42, u"\\", Qt::Key_Backslash, '\\'},    {42, u"|", Qt::Key_Bar, '|'},
    {43, u",", Qt::Key_Comma, ','},          {43, u"<", Qt::Key_Less, '<'},
    {44, u"/", Qt::Key_Slash, '/'},          {44, u"?", Qt::Key_Question, '?'},
    {47, u".", Qt::Key_Period, '.'},         {47, u">", Qt::Key_Greater, '>'},
    {50, u"`", Qt::Key_QuoteLeft, '`'},      {50, u"~", Qt::Key_AsciiTilde, '~'},
    {10, u"\u00A7", Qt::Key_section, 0xa7},  {10, u"\u00B1", Qt::Key_plusminus, 0xb1},
    // Named keys.
    {mac_key::Return, u"Return", Qt::Key_Return, kReturn},
    {mac_key::Tab, u"Tab", Qt::Key_Tab, kTab, false, u"Tab"},
    {mac_key::Tab, nullptr, Qt::Key_Backtab, kLeftTab},  // Shift+Tab
    {mac_key::Space, u"Space", Qt::Key_Space, ' '},
    {mac_key::Delete, u"Del", Qt::Key_Backspace, kBackSpace},
    {mac_key::Escape, u"Esc", Qt::Key_Escape, kEscape},
    {57, u"CAPS", Qt::Key_CapsLock, kCapsLock},
    {71, u"Clear", Qt::Key_Clear, kClear},
    {122, u"F1", Qt::Key_F1, F(1), false, u"F1"},     {120, u"F2", Qt::Key_F2, F(2), false, u"F2"},
    {99, u"F3", Qt::Key_F3, F(3), false, u"F3"},      {118, u"F4", Qt::Key_F4, F(4), false, u"F4"},
    {96, u"F5", Qt::Key_F5, F(5), false, u"F5"},      {97, u"F6", Qt::Key_F6, F(6), false, u"F6"},
    {98, u"F7", Qt::Key_F7, F(7), false, u"F7"},      {100, u"F8", Qt::Key_F8, F(8), false, u"F8"},
    {101, u"F9", Qt::Key_F9, F(9), false, u"F9"},     {109, u"F10", Qt::Key_F10, F(10), false, u"F10"},
    {103, u"F11", Qt::Key_F11, F(11), false, u"F11"}, {111, u"F12", Qt::Key_F12, F(12), false, u"F12"},
    {105, u"F13", Qt::Key_F13, F(13)}, {107, u"F14", Qt::Key_F14, F(14)},
    {113, u"F15", Qt::Key_F15, F(15)}, {106, u"F16", Qt::Key_F16, F(16)},
    {64, u"F17", Qt::Key_F17, F(17)},  {79, u"F18", Qt::Key_F18, F(18)},
    {80, u"F19", Qt::Key_F19, F(19)},  {90, u"F20", Qt::Key_F20, F(20)},
    {115, u"Home", Qt::Key_Home, kHome, false, u"\u2196"},
    {119, u"End", Qt::Key_End, kEnd, false, u"\u2198"},
    {116, u"PgUp", Qt::Key_PageUp, kPageUp, false, u"\u21DE"},
    {121, u"PgDown", Qt::Key_PageDown, kPageDown, false, u"\u21DF"},
    // Keys without a name: captured as a symbol, or only posted.
    {123, nullptr, Qt::Key_Left, kLeft, false, u"\u2190"},
    {124, nullptr, Qt::Key_Right, kRight, false, u"\u2192"},
    {125, nullptr, Qt::Key_Down, kDown, false, u"\u2193"},
    {126, nullptr, Qt::Key_Up, kUp, false, u"\u2191"},
    {117, nullptr, Qt::Key_Delete, kDelete},
    {114, nullptr, Qt::Key_Insert, kInsert},
    {mac_key::KeypadEnter, nullptr, Qt::Key_Enter, kKeypadEnter},
    // The numeric keypad.
    {82, nullptr, Qt::Key_0, KP(0), true}, {83, nullptr, Qt::Key_1, KP(1), true},
    {84, nullptr, Qt::Key_2, KP(2), true}, {85, nullptr, Qt::Key_3, KP(3), true},
    {86, nullptr, Qt::Key_4, KP(4), true}, {87, nullptr, Qt::Key_5, KP(5), true},
    {88, nullptr, Qt::Key_6, KP(6), true}, {89, nullptr, Qt::Key_7, KP(7), true},
    {91, nullptr, Qt::Key_8, KP(8), true}, {92, nullptr, Qt::Key_9, KP(9), true},
    {65, nullptr, Qt::Key_Period, kKeypadDecimal, true},
    {67, nullptr, Qt::Key_Asterisk, kKeypadMultiply, true},
    {69, nullptr, Qt::Key_Plus, kKeypadAdd, true},
    {75, nullptr, Qt::Key_Slash, kKeypadDivide, true},
    {78, nullptr, Qt::Key_Minus, kKeypadSubtract, true},
    {81, nullptr, Qt::Key_Equal, kKeypadEqual, true},
    {mac_key::KeypadEnter, nullptr, Qt::Key_Enter, kKeypadEnter, true},
    {mac_key::KeypadEnter, nullptr, Qt::Key_Return, kKeypadEnter, true},
    // The modifier keys themselves, for posting.
    {mac_key::LeftCommand, nullptr, 0, kControlL}, {mac_key::RightCommand, nullptr, 0, kControlR},
    {56, nullptr, 0, kShiftL}, {60, nullptr, 0, kShiftR}, {58, nullptr, 0, kAltL},
    {61, nullptr, 0, kAltR},   {59, nullptr, 0, kSuperL}, {62, nullptr, 0, kSuperR},
};

// The rows stand in the order of the stored text, while linuxOrder sorts them for display: a
// stored Control, Shift and Command have the positions 3, 2 and 0, and so read Ctrl+Shift+Super.
// The four positions must stay distinct. The Qt column has to agree with the flags KeyPressFromQt
// tests, and each keysym with the one kRows gives the left key of that modifier, or capturing and
// posting would disagree.
constexpr ModifierRow kModifiers[] = {
    {QChar(0x2303), carbon_modifier::Control, quartz_flag::Control, Qt::MetaModifier,
     /*Mod4*/ 0x40, kSuperL, "Super", 3},
    {QChar(0x2325), carbon_modifier::Option, quartz_flag::Option, Qt::AltModifier,
     /*Mod1*/ 0x08, kAltL, "Alt", 1},
    {QChar(0x21E7), carbon_modifier::Shift, quartz_flag::Shift, Qt::ShiftModifier,
     /*Shift*/ 0x01, kShiftL, "Shift", 2},
    {QChar(0x2318), carbon_modifier::Command, quartz_flag::Command, Qt::ControlModifier,
     /*Control*/ 0x04, kControlL, "Ctrl", 0},
};

}  // namespace

// The span refers to a static array, so it and the addresses of its rows stay valid for the whole
// run, and the caller frees nothing.
std::span<const KeyRow> KeyRows() { return kRows; }

std::span<const ModifierRow> ModifierRows() { return kModifiers; }

// The comparison is exact and respects case: "A" finds code 0, but "a" finds nothing.
// KeyPressFromQt uses the result for "0" to "9" without a null check, so those ten names must stay
// in the table.
const KeyRow* KeyRowNamed(QStringView name) {
  // Rows without a name are skipped first. A view made from a null pointer is empty, so without
  // that test an empty name would match the Backtab row.
  for (const KeyRow& row : kRows)
    if (row.name && name == QStringView(row.name)) return &row;
  return nullptr;
}

// Returns the key's own row when a code has several: 24 gives "=", not "+". Code 0 is the letter
// A, so zero cannot stand for "no key" here.
const KeyRow* KeyRowForCode(int macCode) {
  for (const KeyRow& row : kRows)
    if (row.macCode == macCode) return &row;
  // The -1 that MacKeyCodeFromQtKey gives for an unknown key ends up here too, as no row has a
  // negative code.
  return nullptr;
}

// Qt uses the same key value for a main-row digit and its keypad twin, so the flag tells them
// apart: Key_1 gives code 83 with keypad set and 18 without.
const KeyRow* KeyRowForQtKey(int qtKey, bool keypad) {
  // Keypad rows are tried first, but a miss is not final. Key_Home with the keypad flag has no
  // keypad row, so it falls through to the loop below and gives code 115.
  if (keypad) {
    for (const KeyRow& row : kRows)
      if (row.keypad && row.qtKey == qtKey) return &row;
  }
  // Keypad rows are left out here, so a caller that passes false cannot receive one, wherever
  // those rows stand in the table.
  for (const KeyRow& row : kRows)
    if (!row.keypad && row.qtKey == qtKey) return &row;
  return nullptr;
}
