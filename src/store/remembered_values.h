#pragma once
// The values a user gave a snippet's placeholders, offered first the next time: the ten
// most recent for each snippet and name, newest first.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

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
