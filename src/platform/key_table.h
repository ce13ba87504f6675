#pragma once
// The one key vocabulary. Inside the program a key is a mac virtual key code, the code the
// shortcut rules are written in; each row ties one key name of a stored shortcut text to
// that code, to Qt's key and to the X keysym it types. Capture, key names, global grabs and
// key posting all read this table, so a key is named, captured and grabbed alike.
#include <QChar>
#include <QStringView>
#include <Qt>
#include <cstdint>
#include <span>

// Mac virtual key codes the program's logic uses by name.
namespace mac_key {
constexpr int V = 9;
constexpr int Return = 36;
constexpr int Tab = 48;
constexpr int Space = 49;
constexpr int Delete = 51;  // the backspace key: clears a captured shortcut
constexpr int Escape = 53;
constexpr int RightCommand = 54;
constexpr int LeftCommand = 55;
constexpr int KeypadEnter = 76;
}  // namespace mac_key

struct KeyRow {
  int macCode;
  const char16_t* name;      // its name in a stored shortcut text; null: none
  int qtKey;                 // Qt::Key; 0: none
  std::uint32_t keysym;      // X keysym; 0: none
  bool keypad = false;       // a key of the numeric keypad
  const char16_t* captured = nullptr;  // the key part a capture takes from the code alone
};

// Every row; the first row of a code is the key itself (its unshifted character on a US
// keyboard), further rows of the code name the other characters it types there.
std::span<const KeyRow> KeyRows();
const KeyRow* KeyRowNamed(QStringView name);
const KeyRow* KeyRowForCode(int macCode);
const KeyRow* KeyRowForQtKey(int qtKey, bool keypad);

// The four modifiers, in the order of a stored shortcut text (⌃⌥⇧⌘), each in every form
// the program meets it. On Linux, as Qt maps them: Command is Ctrl, Control is Super,
// Option is Alt.
struct ModifierRow {
  QChar symbol;                // in a stored shortcut text
  std::uint32_t carbonMask;    // hot-key registration
  std::uint64_t quartzFlag;    // posted key events
  Qt::KeyboardModifier qt;
  std::uint16_t x11Mask;       // core X modifier bit
  std::uint32_t keysym;        // the key pressed to hold it when posting
  const char* linuxName;       // what a user reads
  int linuxOrder;              // position in a shown name: Ctrl+Alt+Shift+Super+K
};
std::span<const ModifierRow> ModifierRows();

namespace carbon_modifier {
constexpr std::uint32_t Command = 256;
constexpr std::uint32_t Shift = 512;
constexpr std::uint32_t Option = 2048;
constexpr std::uint32_t Control = 4096;
}  // namespace carbon_modifier

namespace quartz_flag {
constexpr std::uint64_t Shift = 0x20000;
constexpr std::uint64_t Control = 0x40000;
constexpr std::uint64_t Option = 0x80000;
constexpr std::uint64_t Command = 0x100000;
constexpr std::uint64_t All = Shift | Control | Option | Command;
}  // namespace quartz_flag
