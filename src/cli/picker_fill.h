#pragma once
// Filling in a chosen snippet's placeholders inside the picker's own screen.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The values given before for a placeholder name, newest first.
using RememberedLookup = std::function<QStringList(const QString& name)>;

// Asks on the current ncurses screen for each placeholder of `command` that `given` has no
// value for: its offers (values given before, the default, the choices) listed above the
// line and narrowed as the user types; Up and Down pick one, Tab copies it into the line to
// edit, Return takes the picked offer or else the line. Escape or Ctrl-C cancels: nothing.
// A secret is typed unseen and offered nothing. Returns each name's value.
std::optional<QHash<QString, QString>> AskPlaceholdersInPicker(
    const QString& command, const QHash<QString, QString>& given,
    const RememberedLookup& remembered);
