/*
 * Turns UTF-8 text into a form that prints on one line. AppendVisible walks the bytes with
 * DecodeUtf8, copies runs of plain characters unchanged, and puts a backslash escape in place of a
 * line feed, a hidden character or a malformed byte. HoldsControlCharacter works apart from this,
 * on UTF-16 units, and passes over the bidirectional marks.
 */
#include "cli/visible_text.h"

#include <QStringView>

namespace {
constexpr char kHex[] = "0123456789abcdef";
}  // namespace

int DecodeUtf8(QByteArrayView text, qsizetype at, char32_t* c) {
  const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    *c = lead;
    return 1;
  }
  int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  // 0xF5 to 0xFF also pass the 0xE0 test above and would count as three-byte leads.
  if (lead >= 0xF5) length = 0;
  if (length == 0 || at + length > text.size()) return 0;
  // Keeps the lead's payload bits: E2 82 AC starts with 0x2, then grows to 0x82 and 0x20AC.
  char32_t value = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // The smallest value each length may encode; E0 80 AF yields 0x2F, below 0x800, and is refused
  // as overlong.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < least[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *c = value;
  return length;
}

bool IsHiddenCharacter(char32_t c) {
  if (c == U'\t' || c == U'\n') return false;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

std::wstring VisibleForm(char32_t c) {
  if (c == U'\r') return L"\\r";
  if (c == U'\n') return L"\\n";
  std::wstring form = c < 0x80 ? L"\\x" : L"\\u";
  const int digits = c < 0x80 ? 2 : 4;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) form += wchar_t(kHex[(c >> shift) & 15]);
  return form;
}

void AppendVisible(QByteArray& out, QByteArrayView text) {
  qsizetype from = 0;  // the start of the run of plain text not yet appended
  for (qsizetype i = 0; i < text.size();) {
    char32_t c = 0;
    const int length = DecodeUtf8(text, i, &c);
    if (length > 0 && c != U'\n' && !IsHiddenCharacter(c)) {
      i += length;
      continue;
    }
    out += text.sliced(from, i - from);
    // Only one byte is consumed, so the next one is tried as a lead again.
    if (length == 0) {
      const unsigned char byte = static_cast<unsigned char>(text[i]);
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
      i += 1;
    } else {
      out += QString::fromStdWString(VisibleForm(c)).toLatin1();
      i += length;
    }
    from = i;
  }
  out += text.sliced(from);
}

bool HoldsControlCharacter(const QString& command) {
  for (const QChar c : command) {
    const char16_t u = c.unicode();
    if (u != u'\t' && u != u'\n' && (u < 0x20 || (u >= 0x7F && u <= 0x9F))) return true;
  }
  return false;
}
