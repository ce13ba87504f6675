#include "shortcut/key_names.h"

namespace {

constexpr QChar kControlSymbol(0x2303);
constexpr QChar kOptionSymbol(0x2325);
constexpr QChar kShiftSymbol(0x21E7);
constexpr QChar kCommandSymbol(0x2318);
constexpr QChar kReturnSymbol(0x21A9);
constexpr QChar kEscapeSymbol(0x238B);

constexpr std::uint32_t kCarbonCommand = 256;
constexpr std::uint32_t kCarbonShift = 512;
constexpr std::uint32_t kCarbonOption = 2048;
constexpr std::uint32_t kCarbonControl = 4096;

struct Name {
  const char16_t* name;
  int code;
};

// Every name a stored shortcut text may end in, with the mac virtual key code of its key.
// Shifted characters of a US keyboard share the code of their key.
constexpr Name kKeyNames[] = {
    {u"A", 0},   {u"S", 1},   {u"D", 2},   {u"F", 3},   {u"H", 4},   {u"G", 5},
    {u"Z", 6},   {u"X", 7},   {u"C", 8},   {u"V", 9},   {u"B", 11},  {u"Q", 12},
    {u"W", 13},  {u"E", 14},  {u"R", 15},  {u"Y", 16},  {u"T", 17},  {u"O", 31},
    {u"U", 32},  {u"I", 34},  {u"P", 35},  {u"L", 37},  {u"J", 38},  {u"K", 40},
    {u"N", 45},  {u"M", 46},
    {u"1", 18},  {u"!", 18},  {u"2", 19},  {u"@", 19},  {u"3", 20},  {u"#", 20},
    {u"4", 21},  {u"$", 21},  {u"6", 22},  {u"^", 22},  {u"5", 23},  {u"%", 23},
    {u"9", 25},  {u"(", 25},  {u"7", 26},  {u"&", 26},  {u"8", 28},  {u"*", 28},
    {u"0", 29},  {u")", 29},
    {u"=", 24},  {u"+", 24},  {u"-", 27},  {u"_", 27},  {u"]", 30},  {u"}", 30},
    {u"[", 33},  {u"{", 33},  {u"'", 39},  {u"\"", 39}, {u";", 41},  {u":", 41},
    {u"\\", 42}, {u"|", 42},  {u",", 43},  {u"<", 43},  {u"/", 44},  {u"?", 44},
    {u".", 47},  {u">", 47},  {u"`", 50},  {u"~", 50},  {u"\u00A7", 10}, {u"\u00B1", 10},
    {u"Return", 36}, {u"Tab", 48}, {u"Space", 49}, {u"Del", 51}, {u"Esc", 53},
    {u"CAPS", 57},   {u"Clear", 71},
    {u"F1", 122},  {u"F2", 120},  {u"F3", 99},   {u"F4", 118},  {u"F5", 96},
    {u"F6", 97},   {u"F7", 98},   {u"F8", 100},  {u"F9", 101},  {u"F10", 109},
    {u"F11", 103}, {u"F12", 111}, {u"F13", 105}, {u"F14", 107}, {u"F15", 113},
    {u"F16", 106}, {u"F17", 64},  {u"F18", 79},  {u"F19", 80},  {u"F20", 90},
    {u"Home", 115}, {u"End", 119}, {u"PgUp", 116}, {u"PgDown", 121},
};

// Keys whose value is fixed by the key itself, whatever the modifiers type on it.
QString KeyPartForCode(int keyCode) {
  switch (keyCode) {
    // the main row's digits: Shift with the 1 key still gives 1
    case 18: return QStringLiteral("1");
    case 19: return QStringLiteral("2");
    case 20: return QStringLiteral("3");
    case 21: return QStringLiteral("4");
    case 23: return QStringLiteral("5");
    case 22: return QStringLiteral("6");
    case 26: return QStringLiteral("7");
    case 28: return QStringLiteral("8");
    case 25: return QStringLiteral("9");
    case 29: return QStringLiteral("0");
    case 48: return QStringLiteral("Tab");
    case 122: return QStringLiteral("F1");
    case 120: return QStringLiteral("F2");
    case 99: return QStringLiteral("F3");
    case 118: return QStringLiteral("F4");
    case 96: return QStringLiteral("F5");
    case 97: return QStringLiteral("F6");
    case 98: return QStringLiteral("F7");
    case 100: return QStringLiteral("F8");
    case 101: return QStringLiteral("F9");
    case 109: return QStringLiteral("F10");
    case 103: return QStringLiteral("F11");
    case 111: return QStringLiteral("F12");
    case 115: return QString(QChar(0x2196));  // Home ↖
    case 116: return QString(QChar(0x21DE));  // Page Up ⇞
    case 119: return QString(QChar(0x2198));  // End ↘
    case 121: return QString(QChar(0x21DF));  // Page Down ⇟
    case 123: return QString(QChar(0x2190));  // Left ←
    case 124: return QString(QChar(0x2192));  // Right →
    case 125: return QString(QChar(0x2193));  // Down ↓
    case 126: return QString(QChar(0x2191));  // Up ↑
    default: return {};
  }
}

// The key part for a typed character; empty for a control character without a symbol.
QString KeyPartForCharacter(char16_t c) {
  if (c >= u'a' && c <= u'z') return QString(QChar(c - u'a' + u'A'));
  switch (c) {
    case u'\t': return QStringLiteral("Tab");
    case u' ': return QStringLiteral("Space");
    case u'\r': return QString(kReturnSymbol);
    case 0x1B: return QString(kEscapeSymbol);
    default: break;
  }
  if (c >= 0x21 && c <= 0x7E) return QString(QChar(c));
  return {};
}

}  // namespace

KeyNameTable BuildKeyNameTable() {
  KeyNameTable table;
  for (const Name& entry : kKeyNames) table.insert(QString::fromUtf16(entry.name), entry.code);
  return table;
}

ParsedShortcut ParseShortcutText(const KeyNameTable& keyNames, const QString& text) {
  ParsedShortcut result;
  if (text.size() < 2) return result;
  std::uint32_t mask = 0;
  QString keyName;
  for (const QChar c : text) {
    if (c == kControlSymbol) mask += kCarbonControl;
    else if (c == kOptionSymbol) mask += kCarbonOption;
    else if (c == kShiftSymbol) mask += kCarbonShift;
    else if (c == kCommandSymbol) mask += kCarbonCommand;
    else if (c == kEscapeSymbol) keyName = QStringLiteral("Esc");
    else if (c == kReturnSymbol) keyName = QStringLiteral("Return");
    else keyName.append(c);
  }
  if (keyName.isEmpty()) return result;
  const auto found = keyNames.constFind(keyName);
  if (found == keyNames.constEnd()) return result;
  result.ok = true;
  result.keyCode = std::uint32_t(found.value());
  result.modifiers = mask;
  return result;
}

QString ShortcutTextForKeyPress(const KeyPress& press) {
  if (press.keyCode == 51) return {};  // the delete key clears the shortcut
  QString key = KeyPartForCode(press.keyCode);
  if (key.isEmpty()) {
    // Any other key: the first character it types; nothing past ASCII has a name.
    if (press.characters.isEmpty()) return {};
    const char16_t c = press.characters.at(0).unicode();
    if (c > 0x7E) return {};
    key = KeyPartForCharacter(c);
  }
  QString text;
  if (press.control) text += kControlSymbol;
  if (press.option) text += kOptionSymbol;
  if (press.shift) text += kShiftSymbol;
  if (press.command) text += kCommandSymbol;
  return text + key;
}
