#pragma once
// The user's side of the snippet library: opening it at start-up, searching, saving,
// deleting, exporting and backing up. Each asks, calls the store, tells and redraws.
#include <QString>

#include "app/app.h"
#include "store/outcome.h"

// Opens the snippet database at AppState's path, creating the file and its table, indexes
// and columns as needed; says "Failed to create database!" when the file opened but its
// table could not be made.
void OpenOrCreateDatabase(App& app);
// Puts the connection back on the library's path when the file was moved away meanwhile.
// Before a write: the start-up check has answered (FinishLibraryCheck), and the connection
// is on the library's path again should the file have been moved or removed.
void PrepareLibraryForWrite(App& app);
// Takes the answer of the start-up check running aside, waiting for it if need be: a damaged
// library is then opened read-only and reported. Nothing when no check is pending.
void FinishLibraryCheck(App& app);

// Refills the Result list from the database: rows whose command is LIKE the search text,
// pinned first, newest first. Keeps the list when there is no connection or the query
// fails. Then recomputes the page scroll bar and moves it to the top.
void RunSearch(App& app);

void SaveSnippet(App& app);
void DeleteSnippet(App& app, const QString& command);
void DeleteAllSnippets(App& app);

void ExportCsv(App& app);
void BackupDatabase(App& app);
// Asks for a file (Quorvil's CSV export, pet's snippets, a navi cheatsheet), imports it in
// one transaction and tells the counts; the list and page then show the library again.
void ImportSnippets(App& app);
// Replaces the library with a backup the user picks: checked, asked, the replaced library
// kept as a dated file, the list read again.
void RestoreDatabase(App& app);

// Whether the open library may be written: a damaged one is kept read-only for its rescue,
// so nothing is counted or remembered in it.
bool LibraryTakesWrites(const AppState& state);

// Counts a use of the snippet whose command is `command` (a copy or a paste from the window),
// in the library aside and in the list at once. A command the library does not hold counts
// nothing.
void NoteSnippetUse(App& app, const QString& command);

// What the user is told of a library that failed its quick check at start-up.
QString DamagedLibraryText(const QString& path, const Outcome& check);
// The message for a library file that is no database at all.
QString NotALibraryText(const QString& path);

// The current local date and time formatted with a Unicode date pattern ("yyyy-MM-dd").
QString FormatNow(System& system, const QString& pattern);
