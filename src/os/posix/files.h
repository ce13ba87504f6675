#pragma once
// What every POSIX system can do where a faster call of its own is missing.

// A hard link at `to`, which fails with EEXIST when the name is taken, then `from` removed:
// never replaces, on any file system with hard links. False with errno set.
bool LinkInPlace(const char* from, const char* to);
