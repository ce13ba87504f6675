// Key names, shortcut texts and the key-press rule, down to real key events in a capture field.
#include <QKeyEvent>
#include <QLineEdit>
#include <QtTest>

#include "fakes/test_app.h"
#include "platform/keymap.h"
#include "shortcut/key_names.h"

// Checks shortcut handling in both directions: texts are parsed through the key name table into a
// key code and a sum of modifier bits, and key presses are turned back into text. The text
// function is first given hand-made presses, then runs inside a real capture field fed with Qt key
// events, and last gets presses built from a Qt event and a layout's two keysyms. Qt Test runs a
// slot once for each row of the slot named like it with "_data". The slots share no state. The
// metatype declaration lets a KeyPress be a column of test data.
Q_DECLARE_METATYPE(KeyPress)

class KeyNamesTest : public QObject {
  Q_OBJECT
 private slots:
  void tableHoldsEveryNameOnce();
  void tableCodes_data();
  void tableCodes();
  void parse_data();
  void parse();
  void keyPressToText_data();
  void keyPressToText();
  void captureFieldTurnsKeysIntoText_data();
  void captureFieldTurnsKeysIntoText();
  void layoutDecidesTheKey_data();
  void layoutDecidesTheKey();
  void globalShortcutNeedsAModifier_data();
  void globalShortcutNeedsAModifier();
};

void KeyNamesTest::tableHoldsEveryNameOnce() {
  const KeyNameTable table = BuildKeyNameTable();
  // The exact count catches a name added to or lost from the table, which the sample rows of
  // tableCodes would not notice.
  QCOMPARE(table.size(), 101);
  // Lower-case letters, arrow names and the arrow symbols must stay out of the table, and function
  // keys end before F21. The empty name must be missing too, so that a text with no key left in it
  // finds no code.
  for (const char* absent : {"k", "a", "Left", "Up", "\u2190", "\u2196", "\u21DE", "F21", ""})
    QVERIFY2(!table.contains(QString::fromUtf8(absent)), absent);
}

// Codes belong to key positions, so they follow no alphabetical or numeric order: 6 is 22 while 5
// is 23, and F16 is 106 while F17 is 64. Both signs of one key share its code. The rows pick the
// places where a table filled by counting upwards would go wrong.
void KeyNamesTest::tableCodes_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("code");
  QTest::newRow("A") << "A" << 0;
  QTest::newRow("B skips 10") << "B" << 11;
  QTest::newRow("O") << "O" << 31;
  QTest::newRow("K") << "K" << 40;
  QTest::newRow("M") << "M" << 46;
  QTest::newRow("1 and !") << "!" << 18;
  QTest::newRow("6 before 5") << "6" << 22;
  QTest::newRow("5") << "%" << 23;
  QTest::newRow("9") << "(" << 25;
  QTest::newRow("right parenthesis on the 0 key") << ")" << 29;
  QTest::newRow("plus on the equals key") << "+" << 24;
  QTest::newRow("low line") << "_" << 27;
  QTest::newRow("right curly bracket") << "}" << 30;
  QTest::newRow("left square bracket") << "[" << 33;
  QTest::newRow("quotation mark") << "\"" << 39;
  QTest::newRow("colon") << ":" << 41;
  QTest::newRow("vertical line") << "|" << 42;
  QTest::newRow("less-than") << "<" << 43;
  QTest::newRow("question mark") << "?" << 44;
  QTest::newRow("greater-than") << ">" << 47;
  QTest::newRow("tilde") << "~" << 50;
  // Both signs of this key have code 10, the number that the letters skip between A and B.
  QTest::newRow("section sign") << QString(QChar(0xA7)) << 10;
  QTest::newRow("plus-minus sign") << QString(QChar(0xB1)) << 10;
  QTest::newRow("Return") << "Return" << 36;
  QTest::newRow("Tab") << "Tab" << 48;
  QTest::newRow("Space") << "Space" << 49;
  QTest::newRow("Del") << "Del" << 51;
  QTest::newRow("Esc") << "Esc" << 53;
  QTest::newRow("CAPS") << "CAPS" << 57;
  QTest::newRow("Clear") << "Clear" << 71;
  QTest::newRow("F1") << "F1" << 122;
  QTest::newRow("F3") << "F3" << 99;
  QTest::newRow("F10") << "F10" << 109;
  QTest::newRow("F12") << "F12" << 111;
  QTest::newRow("F16") << "F16" << 106;
  QTest::newRow("F17") << "F17" << 64;
  QTest::newRow("F20") << "F20" << 90;
  QTest::newRow("Home") << "Home" << 115;
  QTest::newRow("End") << "End" << 119;
  QTest::newRow("PgUp") << "PgUp" << 116;
  QTest::newRow("PgDown") << "PgDown" << 121;
}

