#include "app/sync_flow.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSysInfo>

#include "app/application.h"
#include "app/library.h"
#include "app/message_box.h"
#include "app/preferences.h"
#include "app/program_events.h"
#include "sync/changeset.h"
#include "sync/engine.h"
#include "sync/history.h"
#include "sync/settings.h"
#include "sync/take_back.h"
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

constexpr int kSheetWidth = 640;
constexpr int kSheetHeight = 420;

// The sheet's lines: the newest ones, each with its number, and how many more the command
// lists.
QString HistoryLinesText(App& app) {
  QByteArray lines;
  QString error;
  if (!IsOpen(app.state.Database)) return QStringLiteral("The library is not open.");
  if (!SyncHistoryText(app.state.Database, ShownInWindow, &lines, &error)) return error;
  if (lines.isEmpty()) return QStringLiteral("No sync has settled anything yet.");
  QStringList shown = QString::fromUtf8(lines).split(u'\n', Qt::SkipEmptyParts);
  const qsizetype earlier = shown.size() - kHistoryLinesShown;
  if (earlier > 0) shown.resize(kHistoryLinesShown);
  QString text = shown.join(u'\n');
  if (earlier > 0) {
    text += QStringLiteral("\n... and %1 earlier (quorvil sync --history lists them all)")
                .arg(earlier);
  }
  return text;
}

void OpenHistorySheet(Toolkit& gui, const QString& status, const QString& lines) {
  constexpr int w = kSheetWidth, h = kSheetHeight;
  gui.BringToFront(window::Main);
  gui.OpenWindow(window::SyncHistorySheet, QString(), {0, 0, w, h}, WindowStyle::Sheet,
                 window::Main);
  gui.LoadFont(font::EditorTitleFont, QStringLiteral(".AppleSystemUIFont"), 14, true);
  const int title = gui.CreatePlainLabel(window::SyncHistorySheet, {0, 10, w, 25},
                                         QStringLiteral("Sync History"), true);
  gui.SetControlFont(title, font::EditorTitleFont);
  gui.CreateLabel(window::SyncHistorySheet, control::SyncHistoryStatus, {12, 40, w - 24, 52},
                  status);
  gui.CreateTextEditor(window::SyncHistorySheet, control::SyncHistoryLines,
                       {12, 96, w - 24, h - 96 - 80}, lines);
  gui.SetReadOnly(control::SyncHistoryLines, true);
  gui.CreatePlainLabel(window::SyncHistorySheet, {12, h - 74, 300, 25},
                       QStringLiteral("Take back the value replaced in line number:"));
  gui.CreateTextField(window::SyncHistorySheet, control::TakeBackField, {316, h - 74, 80, 25},
                      QString(), 12);
  gui.CreatePushButton(window::SyncHistorySheet, control::TakeBackButton, {404, h - 74, 100, 25},
                       QStringLiteral("Take Back"));
  gui.CreateLabel(window::SyncHistorySheet, control::SyncHistoryNote, {12, h - 42, w - 120, 34},
                  QString());
  gui.CreatePushButton(window::SyncHistorySheet, control::SyncHistoryCloseButton,
                       {w - 92, h - 37, 80, 25}, QStringLiteral("Close"));
  gui.BeginSheet(window::Main, window::SyncHistorySheet);
  gui.Focus(control::TakeBackField);
}

void EndHistorySheet(Toolkit& gui) {
  gui.EndSheet(window::Main, window::SyncHistorySheet);
  if (gui.WindowExists(window::SyncHistorySheet)) {
    gui.ReleaseFont(font::EditorTitleFont);
    gui.CloseWindow(window::SyncHistorySheet);
  }
  if (gui.WindowExists(window::Main)) gui.BringToFront(window::Main);
}

// The line typed is taken back as an edit of the window's own, which the sync after a write
// sends; a refusal is said under the field and changes nothing.
void TakeBackInSheet(App& app) {
  Toolkit& gui = app.gui;
  bool number = false;
  const qint64 line = gui.Text(control::TakeBackField).trimmed().toLongLong(&number);
  if (!number || line <= 0) {
    gui.SetText(control::SyncHistoryNote,
                QStringLiteral("Type the number at the start of a line."));
    return;
  }
  PrepareLibraryForWrite(app);
  if (!IsOpen(app.state.Database)) {
    gui.SetText(control::SyncHistoryNote, QStringLiteral("The library is not open."));
    return;
  }
  QString done;
  const Outcome outcome = TakeBackReplacedValue(app.state.Database, line, &done);
  gui.SetText(control::SyncHistoryNote,
              outcome ? done + QStringLiteral(" (sent at the next sync)")
                      : QStringLiteral("Nothing taken back: ") + outcome.error);
  if (outcome && gui.WindowExists(window::Main)) {
    RunSearch(app);
    RenderPage(app);
  }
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
  app.state.SyncDueAtMs = QDateTime::currentMSecsSinceEpoch() + delayMs;
  app.gui.PostAfter(delayMs, {ProgramEvent, program_event::SyncDue, scheduling});
}

