#pragma once
// GNOME's own custom keyboard shortcuts (Settings → Keyboard → Custom Shortcuts): where no
// program may bind a global key, GNOME still runs a command on a key of its settings. They
// are written through the `gsettings` tool, so whichever backend the session uses (dconf,
// or a keyfile) gets them.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "store/outcome.h"

// GNOME's accelerator form of a combination, e.g. "<Control><Alt>k", from a mac virtual key
// code and a Carbon modifier mask (Command is Ctrl, Control is Super, Option is Alt). Empty
// when the key has no name.
QString GnomeAccelerator(std::uint32_t macKeyCode, std::uint32_t carbonModifiers);

// Whether this session is GNOME's (XDG_CURRENT_DESKTOP names it).
bool IsGnomeDesktop();

struct GnomeShortcut {
  QString name;     // shown in GNOME's list, e.g. "Quorvil"
  QString command;  // run as GNOME runs it, e.g. "quorvil --toggle"
  QString binding;  // GNOME's accelerator form
};

// Adds `shortcut` to GNOME's custom shortcuts, or updates the entry that is already the
// program's (at the program's own settings path, or one that runs the same command or the
// bare "quorvil --toggle"). Every
// other entry stays as it is: a new one is appended to the list. `gsettings` is the program
// to run (a path in tests). Fails, saying why, when GNOME's settings cannot be read or
// written; the list is then left as it was.
Outcome SetGnomeCustomShortcut(const GnomeShortcut& shortcut,
                               const QString& gsettings = QStringLiteral("gsettings"));

// Whether GNOME's custom shortcuts hold the program's entry (at its own settings path, or
// one running `command` or the bare "quorvil --toggle") with a key: the key then reaches the
// program. False when GNOME's settings cannot be read.
bool GnomeCustomShortcutPresent(const QString& command,
                                const QString& gsettings = QStringLiteral("gsettings"));

// A GVariant text of type "as" as gsettings prints it ("@as []", "['/a/', \"it's\"]") as a
// list; `ok` false when the text is not of that form.
QStringList ParseGVariantStrings(const QString& text, bool* ok);
// One string as a GVariant text literal, quoted and escaped.
QString GVariantStringLiteral(const QString& text);