void KeyNamesTest::tableCodes() {
  QFETCH(QString, name);
  QFETCH(int, code);
  const KeyNameTable table = BuildKeyNameTable();
  // Presence is checked before the value because a lookup of a missing name gives 0, and 0 is the
  // real code of A.
  QVERIFY(table.contains(name));
  QCOMPARE(table.value(name), code);
}

// The modifiers column is a sum: ⌘ adds 256, ⇧ 512, ⌥ 2048 and ⌃ 4096, so all four give 6912. The
// symbols ↩ and ⎋ must reach the same codes, 36 and 53, that the table lists under Return and Esc.
void KeyNamesTest::parse_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<uint>("keyCode");
  QTest::addColumn<uint>("modifiers");
  QTest::newRow("command K") << u"⌘K"_qs << true << 40u << 256u;
  QTest::newRow("all four modifiers and F5") << u"⌃⌥⇧⌘F5"_qs << true << 96u << 6912u;
  QTest::newRow("shift return") << u"⇧↩"_qs << true << 36u << 512u;
  QTest::newRow("F1 alone") << u"F1"_qs << true << 122u << 0u;
  QTest::newRow("F13 alone") << u"F13"_qs << true << 105u << 0u;
  QTest::newRow("right parenthesis") << u"⌘)"_qs << true << 29u << 256u;
  // Symbols are added, not combined as flags: 256 twice is 512, the same value as a single ⇧.
  QTest::newRow("modifier twice adds twice") << u"⌘⌘K"_qs << true << 40u << 512u;
  QTest::newRow("command escape") << u"⌘⎋"_qs << true << 53u << 256u;
  // ⎋ throws away the X before it and still gives code 53, though ⎋ as the whole text is refused
  // further down.
  QTest::newRow("escape replaces what was gathered") << u"X⎋"_qs << true << 53u << 0u;
  QTest::newRow("shift space") << u"⇧Space"_qs << true << 49u << 512u;
  QTest::newRow("control tab") << u"⌃Tab"_qs << true << 48u << 4096u;
  QTest::newRow("section sign") << u"⌥§"_qs << true << 10u << 2048u;
  // The parser knows this key by its table name only. A press of the same key is written ⇟, as
  // keyPressToText expects.
  QTest::newRow("names the capture never makes") << u"⌘PgDown"_qs << true << 121u << 256u;
  QTest::newRow("lower-case letter") << u"⌘k"_qs << false << 0u << 0u;
  QTest::newRow("down arrow") << u"⌘↓"_qs << false << 0u << 0u;
  QTest::newRow("left arrow") << u"⌘←"_qs << false << 0u << 0u;
  QTest::newRow("home symbol") << u"⌘↖"_qs << false << 0u << 0u;
  QTest::newRow("page up symbol") << u"⌘⇞"_qs << false << 0u << 0u;
  QTest::newRow("command alone") << u"⌘"_qs << false << 0u << 0u;
  QTest::newRow("escape alone") << u"⎋"_qs << false << 0u << 0u;
  QTest::newRow("return alone") << u"↩"_qs << false << 0u << 0u;
  QTest::newRow("empty") << QString() << false << 0u << 0u;
  QTest::newRow("modifiers only") << u"⌥⌘"_qs << false << 0u << 0u;
  QTest::newRow("unknown name") << u"⌘F21"_qs << false << 0u << 0u;
}

