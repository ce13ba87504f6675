#pragma once
// Moving a finished file into place without ever replacing what is there, as each operating
// system offers it.

// Renames `from` to `to` in one step unless `to` exists. False with errno set otherwise
// (EEXIST when the name is taken, even when it appeared a moment ago).
bool RenameWithoutReplacing(const char* from, const char* to);
