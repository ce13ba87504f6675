#include "app/sync_flow.h"

#include <QDateTime>
#include <QSysInfo>

#include "app/library.h"
#include "app/preferences.h"
#include "app/program_events.h"
#include "sync/engine.h"
#include "sync/settings.h"
#include "ui/identifiers.h"
#include "ui/result_page.h"

void ScheduleSync(App& app, int delayMs) {
  const int scheduling = ++app.state.SyncScheduling;
  app.gui.PostAfter(delayMs, {ProgramEvent, program_event::SyncDue, scheduling});
}

void SyncWhenDue(App& app, int scheduling) {
  AppState& state = app.state;
  if (scheduling != state.SyncScheduling) return;  // a later one is queued
  ScheduleSync(app, kSyncEveryMs);
  // The settings are read each time: `quorvil sync --folder` may have set them up since.
  const QString settingsFile = PreferencesFilePath(app);
  SyncSettings settings = ReadSyncSettings(settingsFile);
  if (settings.folder.isEmpty() || !IsOpen(state.Database)) return;
  // A library being checked, or found damaged and opened read-only, is not written.
  if (state.PendingCheck) return;
  if (settings.device.isEmpty()) settings.device = NewDeviceId();
  if (settings.deviceName.isEmpty()) settings.deviceName = QSysInfo::machineHostName();
  SyncReport report;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  FollowLibraryFile(state.Database, state.DatabasePath);
  const Outcome outcome = SyncLibrary(state.Database, settings.folder, settings.device, now, &report);
  settings.lastSyncMs = now;
  settings.lastFailed = !outcome;
  settings.lastResult = outcome ? SyncReportText(report) : outcome.error;
  WriteSyncSettings(settingsFile, settings);
  const bool changed = report.editsApplied > 0 || report.merged > 0 || report.unpinned > 0 ||
                       report.restored > 0;
  if (outcome && changed && app.gui.WindowExists(window::Main)) {
    RunSearch(app);
    RenderPage(app);
  }
}
