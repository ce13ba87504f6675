#pragma once
// Sync through a folder the user already syncs with another program (Syncthing, a cloud
// drive, a git repository). Every device writes its edits into a subfolder of its own and
// reads the others'; a field edited on two devices keeps the later edit, the same on every
// device. The `commands` table stays what the window and the export read: sync keeps its
// clocks in tables of its own and writes the merged snippets back into it.
#include <QString>

#include "store/database.h"
#include "store/outcome.h"

// Where the devices' subfolders are, in the folder the user chose.
QString SyncRootIn(const QString& folder);

struct SyncReport {
  QString written;       // the file this device wrote, or empty when it had nothing new
  int editsSent = 0;
  int filesApplied = 0;  // the other devices' files read this time
  int editsApplied = 0;  // their edits that changed a field here
  int filesWaiting = 0;  // files not complete yet (still being copied in), left for later
  int conflicts = 0;     // a field edited on two devices: the later edit kept
  int restored = 0;      // snippets back because an edit came after their deletion
  int merged = 0;        // two snippets with one command made one
  int unpinned = 0;      // pins past the limit after a merge
  bool rebuilt = false;  // the library was replaced (a restore): its state sent as edits
  int snapshotsRead = 0;         // a new device's start: other devices' snapshots read
  bool snapshotWritten = false;  // this device wrote a snapshot of everything it holds
  QString snapshotProblem;       // why a snapshot due could not be written (tried again later)
};

// A device writes a snapshot of everything it holds once this many of its changesets came
// after its last one, or sooner once they hold more bytes than that snapshot did: a device
// that joins later reads each device's newest snapshot and the files after it, about twice
// a snapshot's bytes at most, however long the others have synced.
constexpr int kChangesetsBetweenSnapshots = 50;

// One sync of the open library: its changes since the last sync go out as one file, the
// other devices' new files come in, in one transaction. `deviceId` names this device's
// subfolder (IsDeviceId); `nowMs` is the time the clocks start from. A device that has read
// no other device's file yet starts from their snapshots.
Outcome SyncLibrary(SnippetDatabase& db, const QString& folder, const QByteArray& deviceId,
                    qint64 nowMs, SyncReport* report,
                    int changesetsBetweenSnapshots = kChangesetsBetweenSnapshots);

// The report as one line for the user.
QString SyncReportText(const SyncReport& report);

// A new device id: random, so two devices never share one.
QByteArray NewDeviceId();
