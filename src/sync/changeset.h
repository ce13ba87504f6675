#pragma once
// One device's changes as a file in the shared folder: the field edits it made since its
// last file, in order, closed by a checksum of everything before it. A file the folder sync
// has not finished copying fails the checksum and is read again later.
#include <QByteArray>
#include <QString>
#include <vector>

// The fields of a snippet that travel, each with a clock of its own. `deleted` is a field
// like the others, so a deletion meets an edit by the same rule.
inline constexpr const char* kSyncedFields[] = {"command", "description", "category", "notes",
                                                "pin",     "date",        "deleted"};

// Which edit of a field is newer: the later clock, then the device id, then the value,
// each compared by its bytes, so every device picks the same one.
struct Stamp {
  qint64 clock = 0;
  QByteArray device;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

struct FieldEdit {
  QByteArray uid;    // the snippet, the same on every device
  QByteArray field;  // one of kSyncedFields
  QByteArray value;  // UTF-8; "0" or "1" for pin and deleted
  Stamp stamp;
  Stamp base;  // the edit this one replaced on its device (clock 0: none), to tell a
               // conflict from an edit made over the other
};

// Whether `a` wins over `b`.
bool Newer(const FieldEdit& a, const FieldEdit& b);

// A device id as it may name a folder: 1 to 64 of A-Z a-z 0-9 _ - (and not starting with
// a dash or a dot).
bool IsDeviceId(QByteArrayView id);
bool IsSyncedField(QByteArrayView field);

QByteArray EncodeChangeset(const QByteArray& device, qint64 seq,
                           const std::vector<FieldEdit>& edits);
// False for a file that is incomplete, damaged or not one of these; `edits` is filled only
// for a whole file whose device and sequence number are the ones its name gave.
bool DecodeChangeset(const QByteArray& bytes, const QByteArray& device, qint64 seq,
                     std::vector<FieldEdit>* edits);

// The name of file `seq`: its number padded, so the files list in order.
QString ChangesetFileName(qint64 seq);
// The number in a changeset's file name, or 0 for another name.
qint64 ChangesetSeq(const QString& fileName);