void KeyNamesTest::parse() {
  QFETCH(QString, text);
  QFETCH(bool, ok);
  QFETCH(uint, keyCode);
  QFETCH(uint, modifiers);
  const ParsedShortcut parsed = ParseShortcutText(BuildKeyNameTable(), text);
  QCOMPARE(parsed.ok, ok);
  // A refused text is checked for the refusal alone; the zeros in its row are fillers and are not
  // compared.
  if (!ok) return;
  QCOMPARE(parsed.keyCode, keyCode);
  QCOMPARE(parsed.modifiers, modifiers);
}

namespace {
// Builds a press from letters: c is control, o option, s shift and m command. Their order has no
// effect, so a row can give them jumbled to show that the text has an order of its own.
KeyPress Press(int code, const QString& mods, const QString& characters) {
  KeyPress press;
  press.keyCode = code;
  press.control = mods.contains('c');
  press.option = mods.contains('o');
  press.shift = mods.contains('s');
  press.command = mods.contains('m');
  press.characters = characters;
  return press;
}
}  // namespace

// Three sources compete for the key's part of the text. Number row and named keys go by key code,
// so code 18 gives 1 even when the character is "!". Punctuation and the keypad go by the
// character typed. A press that yields no usable key gives an empty text, modifiers included.
void KeyNamesTest::keyPressToText_data() {
  QTest::addColumn<KeyPress>("press");
  QTest::addColumn<QString>("text");
  QTest::newRow("command K") << Press(40, "m", "k") << u"⌘K"_qs;
  QTest::newRow("upper-case character counts as its letter") << Press(40, "sm", "K") << u"⇧⌘K"_qs;
  // Given as command, option, shift, the modifiers must still come out as ⌥⇧⌘.
  QTest::newRow("modifier order") << Press(96, "mos", "") << u"⌥⇧⌘F5"_qs;
  QTest::newRow("all four") << Press(96, "cosm", "") << u"⌃⌥⇧⌘F5"_qs;
  QTest::newRow("shift 1 stays 1") << Press(18, "s", "!") << u"⇧1"_qs;
  QTest::newRow("shift 0 stays 0") << Press(29, "sm", ")") << u"⇧⌘0"_qs;
  QTest::newRow("tab") << Press(48, "", "\t") << u"Tab"_qs;
  QTest::newRow("space") << Press(49, "m", " ") << u"⌘Space"_qs;
  QTest::newRow("return") << Press(36, "m", "\r") << u"⌘↩"_qs;
  QTest::newRow("escape") << Press(53, "", QString(QChar(0x1b))) << u"⎋"_qs;
  QTest::newRow("F12") << Press(111, "o", "") << u"⌥F12"_qs;
  QTest::newRow("home") << Press(115, "m", "") << u"⌘↖"_qs;
  QTest::newRow("end") << Press(119, "m", "") << u"⌘↘"_qs;
  QTest::newRow("page up") << Press(116, "m", "") << u"⌘⇞"_qs;
  QTest::newRow("page down") << Press(121, "m", "") << u"⌘⇟"_qs;
  QTest::newRow("left") << Press(123, "m", "") << u"⌘←"_qs;
  QTest::newRow("right") << Press(124, "m", "") << u"⌘→"_qs;
  QTest::newRow("down") << Press(125, "m", "") << u"⌘↓"_qs;
  QTest::newRow("up") << Press(126, "m", "") << u"⌘↑"_qs;
  QTest::newRow("shifted punctuation as typed") << Press(24, "s", "+") << u"⇧+"_qs;
  QTest::newRow("keypad digit") << Press(83, "m", "1") << u"⌘1"_qs;
  // Clearing drops the held ⌘ as well: the result is empty, not a lone modifier.
  QTest::newRow("delete key clears") << Press(51, "m", QString(QChar(0x08))) << QString();
  QTest::newRow("character past ASCII clears") << Press(10, "m", QString(QChar(0xA7))) << QString();
  QTest::newRow("forward delete clears") << Press(117, "m", QString(QChar(0x7f))) << QString();
  QTest::newRow("no character clears") << Press(105, "m", "") << QString();
  // Unlike the clearing keys, this one leaves the held modifiers standing with no key after them.
  // The parser would refuse such a text.
  QTest::newRow("keypad enter keeps the modifiers") << Press(76, "sm", QString(QChar(0x03))) << u"⇧⌘"_qs;
  QTest::newRow("keypad enter alone") << Press(76, "", QString(QChar(0x03))) << QString();
}

