/*
 * Writes and reads the two sync file formats, changesets and snapshots, and their numbered file
 * names. Both formats hold a magic line, device and sequence lines, edit records and a closing
 * checksum line; a snapshot also lists the applied sequence of each device before its records.
 * Decoding checks the magic and checksum first, then the header, then walks the body with one
 * offset that each reader moves forward. The caller's result is assigned only once the whole file
 * has been read, so a refused file leaves it as it was.
 */
#include "sync/changeset.h"

#include <QCryptographicHash>
#include <QList>
#include <algorithm>

namespace {

constexpr char kMagic[] = "quorvil-sync 1\n";
constexpr char kSnapshotMagic[] = "quorvil-snapshot 1\n";
constexpr char kChecksumTag[] = "sha256 ";
constexpr char kSuffix[] = ".changeset";
constexpr char kSnapshotSuffix[] = ".snapshot";

// Reads one line (without its \n) from `at`; false when there is none.
bool ReadLine(const QByteArray& bytes, qsizetype* at, QByteArray* line) {
  // Text with no line break after it is not a line: the call fails and leaves both the offset and
  // `line` alone.
  const qsizetype end = bytes.indexOf('\n', *at);
  if (end < 0) return false;
  *line = bytes.mid(*at, end - *at);
  *at = end + 1;
  return true;
}

bool ToNumber(const QByteArray& text, qint64* number) {
  bool ok = false;
  *number = text.toLongLong(&ok);
  return ok && *number >= 0;
}

}  // namespace

// Compares clocks first, then device ids, then values, so two different stamps or values give the
// same winner whichever side they are passed on. Clock 8 beats clock 7 whatever the devices; edits
// equal in all three are not newer than each other.
bool Newer(const FieldEdit& a, const FieldEdit& b) {
  if (a.stamp.clock != b.stamp.clock) return a.stamp.clock > b.stamp.clock;
  if (a.stamp.device != b.stamp.device) return a.stamp.device > b.stamp.device;
  return a.value > b.value;
}

// Spaces are refused because they separate the words of a record, and a leading '-' because a lone
// "-" there stands for an empty base device.
bool IsDeviceId(QByteArrayView id) {
  if (id.isEmpty() || id.size() > 64 || id[0] == '-') return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-';
  });
}

bool IsSyncedField(QByteArrayView field) {
  return std::any_of(std::begin(kSyncedFields), std::end(kSyncedFields),
                     [&](const char* known) { return field == QByteArrayView(known); });
}

namespace {

// A record is one line of words, then the value's bytes whole (it may hold line breaks),
// then a line break.
void AppendEdits(QByteArray& out, const std::vector<FieldEdit>& edits) {
  out += "edits " + QByteArray::number(qint64(edits.size())) + '\n';
  for (const FieldEdit& edit : edits) {
    // Seven words: uid, field, clock, device, base clock, base device, value length. The length
    // counts bytes, so a value of "a", a line break and "b" is written as 3 and its line break is
    // not taken for the record's end.
    out += edit.uid + ' ' + edit.field + ' ' + QByteArray::number(edit.stamp.clock) + ' ' +
           edit.stamp.device + ' ' + QByteArray::number(edit.base.clock) + ' ' +
           (edit.base.device.isEmpty() ? QByteArray("-") : edit.base.device) + ' ' +
           QByteArray::number(edit.value.size()) + '\n';
    out += edit.value;
    out += '\n';
  }
}

// The hash covers all that `out` holds so far, the magic line included, so this has to be the last
// thing appended.
void AppendChecksum(QByteArray& out) {
  out += kChecksumTag + QCryptographicHash::hash(out, QCryptographicHash::Sha256).toHex() + '\n';
}

// The file without its checksum line, when it starts with `magic` and its checksum holds:
// a file still being copied in is never read in part.
bool CheckedBody(const QByteArray& bytes, const char* magic, QByteArray* body) {
  // The last match is taken because a value may itself hold a line that starts with the tag. The
  // line break before the tag belongs to the body, as it did when the hash was made.
  const qsizetype tag = bytes.lastIndexOf("\n" + QByteArray(kChecksumTag));
  if (!bytes.startsWith(magic) || tag < 0 || !bytes.endsWith('\n')) return false;
  *body = bytes.left(tag + 1);
  // sizeof counts the closing NUL, hence the 1 taken off: the tag is 7 characters and its array 8.
  // The final line break is chopped, leaving the hex digits to compare.
  const QByteArray sum = bytes.mid(tag + 1 + qsizetype(sizeof kChecksumTag) - 1).chopped(1);
  return QCryptographicHash::hash(*body, QCryptographicHash::Sha256).toHex() == sum;
}

// The device and sequence lines every file starts with, checked against its name.
bool ReadHeader(const QByteArray& body, qsizetype* at, const QByteArray& device, qint64 seq) {
  QByteArray line;
  qint64 named = 0;
  if (!ReadLine(body, at, &line) || line != "device " + device) return false;
  return ReadLine(body, at, &line) && line.startsWith("seq ") && ToNumber(line.mid(4), &named) &&
         named == seq;
}

// The records from `at` to the end of the body.
bool ReadEdits(const QByteArray& body, qsizetype at, std::vector<FieldEdit>* edits) {
  QByteArray line;
  qint64 count = 0;
  if (!ReadLine(body, &at, &line) || !line.startsWith("edits ") || !ToNumber(line.mid(6), &count))
    return false;
  std::vector<FieldEdit> read;
  // The count comes from the file, so it reserves room for at most 1,048,576 edits up front; a
  // larger count is still read in full.
  read.reserve(std::size_t(std::min<qint64>(count, 1 << 20)));
  for (qint64 i = 0; i < count; ++i) {
    if (!ReadLine(body, &at, &line)) return false;
    const QList<QByteArray> words = line.split(' ');
    if (words.size() != 7) return false;
    FieldEdit edit;
    qint64 length = 0;
    edit.uid = words[0];
    edit.field = words[1];
    edit.stamp.device = words[3];
    edit.base.device = words[5] == "-" ? QByteArray() : words[5];
    // The length is compared with what is left before it is used as an index, with one byte kept
    // for the closing line break. In a body of 100 bytes with `at` at 90, a length of 9 puts that
    // break at index 99, while 10 is refused. Subtracting, instead of adding the length to `at`,
    // keeps a huge length from overflowing.
    if (!ToNumber(words[2], &edit.stamp.clock) || !ToNumber(words[4], &edit.base.clock) ||
        !ToNumber(words[6], &length) || length > body.size() - at - 1 || body[at + length] != '\n')
      return false;
    if (edit.uid.isEmpty() || !IsDeviceId(edit.stamp.device)) return false;
    edit.value = body.mid(at, length);
    at += length + 1;
    // A field a later version added is passed over, not refused: the rest of the file holds.
    if (IsSyncedField(edit.field)) read.push_back(std::move(edit));
  }
  // Bytes left over after the counted records mean the count is wrong, and the file is refused.
  if (at != body.size()) return false;
  *edits = std::move(read);
  return true;
}

}  // namespace

