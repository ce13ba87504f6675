// `quorvil sync`: sets up sync through a folder the user already syncs, syncs once, or
// tells how the last sync went and what it settled.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSysInfo>
#include <map>

#include "cli/commands.h"
#include "cli/support.h"
#include "cli/visible_text.h"
#include "store/identity.h"
#include "sync/changeset.h"
#include "sync/engine.h"
#include "sync/history.h"
#include "sync/settings.h"
#include "sync/take_back.h"

namespace {

QString SettingsFile() { return SettingsPath(SettingsFolder()); }

// A value from the history as the terminal may show it: control characters escaped, cut
// to one screen line.
QByteArray Shown(const QByteArray& value) {
  // The limit counts bytes of the raw value, before escaping, so the result can be longer than
  // 200. A value of exactly 200 bytes is shown whole; one of 201 loses its last byte and gets the
  // dots.
  QByteArray out;
  AppendVisible(out, value.left(200));
  if (value.size() > 200) out += "...";
  return out;
}

// Reports from the saved settings and the library without syncing. The text is gathered first and
// written at the end, so a library that fails to open leaves stdout empty. Sync not being set up
// is an answer here, with status 0, while a plain sync treats it as a failure.
int Status(const SyncSettings& settings) {
  QByteArray out;
  if (settings.folder.isEmpty()) {
    out += "sync is not set up (quorvil sync --folder DIR [--device NAME])\n";
    return WriteOut(out) ? 0 : kExitFailure;
  }
  out += "folder: " + settings.folder.toUtf8() + '\n';
  out += "device: " + settings.deviceName.toUtf8() + " (" + settings.device + ")\n";
  // Zero stands for a sync that has never run; RunSync stores the time of each attempt, failed
  // ones included.
  if (settings.lastSyncMs > 0) {
    out += "last sync: " + SyncLocalTime(settings.lastSyncMs).toUtf8() +
           (settings.lastFailed ? " failed: " : ": ") + settings.lastResult.toUtf8() + '\n';
  } else {
    out += "last sync: never\n";
  }
  // Files the other devices wrote that this one has not read yet.
  SnippetDatabase db;
  // Runs on every return from here on, also after OpenLibraryFor has failed and closed the
  // connection itself, so Close has to bear a second call.
  const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
  if (!OpenLibraryFor(db, LibraryUse::Read, QStringLiteral("sync"))) return kExitFailure;
  std::map<QString, qint64> applied;
  // Holds, for each device, the number up to which its files count as applied.
  Statement rows = Query(db, QStringLiteral("SELECT device, seq FROM sync_applied"));
  while (rows && rows.NextRow()) applied[rows.ColumnText(0)] = rows.ColumnInteger64(1);
  int waiting = 0;
  const QString root = SyncRootIn(settings.folder);
  for (const QString& device : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    // This device's own folder is no news to it, and folders whose names are not device ids are
    // not part of the count.
    if (device.toUtf8() == settings.device || !IsDeviceId(device.toUtf8())) continue;
    // Counts files numbered above the applied one: with 7 applied and files 7, 8 and 9 present,
    // two are waiting. A device without a row reads as 0, as the map makes the missing entry.
    for (const QString& file : QDir(root + u'/' + device).entryList(QDir::Files))
      if (ChangesetSeq(file) > applied[device]) ++waiting;
  }
  out += "files from other devices not applied yet: " + QByteArray::number(waiting) + '\n';
  return WriteOut(out) ? 0 : kExitFailure;
}

// Each line the syncs wrote down, newest first.
int History() {
  SnippetDatabase db;
  const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
  if (!OpenLibraryFor(db, LibraryUse::Read, QStringLiteral("sync"))) return kExitFailure;
  QByteArray out;
  QString error;
  // Shown is handed over as the way to display values. Nothing is written until the whole text is
  // there, so an error leaves no partial list on stdout.
  if (!SyncHistoryText(db, Shown, &out, &error)) {
    PrintError(QStringLiteral("sync"), error);
    return kExitFailure;
  }
  return WriteOut(out) ? 0 : kExitFailure;
}

// Puts back the value a line of the history replaced, as `quorvil edit` would; the next
// sync sends it.
int TakeBack(const QString& lineText) {
  const QString name = QStringLiteral("sync");
  bool number = false;
  // Text that is no number, an empty text and a number too large for 64 bits all clear the flag.
  // Zero and negative numbers are refused as well, since lines count from 1.
  const qint64 line = lineText.toLongLong(&number);
  if (!number || line <= 0) {
    PrintError(name, QStringLiteral("'%1' is no line number of quorvil sync --history").arg(lineText));
    return kExitUsage;
  }
  SnippetDatabase db;
  const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
  // Opened for Write because taking a value back changes the library.
  if (!OpenLibraryFor(db, LibraryUse::Write, name)) return kExitFailure;
  QString done;
  const Outcome outcome = TakeBackReplacedValue(db, line, &done);
  if (!outcome) {
    // A code other than 0 comes from SQLite and is put into words by DatabaseProblem. With code 0
    // the outcome's text is already the full reason, such as a refusal, and is printed as it is.
    PrintError(name, outcome.code != 0 ? DatabaseProblem(outcome.code, outcome.error,
                                                         LibraryFilePath(), db.busyTimeoutMs)
                                       : outcome.error);
    return kExitFailure;
  }
  return WriteOut((done + u'\n').toUtf8()) ? 0 : kExitFailure;
}

}  // namespace

