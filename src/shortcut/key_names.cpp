#include "shortcut/key_names.h"

#include <QStringList>

#include "platform/key_table.h"

namespace {

constexpr QChar kReturnSymbol(0x21A9);
constexpr QChar kEscapeSymbol(0x238B);

const ModifierRow* ModifierFor(QChar symbol) {
  for (const ModifierRow& m : ModifierRows())
    if (m.symbol == symbol) return &m;
  return nullptr;
}

// Keys whose value is fixed by the key itself, whatever the modifiers type on it: the main
// row's digits (Shift with the 1 key still gives 1), Tab, F1 to F12 and the movement keys.
QString KeyPartForCode(int keyCode) {
  for (const KeyRow& row : KeyRows())
    if (row.macCode == keyCode && row.captured) return QString::fromUtf16(row.captured);
  return {};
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

// The modifier mask as the parser builds it: each symbol adds its bit, once per time written.
std::uint32_t ModifierMask(const QString& text) {
  std::uint32_t mask = 0;
  for (const QChar c : text)
    if (const ModifierRow* modifier = ModifierFor(c)) mask += modifier->carbonMask;
  return mask;
}

}  // namespace

KeyNameTable BuildKeyNameTable() {
  KeyNameTable table;
  for (const KeyRow& row : KeyRows())
    if (row.name) table.insert(QString::fromUtf16(row.name), row.macCode);
  return table;
}

ParsedShortcut ParseShortcutText(const KeyNameTable& keyNames, const QString& text) {
  ParsedShortcut result;
  if (text.size() < 2) return result;
  const std::uint32_t mask = ModifierMask(text);
  QString keyName;
  for (const QChar c : text) {
    if (ModifierFor(c)) continue;
    if (c == kEscapeSymbol) keyName = QStringLiteral("Esc");
    else if (c == kReturnSymbol) keyName = QStringLiteral("Return");
    else keyName.append(c);
  }
  if (keyName.isEmpty()) return result;
  const auto found = keyNames.constFind(keyName);
  if (found == keyNames.constEnd()) return result;
  result.ok = true;
  result.keyCode = std::uint32_t(found.value());
  result.modifiers = mask;
  result.keyName = keyName;
  return result;
}

QString ShortcutTextForKeyPress(const KeyPress& press) {
  if (press.keyCode == mac_key::Delete) return {};  // the delete key clears the shortcut
  QString key = KeyPartForCode(press.keyCode);
  if (key.isEmpty()) {
    // Any other key: the first character it types; nothing past ASCII has a name.
    if (press.characters.isEmpty()) return {};
    const char16_t c = press.characters.at(0).unicode();
    if (c > 0x7E) return {};
    key = KeyPartForCharacter(c);
  }
  const bool held[] = {press.control, press.option, press.shift, press.command};
  QString text;
  for (std::size_t i = 0; i < ModifierRows().size(); ++i)
    if (held[i]) text += ModifierRows()[i].symbol;
  return text + key;
}

namespace {

// The Linux names of the key symbols a shortcut text may end in.
QString LinuxKeyName(const QString& keyPart) {
  if (keyPart.size() != 1) return keyPart;  // "Tab", "Space", "F5", ...
  switch (keyPart.at(0).unicode()) {
    case 0x21A9: return QStringLiteral("Return");
    case 0x238B: return QStringLiteral("Esc");
    case 0x2196: return QStringLiteral("Home");
    case 0x2198: return QStringLiteral("End");
    case 0x21DE: return QStringLiteral("PgUp");
    case 0x21DF: return QStringLiteral("PgDown");
    case 0x2190: return QStringLiteral("Left");
    case 0x2192: return QStringLiteral("Right");
    case 0x2191: return QStringLiteral("Up");
    case 0x2193: return QStringLiteral("Down");
    default: return keyPart;
  }
}

}  // namespace

QString ShortcutDisplayName(const QString& text) {
  // Named from the mask the keys are grabbed with, so a doubled symbol reads as what it does.
  const std::uint32_t mask = ModifierMask(text);
  QStringList parts(int(ModifierRows().size()));
  QString key;
  for (const QChar c : text)
    if (!ModifierFor(c)) key.append(c);
  for (const ModifierRow& modifier : ModifierRows())
    if (mask & modifier.carbonMask) parts[modifier.linuxOrder] = QString::fromLatin1(modifier.linuxName);
  parts.removeAll(QString());
  if (!key.isEmpty()) parts << LinuxKeyName(key);
  return parts.join(QLatin1Char('+'));
}

QKeyCombination ShortcutKeyCombination(const QString& text) {
  Qt::KeyboardModifiers modifiers;
  const std::uint32_t mask = ModifierMask(text);
  for (const ModifierRow& modifier : ModifierRows())
    if (mask & modifier.carbonMask) modifiers |= modifier.qt;
  QString key;
  for (const QChar c : text) {
    if (ModifierFor(c)) continue;
    if (c == kEscapeSymbol) key += QStringLiteral("Esc");
    else if (c == kReturnSymbol) key += QStringLiteral("Return");
    else key.append(c);
  }
  // A key with a name in stored texts, else one a capture writes as its symbol (the arrows).
  const KeyRow* row = KeyRowNamed(key);
  for (const KeyRow& r : KeyRows()) {
    if (row) break;
    if (r.captured && key == QStringView(r.captured)) row = &r;
  }
  if (!row || row->qtKey == 0) return {};
  return QKeyCombination(modifiers, Qt::Key(row->qtKey));
}

bool IsGlobalShortcutAllowed(const QString& text) {
  // The mask the keys are grabbed with, not the symbols: a doubled symbol adds its bit twice.
  constexpr std::uint32_t kHeld =
      carbon_modifier::Command | carbon_modifier::Option | carbon_modifier::Control;
  if (ModifierMask(text) & kHeld) return true;
  QString key;
  for (const QChar c : text)
    if (!ModifierFor(c)) key.append(c);
  // F1 to F20: keys no program types with, so taking one alone is the user's clear wish.
  if (key.size() < 2 || key.at(0) != QLatin1Char('F')) return false;
  bool number = false;
  const int n = key.mid(1).toInt(&number);
  return number && n >= 1 && n <= 20;
}