void KeyNamesTest::keyPressToText() {
  QFETCH(KeyPress, press);
  QFETCH(QString, text);
  QCOMPARE(ShortcutTextForKeyPress(press), text);
}

void KeyNamesTest::captureFieldTurnsKeysIntoText_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("text");
  // Held as int because the column is declared int, and Qt Test wants the type of each value to
  // match its column exactly.
  const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier,
            meta = Qt::MetaModifier, keypad = Qt::KeypadModifier;
  // Qt's Control is written ⌘ and its Meta ⌃, so in the row with every modifier it is Meta that
  // supplies the leading ⌃.
  QTest::newRow("ctrl K is command K") << int(Qt::Key_K) << ctrl << u"⌘K"_qs;
  QTest::newRow("every modifier") << int(Qt::Key_F5) << (meta | alt | shift | ctrl) << u"⌃⌥⇧⌘F5"_qs;
  QTest::newRow("shift 1") << int(Qt::Key_Exclam) << shift << u"⇧1"_qs;
  QTest::newRow("escape is captured, not swallowed") << int(Qt::Key_Escape) << 0 << u"⎋"_qs;
  QTest::newRow("tab does not move the focus") << int(Qt::Key_Tab) << 0 << u"Tab"_qs;
  QTest::newRow("return") << int(Qt::Key_Return) << alt << u"⌥↩"_qs;
  QTest::newRow("keypad digit") << int(Qt::Key_7) << (ctrl | keypad) << u"⌘7"_qs;
  // The keypad flag itself leaves no trace in the text; only ⌘ from Ctrl remains.
  QTest::newRow("keypad enter") << int(Qt::Key_Enter) << (ctrl | keypad) << u"⌘"_qs;
  QTest::newRow("backspace clears") << int(Qt::Key_Backspace) << ctrl << QString();
  QTest::newRow("left arrow") << int(Qt::Key_Left) << ctrl << u"⌘←"_qs;
}

void KeyNamesTest::captureFieldTurnsKeysIntoText() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, text);
  TestApp t;
  // In a sheet, as the program uses it: sheets otherwise swallow Escape.
  t.gui.OpenWindow(6, QString(), {0, 0, 300, 200}, WindowStyle::Closable);
  t.gui.ShowWindow(6);
  t.gui.OpenWindow(7, QString(), {0, 0, 200, 60}, WindowStyle::Sheet, 6);
  // The field starts with ⌘J, a text no row expects, so a key that is ignored cannot pass for one
  // that clears the field. The function handed over last is the one keyPressToText tests directly.
  t.gui.CreateCaptureField(7, 70, {10, 10, 120, 25}, u"⌘J"_qs, "add shortcut",
                           ShortcutTextForKeyPress);
  t.gui.BeginSheet(6, 7);
  // A widget has keyboard focus only while its window is active, so the focus checks below would
  // fail without this wait.
  QVERIFY(QTest::qWaitForWindowActive(WindowWidget(t.gui, 7)));
  QWidget* field = ControlWidget(t.gui, 70);
  field->setFocus();
  QVERIFY(field->hasFocus());
  QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  QCOMPARE(t.gui.Text(70), text);
  // Tab and Escape are the keys at stake: the first would normally move the focus on, the second
  // would close a dialog.
  QVERIFY(field->hasFocus());
  Event event;
  // The first event waiting must be the field's change, so opening the windows and the sheet may
  // leave nothing ahead of it. Rows that clear the field must report a change too.
  QVERIFY(t.gui.TakeEvent(event));
  QCOMPARE(event.kind, int(ControlEvent));
  QCOMPARE(event.id, 70);
  QCOMPARE(event.subKind, ChangedSubKind);
}

