#pragma once
// Placeholder values given on the command line, shared by fill and pick.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// Takes every `--var NAME=VALUE` (or `--var=NAME=VALUE`) out of `arguments`, which the
// shared parser, keeping one value an option, could not; `--` ends the options. Nothing
// when one is malformed, said on stderr for `subcommand`.
std::optional<QHash<QString, QString>> TakeVarOptions(const QString& subcommand,
                                                      QStringList& arguments);