namespace {

// A change in the folder: a sync a moment later, unless one is due sooner already. Each
// change of a burst would otherwise put it off again, for as long as the burst lasts.
void SyncFolderChanged(App& app) {
  if (app.state.SyncDueAtMs - QDateTime::currentMSecsSinceEpoch() <= kSyncAfterFolderChangeMs)
    return;
  ScheduleSync(app, kSyncAfterFolderChangeMs);
}

// Watches what another device's file changes: its subfolder, the folder of subfolders (a
// device new to it), and the chosen folder until that one is there. This device's own
// subfolder is left out, so its own writes set off no sync.
void WatchSyncFolder(App& app, const SyncSettings& settings) {
  AppState& state = app.state;
  if (!state.SyncFolderWatch && settings.folder.isEmpty()) return;
  if (!state.SyncFolderWatch) {
    state.SyncFolderWatch = new QFileSystemWatcher(&app.gui);
    QObject::connect(state.SyncFolderWatch, &QFileSystemWatcher::directoryChanged,
                     state.SyncFolderWatch, [&app] { SyncFolderChanged(app); });
  }
  QStringList wanted;
  const QString root = SyncRootIn(settings.folder);
  if (QFileInfo(root).isDir()) {
    wanted << root;
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (name.toUtf8() != settings.device && IsDeviceId(name.toUtf8())) wanted << root + u'/' + name;
  } else if (!settings.folder.isEmpty()) {
    wanted << settings.folder;
  }
  QFileSystemWatcher& watch = *state.SyncFolderWatch;
  QStringList gone;
  for (const QString& path : watch.directories())
    if (!wanted.contains(path)) gone << path;
  if (!gone.isEmpty()) watch.removePaths(gone);
  QStringList added;
  for (const QString& path : wanted)
    if (!watch.directories().contains(path)) added << path;
  if (!added.isEmpty()) watch.addPaths(added);
}

}  // namespace

void SyncWhenDue(App& app, int scheduling) {
  AppState& state = app.state;
  if (scheduling != state.SyncScheduling) return;  // a later one is queued
  ScheduleSync(app, kSyncEveryMs);
  // The settings are read each time: `quorvil sync --folder` may have set them up since.
  const QString settingsFile = PreferencesFilePath(app);
  SyncSettings settings = ReadSyncSettings(settingsFile);
  if (settings.folder.isEmpty() || !LibraryReadyToSync(app)) {
    WatchSyncFolder(app, settings);  // nothing to watch once sync is no longer set up
    return;
  }
  SyncOnce(app, settingsFile, settings);
  WatchSyncFolder(app, settings);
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
  WatchSyncFolder(app, settings);
  ScheduleSync(app, kSyncEveryMs);  // the next one a full interval after this
  if (outcome) {
    ShowMessageBox(app, QStringLiteral("Sync Complete!"), settings.lastResult, kMessageNoteIcon);
  } else {
    ShowMessageBox(app, QStringLiteral("Sync failed."), settings.lastResult, kMessageStopIcon);
  }
}

void ShowSyncHistory(App& app) {
  Toolkit& gui = app.gui;
  // The sheet belongs to the snippet window; from the tray's menu the window comes first.
  if (!gui.WindowExists(window::Main)) ShowMainWindow(app, WindowOrigin::FromStatusItem);
  if (!gui.WindowExists(window::Main)) return;
  OpenHistorySheet(gui, SyncStatusText(ReadSyncSettings(PreferencesFilePath(app))),
                   HistoryLinesText(app));
  // As the shortcut sheet does: what the user does elsewhere meanwhile is dropped, what the
  // program sent itself (a timed sync among them) is handed back when the sheet ends.
  std::vector<Event> handBack;
  for (;;) {
    const Event event = gui.WaitEvent();
    if (event.kind == ProgramEvent) {
      handBack.push_back(event);
      if (event.id != program_event::Terminate) continue;
      EndHistorySheet(gui);
      gui.PutBack(handBack);
      return;
    }
    if (event.kind != ControlEvent) continue;
    if (event.id == control::TakeBackButton ||
        (event.id == control::TakeBackField && event.subKind == EnteredSubKind)) {
      TakeBackInSheet(app);
    } else if (event.id == control::SyncHistoryCloseButton) {
      EndHistorySheet(gui);
      gui.PutBack(handBack);
      return;
    }
  }
}
