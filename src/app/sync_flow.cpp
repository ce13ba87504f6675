#include "app/sync_flow.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSysInfo>

#include "app/library.h"
#include "app/message_box.h"
#include "app/preferences.h"
#include "app/program_events.h"
#include "sync/changeset.h"
#include "sync/engine.h"
#include "sync/history.h"
#include "sync/settings.h"
#include "ui/identifiers.h"
#include "ui/result_page.h"

namespace {

// Sync History shows the newest lines; `quorvil sync --history` lists them all.
constexpr int kHistoryLinesShown = 50;

// A library being checked, or found damaged and opened read-only, is not written.
bool LibraryReadyToSync(App& app) {
  return IsOpen(app.state.Database) && !app.state.PendingCheck;
}

// One sync with `settings`, its outcome stored with them; the list is drawn again when it
// brought changes.
Outcome SyncOnce(App& app, const QString& settingsFile, SyncSettings& settings) {
  AppState& state = app.state;
  if (!IsDeviceId(settings.device)) settings.device = NewDeviceId();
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
  return outcome;
}

// A stored value on one line of the history window, cut to a readable length.
QByteArray ShownInWindow(const QByteArray& value) {
  QByteArray out;
  for (const char c : value.left(200)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f)
      out += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
    else
      out += c;
  }
  if (value.size() > 200) out += "...";
  return out;
}

QString SyncStatusText(const SyncSettings& settings) {
  if (settings.folder.isEmpty())
    return QStringLiteral("Sync is not set up: choose Sync Folder... in this menu.");
  const QString text =
      QStringLiteral("Folder: %1\nDevice: %2\n").arg(settings.folder, settings.deviceName);
  if (settings.lastSyncMs <= 0) return text + QStringLiteral("Last sync: never");
  return text + QStringLiteral("Last sync: %1%2%3")
                    .arg(SyncLocalTime(settings.lastSyncMs),
                         settings.lastFailed ? QStringLiteral(" failed: ") : QStringLiteral(": "),
                         settings.lastResult);
}

}  // namespace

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
  if (settings.folder.isEmpty() || !LibraryReadyToSync(app)) return;
  SyncOnce(app, settingsFile, settings);
}

void ChooseSyncFolder(App& app) {
  const QString settingsFile = PreferencesFilePath(app);
  SyncSettings settings = ReadSyncSettings(settingsFile);
  const QString folder =
      app.os.alerts.ChooseFolder(QStringLiteral("Choose the folder your sync program shares"),
                                 settings.folder);
  if (folder.isEmpty()) return;
  QString name;
  const QString proposed =
      settings.deviceName.isEmpty() ? QSysInfo::machineHostName() : settings.deviceName;
  if (!app.os.alerts.AskText(QStringLiteral("Sync Folder"),
                             QStringLiteral("The name of this device in Sync History:"), proposed,
                             &name)) {
    return;
  }
  name = name.trimmed();
  if (name.isEmpty() || name.contains(u'\n')) {
    ShowMessageBox(app, QStringLiteral("Error!"),
                   QStringLiteral("The device needs a name on one line."), kMessageStopIcon);
    return;
  }
  const QFileInfo chosen(folder);
  if (!chosen.isDir()) {
    ShowMessageBox(app, QStringLiteral("Error!"),
                   QStringLiteral("%1 is not a folder.").arg(folder), kMessageStopIcon);
    return;
  }
  settings.folder = chosen.absoluteFilePath();
  settings.deviceName = name;
  if (!IsDeviceId(settings.device)) settings.device = NewDeviceId();
  if (!WriteSyncSettings(settingsFile, settings)) {
    ShowMessageBox(app, QStringLiteral("Error!"),
                   QStringLiteral("Cannot write the settings file %1.").arg(settingsFile),
                   kMessageStopIcon);
    return;
  }
  if (!LibraryReadyToSync(app)) {
    ShowMessageBox(app, QStringLiteral("Sync is set up."),
                   QStringLiteral("The library is not ready to be written yet; it syncs as soon "
                                  "as it is."),
                   kMessageNoteIcon);
    return;
  }
  const Outcome outcome = SyncOnce(app, settingsFile, settings);
  ScheduleSync(app, kSyncEveryMs);  // the next one a full interval after this
  if (outcome) {
    ShowMessageBox(app, QStringLiteral("Sync Complete!"), settings.lastResult, kMessageNoteIcon);
  } else {
    ShowMessageBox(app, QStringLiteral("Sync failed."), settings.lastResult, kMessageStopIcon);
  }
}

void ShowSyncHistory(App& app) {
  const SyncSettings settings = ReadSyncSettings(PreferencesFilePath(app));
  QString text = SyncStatusText(settings) + QStringLiteral("\n\n");
  QByteArray lines;
  QString error;
  if (!IsOpen(app.state.Database)) {
    text += QStringLiteral("The library is not open.");
  } else if (!SyncHistoryText(app.state.Database, ShownInWindow, &lines, &error)) {
    text += error;
  } else if (lines.isEmpty()) {
    text += QStringLiteral("No sync has settled anything yet.");
  } else {
    QStringList shown = QString::fromUtf8(lines).split(u'\n', Qt::SkipEmptyParts);
    const qsizetype earlier = shown.size() - kHistoryLinesShown;
    if (earlier > 0) shown.resize(kHistoryLinesShown);
    text += shown.join(u'\n');
    if (earlier > 0) {
      text += QStringLiteral("\n... and %1 earlier (quorvil sync --history lists them all)")
                  .arg(earlier);
    }
  }
  ShowMessageBox(app, QStringLiteral("Sync History"), text, kMessageNoteIcon);
}
