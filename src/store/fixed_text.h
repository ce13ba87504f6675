#pragma once
#include <QByteArrayView>
#include <QString>

// Keeps at most `capacity` leading UTF-16 units of a text, as a fixed-capacity field does,
// but never splits a surrogate pair: a half emoji would be corrupted data, so the cut
// falls before the pair instead.
inline QString CutToCapacity(const QString& text, qsizetype capacity) {
  if (text.size() <= capacity) return text;
  qsizetype keep = capacity;
  if (keep > 0 && text.at(keep - 1).isHighSurrogate() && text.at(keep).isLowSurrogate()) --keep;
  return text.left(keep);
}

// Lower-cases one character at a time, so the text keeps its length and positions.
QString LowerEachCharacter(const QString& text);
// The same, written to `out`, which has room for text.size() characters.
void LowerEachCharacterInto(QStringView text, QChar* out);
// The leading ASCII characters of `text`, lower-cased, as one byte each to `out`; returns
// how many. It stops at the first other unit, so never inside a surrogate pair.
qsizetype LowerAsciiPrefixInto(QStringView text, char* out);

// Whether `utf8` is valid UTF-8 that QString::fromUtf8 turns into exactly `text` (it drops
// a leading byte order mark). Invalid bytes never count as equal, so a caller that shares
// text on a true answer never keeps text that a fresh conversion would have replaced.
bool SameAsUtf8(QStringView text, QByteArrayView utf8);
