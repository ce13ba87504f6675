#pragma once
// Where this device syncs to and what it is called, kept in the program's settings file
// (the window's menu and `quorvil sync --folder` write the same keys), with the outcome of
// the last sync for the window's status and `quorvil sync --status`.
#include <QString>

struct SyncSettings {
  QString folder;      // empty: sync is not set up
  QByteArray device;   // this device's subfolder name, made once
  QString deviceName;  // what the user calls it
  qint64 lastSyncMs = 0;
  QString lastResult;  // one line
  bool lastFailed = false;
};

SyncSettings ReadSyncSettings(const QString& settingsFile);
bool WriteSyncSettings(const QString& settingsFile, const SyncSettings& settings);
