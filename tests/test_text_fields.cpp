// Limited text fields on real widgets: text pasted past a field's limit is cut at the limit,
// never between the halves of a surrogate pair, and the rest of the field stays.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QtTest>

#include "platform/toolkit.h"
#include "toolkit_access.h"

namespace {
constexpr int kWindow = 1;
constexpr int kField = 10;
const QString kEmoji = QStringLiteral("\U0001F600");
}  // namespace

class TextFieldsTest : public QObject {
  Q_OBJECT
 private slots:
  void pasteIsCutAtTheLimit_data();
  void pasteIsCutAtTheLimit();
  void textSetByTheProgramIsKeptWhole();
};

void TextFieldsTest::pasteIsCutAtTheLimit_data() {
  QTest::addColumn<int>("limit");
  QTest::addColumn<bool>("lowerCase");
  QTest::addColumn<QString>("before");
  QTest::addColumn<int>("cursor");
  QTest::addColumn<QString>("pasted");
  QTest::addColumn<QString>("after");
  const QString a89(89, 'a');
  QTest::newRow("91 characters into an empty 90 field")
      << 90 << false << "" << 0 << QString(91, 'd') << QString(90, 'd');
  QTest::newRow("an emoji across the limit is left out whole")
      << 90 << false << "" << 0 << a89 + kEmoji + "b" << a89;
  QTest::newRow("an emoji that fits is kept")
      << 90 << false << "" << 0 << QString(88, 'a') + kEmoji + "b" << QString(88, 'a') + kEmoji;
  QTest::newRow("into the middle: the text after the cursor stays")
      << 8 << false << "abcdef" << 3 << "XYZW" << "abcXYdef";
  QTest::newRow("a full field takes nothing") << 3 << false << "abc" << 1 << "XY" << "abc";
  QTest::newRow("lower-cased and cut") << 5 << true << "" << 0 << "DOCKER PS" << "docke";
  QTest::newRow("within the limit, unchanged") << 70 << false << "a" << 1 << "bc" << "abc";
}

void TextFieldsTest::pasteIsCutAtTheLimit() {
  QFETCH(int, limit);
  QFETCH(bool, lowerCase);
  QFETCH(QString, before);
  QFETCH(int, cursor);
  QFETCH(QString, pasted);
  QFETCH(QString, after);
  Toolkit gui;
  gui.OpenWindow(kWindow, "fields", {0, 0, 400, 100}, WindowStyle::Closable);
  gui.CreateTextField(kWindow, kField, {10, 10, 380, 25}, before, limit, {}, lowerCase);
  gui.ShowWindow(kWindow);
  auto* field = qobject_cast<QLineEdit*>(ControlWidget(gui, kField));
  QVERIFY(field);
  field->setFocus();
  field->setCursorPosition(cursor);
  QGuiApplication::clipboard()->setText(pasted);
  QTest::keySequence(field, QKeySequence::Paste);
  QCOMPARE(gui.Text(kField), after);
  // The user edit is reported like any other.
  Event event;
  const bool changed = gui.TakeEvent(event);
  QCOMPARE(changed, after != before);
}

// A stored description longer than the field (written by other means) is shown whole; only
// what the user adds is cut.
void TextFieldsTest::textSetByTheProgramIsKeptWhole() {
  Toolkit gui;
  gui.OpenWindow(kWindow, "fields", {0, 0, 400, 100}, WindowStyle::Closable);
  gui.CreateTextField(kWindow, kField, {10, 10, 380, 25}, QString(), 5);
  gui.SetText(kField, "abcdefgh");
  QCOMPARE(gui.Text(kField), QString("abcdefgh"));
}

QTEST_MAIN(TextFieldsTest)
#include "test_text_fields.moc"
