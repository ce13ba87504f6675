#include "platform/fixed_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

QString LowerEachCharacter(const QString& text) {
  QString lower(text.size(), Qt::Uninitialized);
  LowerEachCharacterInto(text, lower.data());
  return lower;
}

void LowerEachCharacterInto(QStringView text, QChar* out) {
  const QChar* in = text.data();
  const qsizetype n = text.size();
  // Most snippet text is ASCII: lower it eight characters at a time and fall back to one
  // character at a time only where a block holds something else.
  qsizetype i = 0;
  while (i < n) {
#if defined(__SSE2__)
    const __m128i nonAscii = _mm_set1_epi16(short(0xFF80));
    const __m128i beforeA = _mm_set1_epi16('A' - 1), afterZ = _mm_set1_epi16('Z' + 1);
    const __m128i toLower = _mm_set1_epi16(32);
    for (; i + 8 <= n; i += 8) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, nonAscii), _mm_setzero_si128())) !=
          0xFFFF)
        break;
      const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(v, beforeA), _mm_cmplt_epi16(v, afterZ));
      v = _mm_add_epi16(v, _mm_and_si128(upper, toLower));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
    if (i >= n) break;
#endif
    const char16_t c = in[i].unicode();
    if (c < 0x80) {
      out[i] = QChar(c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c);
      ++i;
    } else if (QChar::isHighSurrogate(c) && i + 1 < n && in[i + 1].isLowSurrogate()) {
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
