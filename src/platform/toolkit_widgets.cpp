#include "platform/toolkit_widgets.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include "platform/keymap.h"

FieldValidator::FieldValidator(int maxLength, bool lowerCase, QLineEdit* field)
    : QValidator(field), maxLength_(maxLength), lowerCase_(lowerCase), shown_(field->text()) {
  connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { shown_ = text; });
}

QValidator::State FieldValidator::validate(QString& input, int& pos) const {
  if (lowerCase_) input = input.toLower();
  if (maxLength_ <= 0 || input.size() <= maxLength_ || settingText_) return Acceptable;
  // The edit just inserted ends at the cursor: drop its units past the limit.
  qsizetype start = pos - (input.size() - maxLength_);
  if (start < 0) return Invalid;  // longer than the limit without this edit
  if (start > 0 && input.at(start - 1).isHighSurrogate() && input.at(start).isLowSurrogate())
    --start;
  input.remove(start, pos - start);
  pos = int(start);
  // Nothing of the edit is left: refuse it, so no change is reported.
  return input == shown_ ? Invalid : Acceptable;
}

CaptureField::CaptureField(KeyPressToText toText, TextToShown shownAs,
                           std::function<void()> changed, QWidget* parent)
    : QLineEdit(parent), toText_(std::move(toText)), shownAs_(std::move(shownAs)),
      changed_(std::move(changed)) {
  setReadOnly(true);  // no typing, pasting or dropping; key presses are handled below
  setAlignment(Qt::AlignCenter);
  setContextMenuPolicy(Qt::NoContextMenu);
  setFocusPolicy(Qt::StrongFocus);
}

void CaptureField::SetShortcut(const QString& text) {
  shortcut_ = text;
  setText(shownAs_ ? shownAs_(text) : text);
}

bool CaptureField::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    e->accept();  // every key belongs to the capture while it has the focus
    return true;
  }
  if (e->type() == QEvent::KeyPress) {  // Tab included, before focus handling sees it
    Capture(*static_cast<QKeyEvent*>(e));
    return true;
  }
  return QLineEdit::event(e);
}

// QLineEdit hides the placeholder of a centred field while it has the focus, which this one
// has from the moment its sheet opens: the placeholder is drawn here instead.
void CaptureField::paintEvent(QPaintEvent* e) {
  QLineEdit::paintEvent(e);
  if (!hasFocus() || !text().isEmpty() || placeholderText().isEmpty()) return;
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this)
                         .marginsRemoved(textMargins());
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::PlaceholderText));
  painter.drawText(area, Qt::AlignCenter,
                   fontMetrics().elidedText(placeholderText(), Qt::ElideRight, area.width()));
}

void CaptureField::Capture(const QKeyEvent& e) {
  switch (e.key()) {
    case Qt::Key_Control: case Qt::Key_Shift: case Qt::Key_Alt: case Qt::Key_Meta:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_AltGr: case Qt::Key_CapsLock:
    case Qt::Key_NumLock: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
      return;  // a modifier on its own is not a key press of the shortcut
    default: break;
  }
  SetShortcut(toText_(KeyPressFromQt(e, KeyLevelsOf(e))));
  changed_();
}

SymbolButton::SymbolButton(std::function<QIcon(const QPalette&)> iconFor, QWidget* parent)
    : QToolButton(parent), iconFor_(std::move(iconFor)) {
  setIcon(iconFor_(palette()));
}

void SymbolButton::changeEvent(QEvent* e) {
  if (e->type() == QEvent::PaletteChange) setIcon(iconFor_(palette()));
  QToolButton::changeEvent(e);
}

void FirstLineLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  const QRect area = contentsRect().adjusted(margin(), 0, -margin(), 0);
  QString line = text();
  qsizetype end = 0;
  while (end < line.size() && line[end] != u'\n' && line[end] != u'\r' &&
         line[end] != QChar::LineSeparator && line[end] != QChar::ParagraphSeparator) {
    ++end;
  }
  if (end < line.size()) {
    line.truncate(end);
    line += QChar(0x2026);  // there are more lines
  }
  const QString shown = fontMetrics().elidedText(line, Qt::ElideRight, area.width());
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 foregroundRole()));
  painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
}

QIcon DrawSymbol(const QString& symbolName, const QColor& normal, const QColor& disabled) {
  const QIcon shape(QStringLiteral(":/icons/%1.svg").arg(symbolName));
  QIcon tinted;
  for (const int size : {20, 40}) {  // normal and double density
    for (const auto& [mode, colour] : {std::pair{QIcon::Normal, normal}, std::pair{QIcon::Disabled, disabled}}) {
      QPixmap pixmap = shape.pixmap(QSize(size, size));
      QPainter painter(&pixmap);
      painter.setCompositionMode(QPainter::CompositionMode_SourceIn);  // keep the shape's alpha
      painter.fillRect(pixmap.rect(), colour);
      painter.end();
      tinted.addPixmap(pixmap, mode);
    }
  }
  return tinted;
}
