#pragma once
// What the library keeps about placeholders, beside the snippets: the values a user gave
// them, offered first the next time (the ten most recent for each snippet and name, newest
// first), and the snippets whose `<...>` are to stay as they are written.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <thread>

#include "store/database.h"
#include "store/outcome.h"

constexpr int kRememberedValuesPerName = 10;

// The row id of the snippet whose command is `command`, or nothing.
std::optional<qint64> SnippetIdOf(SnippetDatabase& db, const QString& command);
// Newest first; empty when there are none or they cannot be read.
QStringList RememberedValues(SnippetDatabase& db, qint64 snippetId, const QString& name);
// Notes each value (name to value) as used at `usedAtMs`, keeping the newest ten per name.
// Empty values are not kept. One transaction: all or nothing.
Outcome RememberValues(SnippetDatabase& db, qint64 snippetId,
                       const QHash<QString, QString>& values, qint64 usedAtMs);
Outcome ForgetRememberedValues(SnippetDatabase& db, qint64 snippetId);

// Whether copying the snippet asks for its placeholders' values: yes unless the user
// switched it off (`echo "<b>bold</b>"` is markup, not a placeholder). Yes when unreadable.
bool FillsPlaceholders(SnippetDatabase& db, qint64 snippetId);
Outcome SetFillsPlaceholders(SnippetDatabase& db, qint64 snippetId, bool fills);

// Keeps values on a thread of its own, over a connection of its own: a commit that reaches
// the disk takes longer than a frame, and the copy it follows must not wait for it.
class RememberingAside {
 public:
  RememberingAside() = default;
  ~RememberingAside() { Finish(); }
  RememberingAside(const RememberingAside&) = delete;
  RememberingAside& operator=(const RememberingAside&) = delete;
  // Finishes the one before, then starts on these. A library another program holds is
  // waited for a short while only: remembering is a convenience.
  void Start(const QString& libraryPath, qint64 snippetId, QHash<QString, QString> values,
             qint64 usedAtMs);
  // Waits until the values last given are kept (or could not be).
  void Finish();

 private:
  std::thread thread_;
};