// The main function made here needs only the class declaration, so the slots defined below it run
// as well.
QTEST_MAIN(KeyNamesTest)
// The key a press names comes from what the key carries on the active layout (its keysyms
// without and with Shift), here given directly; the real layouts are read under Xvfb by
// test_x11_hot_keys.
void KeyNamesTest::layoutDecidesTheKey_data() {
  QTest::addColumn<int>("qtKey");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<uint>("plain");
  QTest::addColumn<uint>("shifted");
  QTest::addColumn<QString>("text");
  const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
  // A digit on either level names the key: without Shift this key types &, yet its shifted 1 gives
  // ⌘1.
  QTest::newRow("French 1/& key") << int(Qt::Key_Ampersand) << ctrl << uint('&') << uint('1') << u"⌘1"_qs;
  // Neither level holds a digit, so the plain sign is used. Going by a US keyboard, where ) sits
  // on the 0 key, would wrongly give ⌘0.
  QTest::newRow("French )/° key") << int(Qt::Key_ParenRight) << ctrl << uint(')') << 0xb0u << u"⌘)"_qs;
  QTest::newRow("German Shift+2") << int(Qt::Key_QuoteDbl) << (ctrl | shift) << uint('2') << uint('"')
                                  << u"⇧⌘2"_qs;
  QTest::newRow("German # key") << int(Qt::Key_NumberSign) << ctrl << uint('#') << uint('\'')
                                << u"⌘#"_qs;
  QTest::newRow("US Shift+7") << int(Qt::Key_Ampersand) << (ctrl | shift) << uint('7') << uint('&')
                              << u"⇧⌘7"_qs;
  // Zeros mean that no keysyms are known. The & is then placed on the US 7 key, although Shift is
  // not held.
  QTest::newRow("layout unknown: a US keyboard") << int(Qt::Key_Ampersand) << ctrl << 0u << 0u
                                                 << u"⌘7"_qs;
}

void KeyNamesTest::layoutDecidesTheKey() {
  QFETCH(int, qtKey);
  QFETCH(int, modifiers);
  QFETCH(uint, plain);
  QFETCH(uint, shifted);
  QFETCH(QString, text);
  // The event is built without any text, so the result can come only from the Qt key, the
  // modifiers and the two keysyms, plain first.
  const QKeyEvent event(QEvent::KeyPress, qtKey, Qt::KeyboardModifiers(modifiers));
  QCOMPARE(ShortcutTextForKeyPress(KeyPressFromQt(event, {plain, shifted})), text);
}

// A shortcut passes when its modifier sum holds ⌘, ⌥ or ⌃, or when its key is one of F1 to F20,
// with or without Shift. The F and F21 rows make sure that a leading F is not taken for a function
// key.
void KeyNamesTest::globalShortcutNeedsAModifier_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("allowed");
  QTest::newRow("Ctrl") << u"⌘K"_qs << true;
  QTest::newRow("Alt") << u"⌥↩"_qs << true;
  QTest::newRow("Super") << u"⌃⎋"_qs << true;
  QTest::newRow("bare Return") << u"↩"_qs << false;
  QTest::newRow("bare Escape") << u"⎋"_qs << false;
  QTest::newRow("Shift alone does not count") << u"⇧K"_qs << false;
  QTest::newRow("bare Space") << u"Space"_qs << false;
  QTest::newRow("F1 alone") << u"F1"_qs << true;
  QTest::newRow("Shift F20") << u"⇧F20"_qs << true;
  QTest::newRow("F alone is a letter") << u"F"_qs << false;
  QTest::newRow("F21 is no function key") << u"F21"_qs << false;
  QTest::newRow("empty") << QString() << false;
  // The parser adds a doubled symbol twice: Ctrl twice is the Shift bit, and Shift twice is
  // a bit no key holds.
  QTest::newRow("doubled Ctrl is Shift alone") << u"⌘⌘K"_qs << false;
  QTest::newRow("doubled Shift is no modifier") << u"⇧⇧K"_qs << false;
  // Three times 256 is 768, which is 512 plus 256, so the Ctrl bit is set again and the shortcut
  // is allowed.
  QTest::newRow("tripled Ctrl is Ctrl and Shift") << u"⌘⌘⌘K"_qs << true;
}

void KeyNamesTest::globalShortcutNeedsAModifier() {
  QFETCH(QString, text);
  QTEST(IsGlobalShortcutAllowed(text), "allowed");
}

#include "test_key_names.moc"
