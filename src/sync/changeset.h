#pragma once
// One device's changes as a file in the shared folder: the field edits it made since its
// last file, in order, closed by a checksum of everything before it. A file the folder sync
// has not finished copying fails the checksum and is read again later.
#include <QByteArray>
#include <QString>
#include <map>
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

// Everything a device held after writing its changeset `seq`: each field's last edit, and
// how far it had read each device's files. A device that has read nothing yet starts from
// the newest snapshot of each device and the files after it, instead of every file there is.
// A file of its own kind beside the changesets, which readers that know none pass over.
struct Snapshot {
  QByteArray device;
  qint64 seq = 0;
  std::map<QByteArray, qint64> applied;  // device: the last of its files read
  std::vector<FieldEdit> fields;
};
QByteArray EncodeSnapshot(const Snapshot& snapshot);
// False for a snapshot incomplete, damaged, or not the one its name gives.
bool DecodeSnapshot(const QByteArray& bytes, const QByteArray& device, qint64 seq,
                    Snapshot* snapshot);
QString SnapshotFileName(qint64 seq);
qint64 SnapshotSeq(const QString& fileName);

// The name of file `seq`: its number padded, so the files list in order.
QString ChangesetFileName(qint64 seq);
// The number in a changeset's file name, or 0 for another name.
qint64 ChangesetSeq(const QString& fileName);
