#pragma once
// What the syncs settled, as lines for the user: the command line prints them and the
// window's Sync History shows them.
#include <QByteArray>
#include <QString>

#include "store/database.h"

// The time a sync wrote down, in local time, as both show it.
QString SyncLocalTime(qint64 ms);

// Each line the syncs wrote down, newest first, one per line and each starting with its
// number (what TakeBackReplacedValue takes); empty when nothing was settled
// yet. Each stored value passes through `shown` (a terminal escapes control characters, a
// window keeps each value on its line). False, with the library's error, when it cannot be
// read.
using ShownValue = QByteArray (*)(const QByteArray& value);
bool SyncHistoryText(SnippetDatabase& db, ShownValue shown, QByteArray* out, QString* error);
