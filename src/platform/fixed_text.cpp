#include "platform/fixed_text.h"

QString LowerEachCharacter(const QString& text) {
  QString lower(text.size(), Qt::Uninitialized);
  const QChar* in = text.constData();
  QChar* out = lower.data();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = in[i].unicode();
    if (c < 0x80) {
      out[i] = QChar(c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c);
    } else if (QChar::isHighSurrogate(c) && i + 1 < n && in[i + 1].isLowSurrogate()) {
      const char32_t lowered = QChar::toLower(QChar::surrogateToUcs4(c, in[i + 1].unicode()));
      if (QChar::requiresSurrogates(lowered)) {
        out[i] = QChar(QChar::highSurrogate(lowered));
        out[i + 1] = QChar(QChar::lowSurrogate(lowered));
      } else {  // cannot happen in Unicode today; keep the pair rather than lose length
        out[i] = in[i];
        out[i + 1] = in[i + 1];
      }
      ++i;
    } else {
      const char32_t lowered = QChar::toLower(char32_t(c));
      out[i] = QChar::requiresSurrogates(lowered) ? in[i] : QChar(char16_t(lowered));
    }
  }
  return lower;
}
