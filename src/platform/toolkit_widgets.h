#pragma once
// The toolkit's own widgets, where Qt's stock ones behave differently from what the program's
// controls promise: a limited text field, a shortcut capture field, a symbol button that
// follows the theme, a label that shows one line of a longer text. Only the toolkit makes them.
#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QValidator>
#include <functional>

#include "platform/toolkit.h"

// Keeps a field within its limit as a limited field does: text typed, pasted or dropped past
// the limit is cut there (never between the halves of a surrogate pair), and the rest of the
// field stays as it was. Optionally lower-cases letters as they are typed. Texts the program
// sets itself are never cut.
class FieldValidator : public QValidator {
 public:
  FieldValidator(int maxLength, bool lowerCase, QLineEdit* field);
  State validate(QString& input, int& pos) const override;
  void SetSettingText(bool setting) { settingText_ = setting; }

 private:
  int maxLength_;
  bool lowerCase_;
  bool settingText_ = false;
  QString shown_;  // the field's text before the edit being validated
};

// Holds the shortcut text of the last key pressed, shown by its name for the user, instead
// of editing text.
class CaptureField : public QLineEdit {
 public:
  CaptureField(KeyPressToText toText, TextToShown shownAs, std::function<void()> changed,
               QWidget* parent);
  const QString& Shortcut() const { return shortcut_; }
  void SetShortcut(const QString& text);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void Capture(const QKeyEvent& e);
  KeyPressToText toText_;
  TextToShown shownAs_;
  std::function<void()> changed_;
  QString shortcut_;
};

// A button showing a symbol in the colours of its palette, drawn again when the palette
// changes (a switch between light and dark themes while the window is open).
class SymbolButton : public QToolButton {
 public:
  SymbolButton(std::function<QIcon(const QPalette&)> iconFor, QWidget* parent);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  std::function<QIcon(const QPalette&)> iconFor_;
};

// Shows one line of a text that may hold several (a multi-line command in a one-line row)
// and marks with an ellipsis that there is more; the text itself stays whole.
class FirstLineLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The bundled symbol `symbolName` drawn in `normal` and, for a disabled button, `disabled`,
// so it reads on light and dark themes alike.
QIcon DrawSymbol(const QString& symbolName, const QColor& normal, const QColor& disabled);
