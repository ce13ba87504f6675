#include "sync/changeset.h"

#include <QCryptographicHash>
#include <QList>
#include <algorithm>

namespace {

constexpr char kMagic[] = "quorvil-sync 1\n";
constexpr char kChecksumTag[] = "sha256 ";
constexpr char kSuffix[] = ".changeset";

// Reads one line (without its \n) from `at`; false when there is none.
bool ReadLine(const QByteArray& bytes, qsizetype* at, QByteArray* line) {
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

bool Newer(const FieldEdit& a, const FieldEdit& b) {
  if (a.stamp.clock != b.stamp.clock) return a.stamp.clock > b.stamp.clock;
  if (a.stamp.device != b.stamp.device) return a.stamp.device > b.stamp.device;
  return a.value > b.value;
}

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

QByteArray EncodeChangeset(const QByteArray& device, qint64 seq,
                           const std::vector<FieldEdit>& edits) {
  QByteArray out = kMagic;
  out += "device " + device + "\nseq " + QByteArray::number(seq) + "\nedits " +
         QByteArray::number(qint64(edits.size())) + '\n';
  // A record is one line of words, then the value's bytes whole (it may hold line
  // breaks), then a line break.
  for (const FieldEdit& edit : edits) {
    out += edit.uid + ' ' + edit.field + ' ' + QByteArray::number(edit.stamp.clock) + ' ' +
           edit.stamp.device + ' ' + QByteArray::number(edit.base.clock) + ' ' +
           (edit.base.device.isEmpty() ? QByteArray("-") : edit.base.device) + ' ' +
           QByteArray::number(edit.value.size()) + '\n';
    out += edit.value;
    out += '\n';
  }
  out += kChecksumTag + QCryptographicHash::hash(out, QCryptographicHash::Sha256).toHex() + '\n';
  return out;
}

bool DecodeChangeset(const QByteArray& bytes, const QByteArray& device, qint64 seq,
                     std::vector<FieldEdit>* edits) {
  // The checksum first: a file still being copied in is never read in part.
  const qsizetype tag = bytes.lastIndexOf("\n" + QByteArray(kChecksumTag));
  if (!bytes.startsWith(kMagic) || tag < 0 || !bytes.endsWith('\n')) return false;
  const QByteArray body = bytes.left(tag + 1);
  const QByteArray sum = bytes.mid(tag + 1 + qsizetype(sizeof kChecksumTag) - 1).chopped(1);
  if (QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() != sum) return false;

  qsizetype at = qsizetype(sizeof kMagic) - 1;
  QByteArray line;
  qint64 count = 0, named = 0;
  if (!ReadLine(body, &at, &line) || line != "device " + device) return false;
  if (!ReadLine(body, &at, &line) || !line.startsWith("seq ") || !ToNumber(line.mid(4), &named) ||
      named != seq)
    return false;
  if (!ReadLine(body, &at, &line) || !line.startsWith("edits ") || !ToNumber(line.mid(6), &count))
    return false;
  std::vector<FieldEdit> read;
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
    if (!ToNumber(words[2], &edit.stamp.clock) || !ToNumber(words[4], &edit.base.clock) ||
        !ToNumber(words[6], &length) || length > body.size() - at - 1 || body[at + length] != '\n')
      return false;
    if (edit.uid.isEmpty() || !IsDeviceId(edit.stamp.device)) return false;
    edit.value = body.mid(at, length);
    at += length + 1;
    // A field a later version added is passed over, not refused: the rest of the file holds.
    if (IsSyncedField(edit.field)) read.push_back(std::move(edit));
  }
  if (at != body.size()) return false;
  *edits = std::move(read);
  return true;
}

QString ChangesetFileName(qint64 seq) {
  return QStringLiteral("%1%2").arg(seq, 12, 10, QLatin1Char('0')).arg(QLatin1String(kSuffix));
}

qint64 ChangesetSeq(const QString& fileName) {
  if (!fileName.endsWith(QLatin1String(kSuffix))) return 0;
  const QString digits = fileName.chopped(qsizetype(sizeof kSuffix) - 1);
  if (digits.isEmpty() || digits.front() == u'+' || digits.front() == u'-') return 0;
  bool ok = false;
  const qint64 seq = digits.toLongLong(&ok);
  return ok && seq > 0 ? seq : 0;
}
