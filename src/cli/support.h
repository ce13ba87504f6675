#pragma once
// What every subcommand shares: reading its arguments, finding and opening the library,
// writing to stdout and saying what went wrong on one line of stderr.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <map>
#include <optional>

#include "store/database.h"
#include "store/identity.h"

// Exit statuses: 1 for a refusal or a failure, 2 for a command line that makes no sense.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Prints "quorvil[ <subcommand>]: <message>" as one line on stderr.
void PrintError(const QString& subcommand, const QString& message);

struct KnownOption {
  QString name;  // with its dashes: "--category", "-0"
  bool takesValue = false;
};

struct Arguments {
  QStringList positional;
  std::map<QString, QString> values;  // options given, a flag with an empty value
  bool has(const QString& option) const { return values.count(option) != 0; }
  QString value(const QString& option) const {
    const auto found = values.find(option);
    return found == values.end() ? QString() : found->second;
  }
};

// Splits `arguments` into options (`--name value`, `--name=value`) and up to
// `maxPositional` other arguments; `--` ends the options. Prints the reason and returns
// nothing on an unknown option, a missing value or one argument too many.
std::optional<Arguments> ParseArguments(const QString& subcommand, const QStringList& arguments,
                                        std::initializer_list<KnownOption> options,
                                        int maxPositional);

// The library file the window uses, in DataFolder().
QString LibraryFilePath();
// The wait for another program's lock: QUORVIL_BUSY_TIMEOUT_MS when it is set to a number
// of 0 or more (scripts may wait longer or shorter than the window), otherwise the window's.
int BusyTimeoutMs();

enum class LibraryUse {
  Read,   // the library must exist already: reading creates nothing
  Write,  // made as the window's start-up makes it when it is not there yet
  // As Read, but only opened: the check of the whole file (CheckLibrary), which reads every
  // page, is left to the caller: the picker runs it once its first screen is out, and list,
  // which reads the table alone, learns of damage in what it prints from that read. A
  // library made before a column of today's table fails its first query
  // (MayBeOlderLibrary); the caller opens it again for Read.
  ReadCheckingLater,
};
// Opens the library for a subcommand. On failure prints why (missing, a folder, locked,
// damaged, unreadable) and returns false.
// With `damaged`, a library that fails its check is not refused: it stays open read-only, the
// flag is set and the caller reads what it can (an export that rescues it).
bool OpenLibraryFor(SnippetDatabase& db, LibraryUse use, const QString& subcommand,
                    bool* damaged = nullptr);
// The same for the library file at `path`.
bool OpenLibraryAt(SnippetDatabase& db, const QString& path, LibraryUse use,
                   const QString& subcommand, bool* damaged = nullptr);
// Whether the last failure on a library opened with ReadCheckingLater may be that of a
// library older than today's table rather than a busy, locked or damaged one.
bool MayBeOlderLibrary(const SnippetDatabase& db);
// One line naming what SQLite reported: locked (after waiting `waitedMs`), damaged, or its
// message.
QString DatabaseProblem(int code, const QString& reason, const QString& path, int waitedMs);

// Asks `question` on the terminal itself, so a command inside a pipe still asks the person;
// without a terminal the answer is no (only an option such as --yes can answer then).
bool ConfirmedOnTerminal(const QString& question);

// Writes bytes to stdout unbuffered by stdio. A reader that went away (`| head -1`) ends
// the program quietly; any other failure is reported. Returns false after a failure.
bool WriteOut(const QByteArray& bytes);
bool WriteOut(const char* data, qsizetype size);
