#include "store/backup.h"

#include "app/app.h"
#include "app/message_box.h"
#include "store/database.h"
#include "store/dates.h"
#include "ui/identifiers.h"

void BackupDatabase(App& app) {
  SnippetDatabase& db = app.state.Database;
  QString folder = app.os.system.HomeFolder();
  if (!folder.endsWith(u'/')) folder += u'/';
  const QString pattern = DatePattern(app.os.system.LocaleIdentifier(), QStringLiteral("MMddyyyy"),
                                      QStringLiteral("ddMMyyyy"));
  const QString path =
      folder + QStringLiteral("Quorvil_Backup_") + FormatNow(app, pattern) + QStringLiteral(".db");
  // The path is bound, never spliced into the statement: quotes in a home folder stay data.
  if (Execute(db, QStringLiteral("VACUUM INTO ?1;"), {path})) {
    ShowMessageBox(app, QStringLiteral("Success!"), QStringLiteral("Database backed up to: ") + path,
                   kMessageNoteIcon);
    app.os.sound.Play(SoundKind::Done);
    app.os.workspace.RevealFile(path);
  } else {
    ShowMessageBox(app, QStringLiteral("Error!"),
                   QStringLiteral("Failed to backup database: ") + LastErrorText(db),
                   kMessageStopIcon);
  }
  if (app.gui.WindowExists(window::Main)) {
    app.gui.BringToFront(window::Main);
    app.gui.Focus(control::SearchField);
  }
}
