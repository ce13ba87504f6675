#include "store/fixed_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
#if defined(__SSE2__)
// Whether eight UTF-16 units are all ASCII.
inline bool AllAscii(__m128i units) {
  return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFF80))),
                                           _mm_setzero_si128())) == 0xFFFF;
}

// Eight ASCII units with A to Z lowered.
inline __m128i LowerAsciiUnits(__m128i units) {
  const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16('A' - 1)),
                                      _mm_cmplt_epi16(units, _mm_set1_epi16('Z' + 1)));
  return _mm_add_epi16(units, _mm_and_si128(upper, _mm_set1_epi16(32)));
}
#endif

inline char16_t LowerAsciiUnit(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }
}  // namespace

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
    for (; i + 8 <= n; i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      if (!AllAscii(v)) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), LowerAsciiUnits(v));
    }
    if (i >= n) break;
#endif
    const char16_t c = in[i].unicode();
    if (c < 0x80) {
      out[i] = QChar(LowerAsciiUnit(c));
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

qsizetype LowerAsciiPrefixInto(QStringView text, char* out) {
  const char16_t* in = text.utf16();
  const qsizetype n = text.size();
  qsizetype i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
    if (!AllAscii(_mm_or_si128(a, b))) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(LowerAsciiUnits(a), LowerAsciiUnits(b)));
  }
#endif
  for (; i < n && in[i] < 0x80; ++i) out[i] = char(LowerAsciiUnit(in[i]));
  return i;
}

bool SameAsUtf8(QStringView text, QByteArrayView utf8) {
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* const inEnd = in + utf8.size();
  const char16_t* out = text.utf16();
  const char16_t* const outEnd = out + text.size();
  if (utf8.startsWith("\xEF\xBB\xBF")) in += 3;
  if (inEnd - in < text.size()) return false;  // every unit takes at least one byte
  while (in < inEnd) {
#if defined(__SSE2__)
    // Runs of ASCII, sixteen characters at a time.
    while (inEnd - in >= 16 && outEnd - out >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      const __m128i zero = _mm_setzero_si128();
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + 8));
      // Two bits per character: set where the byte widened equals the unit.
      const unsigned same =
          unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_unpacklo_epi8(bytes, zero), low))) |
          unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_unpackhi_epi8(bytes, zero), high)))
              << 16;
      if (const int nonAscii = _mm_movemask_epi8(bytes)) {
        // The ASCII before the first other byte must match; that character is decoded below.
        const int prefix = __builtin_ctz(unsigned(nonAscii));
        const unsigned wanted = prefix ? 0xFFFFFFFFu >> (32 - 2 * prefix) : 0;
        if ((same & wanted) != wanted) return false;
        in += prefix;
        out += prefix;
        break;
      }
      if (same != 0xFFFFFFFFu) return false;
      in += 16;
      out += 16;
    }
    if (in == inEnd) break;
#endif
    const unsigned lead = *in;
    char32_t code;
    int length;
    if (lead < 0x80) {
      code = lead, length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      code = lead & 0x1F, length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      code = lead & 0x0F, length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      code = lead & 0x07, length = 4;
    } else {
      return false;
    }
    if (inEnd - in < length) return false;
    for (int k = 1; k < length; ++k) {
      if ((in[k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (in[k] & 0x3F);
    }
    // Overlong forms, encoded surrogates and code points past U+10FFFF are not UTF-8.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    in += length;
    if (code < 0x10000) {
      if (out == outEnd || *out != code) return false;
      ++out;
    } else {
      if (outEnd - out < 2 || out[0] != QChar::highSurrogate(code) ||
          out[1] != QChar::lowSurrogate(code))
        return false;
      out += 2;
    }
  }
  return out == outEnd;
}
