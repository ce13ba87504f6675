#pragma once
// The window's syncs through the sync folder (set up by the gear menu's Sync Folder... or
// `quorvil sync --folder`): shortly after start, a few seconds after each write, and every
// minute while it runs, and soon after another device's file lands in the folder, so edits
// made on other devices arrive without a restart.
#include "app/app.h"

constexpr int kSyncAtStartMs = 1000;
constexpr int kSyncAfterWriteMs = 3000;
constexpr int kSyncEveryMs = 60000;
// After the sync folder changed (another device's file landing): soon, once the folder
// program's burst of renames is over; the minute's sync stays for folders no watch sees.
constexpr int kSyncAfterFolderChangeMs = 1000;

// Queues a sync `delayMs` from now in place of any queued before.
void ScheduleSync(App& app, int delayMs);
// A queued sync's time has come: runs it when it is the latest one queued and sync is set
// up, redraws the list when it brought changes, and queues the next.
void SyncWhenDue(App& app, int scheduling);
// The gear menu's Sync Folder...: asks for the folder and this device's name, stores them as
// `quorvil sync --folder DIR --device NAME` does, syncs once and says how it went.
void ChooseSyncFolder(App& app);
// The gear menu's Sync History...: a sheet with how the last sync went, what the syncs
// settled (numbered lines) and a field to take a replaced value back by its number.
void ShowSyncHistory(App& app);
