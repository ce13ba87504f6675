#include "platform/keymap.h"

#include <QKeyEvent>

#include "platform/key_table.h"

namespace {

// The character a key types with every modifier but Shift ignored. Qt's own text() is
// changed by Ctrl and Alt, so it is rebuilt from the key, which already carries Shift.
QString CharactersOf(const QKeyEvent& event) {
  const int key = event.key();
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return QString(QChar(key - Qt::Key_A + 'a'));
  if (key >= 0x20 && key <= 0x7e) return QString(QChar(key));
  switch (key) {
    case Qt::Key_Return: return QStringLiteral("\r");
    case Qt::Key_Enter: return QString(QChar(0x03));
    case Qt::Key_Escape: return QString(QChar(0x1b));
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QStringLiteral("\t");
    case Qt::Key_Backspace: return QString(QChar(0x08));
    case Qt::Key_Delete: return QString(QChar(0x7f));
    default: break;
  }
  const QString typed = event.text();
  if (!typed.isEmpty() && typed.at(0).unicode() >= 0x80) return typed.left(1);
  return {};
}

}  // namespace

int MacKeyCodeFromQtKey(int qtKey, bool keypad) {
  const KeyRow* row = KeyRowForQtKey(qtKey, keypad);
  return row ? row->macCode : -1;
}

namespace {

// The digit a keysym types on the main row, 0 for any other.
char16_t DigitOf(std::uint32_t keysym) { return keysym >= '0' && keysym <= '9' ? char16_t(keysym) : 0; }

bool IsDigitKeyCode(int macCode) {
  const KeyRow* row = KeyRowForCode(macCode);
  return row && row->captured && DigitOf(row->captured[0]) != 0;
}

}  // namespace

KeyPress KeyPressFromQt(const QKeyEvent& event, KeyLevels levels) {
  const Qt::KeyboardModifiers mods = event.modifiers();
  const bool keypad = mods.testFlag(Qt::KeypadModifier);
  KeyPress press;
  press.keyCode = MacKeyCodeFromQtKey(event.key(), keypad);
  if (!keypad && (levels.plain || levels.shifted)) {
    const char16_t digit = DigitOf(levels.plain) ? DigitOf(levels.plain) : DigitOf(levels.shifted);
    if (digit) {
      const char16_t name[] = {digit, 0};
      press.keyCode = KeyRowNamed(name)->macCode;
    } else if (IsDigitKeyCode(press.keyCode)) {
      press.keyCode = -1;  // named by the character it types
    }
  }
  press.command = mods.testFlag(Qt::ControlModifier);
  press.control = mods.testFlag(Qt::MetaModifier);
  press.option = mods.testFlag(Qt::AltModifier);
  press.shift = mods.testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab;
  press.characters = CharactersOf(event);
  return press;
}
