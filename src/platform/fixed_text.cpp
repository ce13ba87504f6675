#include "platform/fixed_text.h"

QString LowerEachCharacter(const QString& text) {
  QString lower(text.size(), Qt::Uninitialized);
  LowerEachCharacterInto(text, lower.data());
  return lower;
}

void LowerEachCharacterInto(QStringView text, QChar* out) {
  const QChar* in = text.data();
  const qsizetype n = text.size();
  // Most snippet text is ASCII: lower runs of it without the per-character branches, in a
  // loop the compiler vectorises.
  qsizetype i = 0;
  while (i < n) {
    qsizetype run = i;
    while (run < n && in[run].unicode() < 0x80) ++run;
    for (qsizetype k = i; k < run; ++k) {
      const char16_t c = in[k].unicode();
      out[k] = QChar(char16_t(c + ((char16_t(c - u'A') < 26) ? 32 : 0)));
    }
    i = run;
    if (i >= n) break;
    const char16_t c = in[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < n && in[i + 1].isLowSurrogate()) {
      const char32_t lowered = QChar::toLower(QChar::surrogateToUcs4(c, in[i + 1].unicode()));
      if (QChar::requiresSurrogates(lowered)) {
        out[i] = QChar(QChar::highSurrogate(lowered));
        out[i + 1] = QChar(QChar::lowSurrogate(lowered));
      } else {  // cannot happen in Unicode today; keep the pair rather than lose length
        out[i] = in[i];
        out[i + 1] = in[i + 1];
      }
      i += 2;
    } else {
      const char32_t lowered = QChar::toLower(char32_t(c));
      out[i] = QChar::requiresSurrogates(lowered) ? in[i] : QChar(char16_t(lowered));
      ++i;
    }
  }
}
