#pragma once
// Writing the user's files so that only the user can read them and a crash never leaves a
// half-written file under the final name.
#include <QString>

#include "store/outcome.h"

// Owner-only access (0600) to the file, whatever the umask made of it.
bool MakeOwnerOnly(const QString& path);
// Makes a new, empty, owner-only file beside `path` with a unique name and returns that
// name; the empty text (and the reason in `error`) when it cannot be made.
QString MakePartialFileBeside(const QString& path, QString* error);
// Flushes the file's contents to the device.
bool SyncFile(const QString& path);
// Moves the finished `partial` file to `path`. `path` may hold only nothing or an empty
// regular file; anything else there — a file with contents, a folder, a symbolic link,
// dangling or not — is left alone and the move refused, so a planted link never redirects
// the user's data. The folder is synced afterwards so the new name survives a crash.
Outcome PutInPlace(const QString& partial, const QString& path);