QByteArray EncodeChangeset(const QByteArray& device, qint64 seq,
                           const std::vector<FieldEdit>& edits) {
  QByteArray out = kMagic;
  out += "device " + device + "\nseq " + QByteArray::number(seq) + '\n';
  AppendEdits(out, edits);
  AppendChecksum(out);
  return out;
}

bool DecodeChangeset(const QByteArray& bytes, const QByteArray& device, qint64 seq,
                     std::vector<FieldEdit>* edits) {
  QByteArray body;
  if (!CheckedBody(bytes, kMagic, &body)) return false;
  // Reading starts just past the magic line that CheckedBody matched.
  qsizetype at = qsizetype(sizeof kMagic) - 1;
  return ReadHeader(body, &at, device, seq) && ReadEdits(body, at, edits);
}

QByteArray EncodeSnapshot(const Snapshot& snapshot) {
  QByteArray out = kSnapshotMagic;
  out += "device " + snapshot.device + "\nseq " + QByteArray::number(snapshot.seq) + '\n';
  out += "applied " + QByteArray::number(qint64(snapshot.applied.size())) + '\n';
  for (const auto& [device, seq] : snapshot.applied)
    out += device + ' ' + QByteArray::number(seq) + '\n';
  AppendEdits(out, snapshot.fields);
  AppendChecksum(out);
  return out;
}

bool DecodeSnapshot(const QByteArray& bytes, const QByteArray& device, qint64 seq,
                    Snapshot* snapshot) {
  QByteArray body;
  if (!CheckedBody(bytes, kSnapshotMagic, &body)) return false;
  qsizetype at = qsizetype(sizeof kSnapshotMagic) - 1;
  if (!ReadHeader(body, &at, device, seq)) return false;
  QByteArray line;
  qint64 count = 0;
  if (!ReadLine(body, &at, &line) || !line.startsWith("applied ") ||
      !ToNumber(line.mid(8), &count))
    return false;
  Snapshot read;
  read.device = device;
  read.seq = seq;
  for (qint64 i = 0; i < count; ++i) {
    qint64 applied = 0;
    if (!ReadLine(body, &at, &line)) return false;
    const QList<QByteArray> words = line.split(' ');
    if (words.size() != 2 || !IsDeviceId(words[0]) || !ToNumber(words[1], &applied)) return false;
    // Should a device be listed twice, the later line replaces the earlier.
    read.applied[words[0]] = applied;
  }
  if (!ReadEdits(body, at, &read.fields)) return false;
  *snapshot = std::move(read);
  return true;
}

QString ChangesetFileName(qint64 seq) {
  // Pads the number with zeros to twelve digits, so that names sort as their numbers do: 42 gives
  // "000000000042.changeset". A longer number is written whole.
  return QStringLiteral("%1%2").arg(seq, 12, 10, QLatin1Char('0')).arg(QLatin1String(kSuffix));
}

// Returns 0 for a name that is not a changeset's, so 0 is never a valid sequence. The padding is
// not required: "42.changeset" gives 42 too. Signs are refused beforehand because toLongLong would
// accept them.
qint64 ChangesetSeq(const QString& fileName) {
  if (!fileName.endsWith(QLatin1String(kSuffix))) return 0;
  const QString digits = fileName.chopped(qsizetype(sizeof kSuffix) - 1);
  if (digits.isEmpty() || digits.front() == u'+' || digits.front() == u'-') return 0;
  bool ok = false;
  const qint64 seq = digits.toLongLong(&ok);
  return ok && seq > 0 ? seq : 0;
}

QString SnapshotFileName(qint64 seq) {
  return QStringLiteral("%1%2").arg(seq, 12, 10, QLatin1Char('0')).arg(QLatin1String(kSnapshotSuffix));
}

// The counterpart of ChangesetSeq for snapshots; the differing suffixes make each function return
// 0 for the other's names.
qint64 SnapshotSeq(const QString& fileName) {
  if (!fileName.endsWith(QLatin1String(kSnapshotSuffix))) return 0;
  const QString digits = fileName.chopped(qsizetype(sizeof kSnapshotSuffix) - 1);
  if (digits.isEmpty() || digits.front() == u'+' || digits.front() == u'-') return 0;
  bool ok = false;
  const qint64 seq = digits.toLongLong(&ok);
  return ok && seq > 0 ? seq : 0;
}
