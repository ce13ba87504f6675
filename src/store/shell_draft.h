#pragma once
// A command the shell's save key hands to the running window, to be finished in its editor.
// The command line writes it, owner-only, into the instance folder (which the window has
// checked is this user's alone) and names it on the window's socket by a number; the window
// takes it (reads and removes it) when it opens the editor. Only a number crosses the socket,
// so no path a client sends is ever opened.
#include <QString>
#include <optional>

struct ShellDraft {
  // An existing snippet with this very command: opened to edit rather than added twice.
  bool existing = false;
  QString command;
};

// The largest draft taken; a command of any length the editor keeps fits well within it.
constexpr qint64 kShellDraftLimit = 8 << 20;

// The draft of number `number` (the writing process's id), in InstanceFolder().
QString ShellDraftPath(qint64 number);
// Writes the draft as a new owner-only file; false with the reason in `error`.
bool WriteShellDraft(qint64 number, const ShellDraft& draft, QString* error);
// Reads and removes the draft: only a regular file of this user's, never through a link,
// at most kShellDraftLimit bytes of UTF-8. Nothing when there is no such draft.
std::optional<ShellDraft> TakeShellDraft(qint64 number);
void RemoveShellDraft(qint64 number);
