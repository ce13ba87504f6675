#pragma once
// The snippet library on disk: where it lives, and making sure the connection holds it with
// its table, indexes, columns and settings.
#include <QString>

#include "store/database.h"
#include "store/outcome.h"

constexpr qsizetype kDatabasePathCapacity = 255;

// The library's path in the user's data folder (no trailing slash), at most 255 characters.
QString LibraryPath(const QString& dataFolder);

// Opens the library at `path`, creating its folder, the file and its table, indexes and
// columns as needed. When the file cannot be created or opened the connection stays absent;
// when it opens but the table cannot be made it stays open. Either way the outcome carries
// "Failed to create database!" and SQLite's message.
Outcome OpenOrCreateLibrary(SnippetDatabase& db, const QString& path);

// When the open file has been removed or renamed while the program runs, writes would go
// to a file no one can find again. Before a write this puts the connection back on the
// path: a path left empty first receives a copy of everything the old file holds; a
// path that now holds another file is opened as it is.
void FollowLibraryFile(SnippetDatabase& db, const QString& path);
