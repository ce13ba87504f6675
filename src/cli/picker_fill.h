#pragma once
// Filling in a chosen snippet's placeholders inside the picker's own screen.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "store/placeholder_store.h"

// What the prompt for a placeholder offers, in order (never asked for a secret).
using OffersLookup =
    std::function<QStringList(const Placeholder& asked, const PlaceholderSettings& settings)>;

// The offers that hold `typed`, any case, in their order.
QStringList NarrowedOffers(const QStringList& offered, const QString& typed);

// One question on the bottom line.
struct PlaceholderPrompt {
  QStringList offered;   // everything offered for the name, in order
  QString line;          // what is typed
  QStringList shown;     // the offers that hold what is typed
  int highlighted = -1;  // in `shown`; -1: the typed line is the answer
};
// The line was edited: the offers narrowed again, the first picked while the line is empty.
void Retype(PlaceholderPrompt& prompt);
// The question drawn on the current ncurses screen: the command, the note (a description),
// the offers above the line, the line (masked for a secret).
void DrawPlaceholderPrompt(const QString& command, const Placeholder& asked,
                           const PlaceholderPrompt& prompt, bool secret, const QString& note);

// Asks on the current ncurses screen for each placeholder of `command` that `given` has no
// value for: its offers (values given before, the default, the choices) listed above the
// line and narrowed as the user types; Up and Down pick one, Tab copies it into the line to
// edit, Return takes the picked offer or else the line. Escape or Ctrl-C cancels: nothing.
// A secret (as `settings` say) is typed unseen and offered nothing; a description is shown
// above the line. Returns each name's value.
std::optional<QHash<QString, QString>> AskPlaceholdersInPicker(
    const QString& command, const QHash<QString, QString>& given,
    const QHash<QString, PlaceholderSettings>& settings, const OffersLookup& offers);
