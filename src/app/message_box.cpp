/*
 * Turns flag bits into an alert, runs it and maps the pressed button's position back to a result
 * code. Titles go in as yes, no, cancel, and the answer is read in that same order.
 */
#include "app/message_box.h"

#include "app/app.h"

// Only the first two letters count, so "de-AT" gives Ja, Nein, Abbrechen; an empty or unlisted
// language gives English.
AnswerTitles AnswerTitlesFor(const QString& preferredLanguage) {
  const QString prefix = preferredLanguage.left(2);
  if (prefix == QLatin1String("fr")) return {"Oui", "Non", "Annuler"};
  if (prefix == QLatin1String("de")) return {"Ja", "Nein", "Abbrechen"};
  if (prefix == QLatin1String("it")) return {QStringLiteral("S\u00CC"), "NO", "Annulla"};
  if (prefix == QLatin1String("es")) return {QStringLiteral("S\u00ED"), "No", "Cancelar"};
  return {"Yes", "No", "Cancel"};
}

int ShowMessageBox(App& app, const QString& title, const QString& text, int flags) {
  AlertRequest request;
  request.title = title;
  request.text = text;
  // The caution icon wins over the note icon, and the note icon over the stop icon.
  if (flags & kMessageCautionIcon) request.icon = AlertIcon::Caution;
  else if (flags & kMessageNoteIcon) request.icon = AlertIcon::Note;
  else if (flags & kMessageStopIcon) request.icon = AlertIcon::Stop;
  else request.icon = AlertIcon::Application;

  const bool threeButtons = flags & kMessageYesNoCancel;
  const bool twoButtons = flags & kMessageYesNo;
  if (threeButtons || twoButtons) {
    const QStringList languages = app.os.system.PreferredLanguages();
    const AnswerTitles titles = AnswerTitlesFor(languages.isEmpty() ? QString() : languages.first());
    request.buttons = {titles.yes, titles.no};
    if (threeButtons) request.buttons << titles.cancel;
    // Index 1 is No with two buttons or three, so Escape declines as well.
    if (flags & kMessageDefaultNo) request.defaultButton = request.escapeButton = 1;
  }

  AlertAnswer answer;
  app.gui.RunKeepingKeyWindow([&] { answer = app.os.alerts.Run(request); });

  // Checked before the position, since 0 would otherwise be taken for Yes.
  if (request.buttons.isEmpty()) return kMessageOk;
  switch (answer.button) {
    case 0: return kMessageYes;
    case 1: return kMessageNo;
    // Any other position counts as Cancel, even with two buttons.
    default: return kMessageCancel;
  }
}