// The three reporting options branch off first and leave the settings file alone. Otherwise the
// options are checked and merged into the settings, saved if any were given, and then one sync
// runs, so setting up also syncs at once.
int RunSync(const QStringList& arguments) {
  const QString name = QStringLiteral("sync");
  const auto parsed = ParseArguments(
      name, arguments,
      {{"--folder", true},
                                       {"--device", true},
                                       {"--status", false},
                                       {"--history", false},
                                       {"--take-back", true}},
                                      0);
  if (!parsed) return kExitUsage;
  SyncSettings settings = ReadSyncSettings(SettingsFile());
  if (parsed->has("--status") || parsed->has("--history") || parsed->has("--take-back")) {
    // The map has one entry per option name, so a second entry means a different option was given
    // too: "--status --device X" is refused.
    if (parsed->values.size() > 1) {
      PrintError(name, QStringLiteral("--status, --history and --take-back take no other option"));
      return kExitUsage;
    }
    if (parsed->has("--take-back")) return TakeBack(parsed->value("--take-back"));
    return parsed->has("--status") ? Status(settings) : History();
  }
  // Once a folder is set, --device alone is allowed and renames this device.
  if (parsed->has("--device") && !parsed->has("--folder") && settings.folder.isEmpty()) {
    PrintError(name, QStringLiteral("--device needs --folder the first time"));
    return kExitUsage;
  }
  if (parsed->has("--folder")) {
    const QFileInfo folder(parsed->value("--folder"));
    if (!folder.isDir()) {
      PrintError(name, QStringLiteral("%1 is not a folder (make it, or choose the folder your "
                                      "sync program shares)")
                           .arg(parsed->value("--folder")));
      return kExitFailure;
    }
    // Stored as an absolute path, because later syncs may start from another working directory.
    settings.folder = folder.absoluteFilePath();
  }
  if (parsed->has("--device")) {
    const QString device = parsed->value("--device").trimmed();
    // The name is trimmed first, so one made of blanks counts as empty. A line break inside it
    // would split the device line that --status prints.
    if (device.isEmpty() || device.contains(u'\n')) {
      PrintError(name, QStringLiteral("the device needs a name on one line"));
      return kExitUsage;
    }
    settings.deviceName = device;
  }
  // Checked after --folder has been merged in, so the first set-up passes.
  if (settings.folder.isEmpty()) {
    PrintError(name, QStringLiteral("sync is not set up: quorvil sync --folder DIR [--device NAME]"));
    return kExitFailure;
  }
  // A valid id is kept, as the other devices know this one's changes by it. A new one is made only
  // when the settings hold none that is valid.
  if (!IsDeviceId(settings.device)) settings.device = NewDeviceId();
  if (settings.deviceName.isEmpty()) settings.deviceName = QSysInfo::machineHostName();
  // Saved before the sync, so the folder and name survive a library that will not open or a sync
  // that fails. Without these options the settings are written once, after the sync.
  if ((parsed->has("--folder") || parsed->has("--device")) &&
      !WriteSyncSettings(SettingsFile(), settings)) {
    PrintError(name, QStringLiteral("cannot write the settings file %1").arg(SettingsFile()));
    return kExitFailure;
  }

  SnippetDatabase db;
  const auto closeAtEnd = qScopeGuard([&db] { Close(db); });
  // Write lets a new device start without a library: it is created here and then filled by the
  // merge.
  if (!OpenLibraryFor(db, LibraryUse::Write, name)) return kExitFailure;
  SyncReport report;
  // One reading of the clock serves both the sync and the time that --status shows.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const Outcome outcome = SyncLibrary(db, settings.folder, settings.device, now, &report);
  // Recorded before the outcome is looked at, so --status can also tell of a failed sync and its
  // reason. A library that could not be opened returns earlier and leaves the previous record in
  // place.
  settings.lastSyncMs = now;
  settings.lastFailed = !outcome;
  settings.lastResult = outcome ? SyncReportText(report) : outcome.error;
  WriteSyncSettings(SettingsFile(), settings);
  if (!outcome) {
    PrintError(name, outcome.error);
    return kExitFailure;
  }
  // Prints the same text that was stored, so a later --status repeats what this run said.
  return WriteOut((settings.lastResult + u'\n').toUtf8()) ? 0 : kExitFailure;
}
