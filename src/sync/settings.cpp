/*
 * Keeps the sync settings as six keys in the Sync group of an INI file. The reader and the writer
 * must use the same key names: a key renamed in one alone reads back as empty, 0 or false.
 */
#include "sync/settings.h"

#include <QSettings>

#include "store/files.h"

SyncSettings ReadSyncSettings(const QString& settingsFile) {
  QSettings store(settingsFile, QSettings::IniFormat);
  store.beginGroup(QStringLiteral("Sync"));
  SyncSettings settings;
  // A missing key gives an invalid QVariant, which converts to an empty string, so a new file
  // reads as sync not set up.
  settings.folder = store.value(QStringLiteral("Folder")).toString();
  settings.device = store.value(QStringLiteral("Device")).toString().toUtf8();
  settings.deviceName = store.value(QStringLiteral("DeviceName")).toString();
  settings.lastSyncMs = store.value(QStringLiteral("LastSync")).toLongLong();
  settings.lastResult = store.value(QStringLiteral("LastResult")).toString();
  settings.lastFailed = store.value(QStringLiteral("LastFailed")).toBool();
  return settings;
}

bool WriteSyncSettings(const QString& settingsFile, const SyncSettings& settings) {
  QSettings store(settingsFile, QSettings::IniFormat);
  store.beginGroup(QStringLiteral("Sync"));
  store.setValue(QStringLiteral("Folder"), settings.folder);
  store.setValue(QStringLiteral("Device"), QString::fromUtf8(settings.device));
  store.setValue(QStringLiteral("DeviceName"), settings.deviceName);
  store.setValue(QStringLiteral("LastSync"), settings.lastSyncMs);
  store.setValue(QStringLiteral("LastResult"), settings.lastResult);
  store.setValue(QStringLiteral("LastFailed"), settings.lastFailed);
  store.endGroup();
  // Writes the file now rather than in the destructor, so that status() below can report a failed
  // write.
  store.sync();
  MakeOwnerOnly(settingsFile);
  return store.status() == QSettings::NoError;
}
