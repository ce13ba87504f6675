#pragma once
// Writing the user's files so that only the user can read them and a crash never leaves a
// half-written file under the final name.
#include <QString>
#include <QStringList>

#include "store/outcome.h"

// Owner-only access (0600) to the file, whatever the umask made of it.
bool MakeOwnerOnly(const QString& path);
// Makes a new, empty, owner-only file beside `path` with a unique name (".<name>.partial-
// XXXXXX") and returns that name; the empty text (and the reason in `error`) when it cannot
// be made. With `held`, the file is also held (a lock of its own, kept by the descriptor put
// there until ReleasePartial) so that RemoveAbandonedPartials leaves it alone meanwhile.
QString MakePartialFileBeside(const QString& path, QString* error, int* held = nullptr);
void ReleasePartial(int held);
// Removes the partial files in `folder` whose name starts with "." + one of `prefixes`
// that no running process holds, with the journals SQLite made beside them: what a backup,
// restore or export killed half way left. Returns how many files went.
int RemoveAbandonedPartials(const QString& folder, const QStringList& prefixes);
// Flushes the file's contents to the device.
bool SyncFile(const QString& path);
// Moves the finished `partial` file to `path`. `path` may hold only nothing or an empty
// regular file; anything else there — a file with contents, a folder, a symbolic link,
// dangling or not — is left alone and the move refused, so a planted link never redirects
// the user's data. The folder is synced afterwards so the new name survives a crash.
Outcome PutInPlace(const QString& partial, const QString& path);

// Makes `folder` and any folder missing above it with owner-only access (0700), whatever the
// umask; folders there already are left as they are. False when one cannot be made.
bool MakeOwnerOnlyFolders(const QString& folder);
// Why the library at `libraryPath` or the folder holding it cannot be trusted with the
// user's snippets: owned by another user, or writable by other users (group-writable counts
// unless the group is the user's own). One line naming it; empty when both are the user's
// alone or do not exist yet.
QString UntrustedPlaceProblem(const QString& libraryPath);
