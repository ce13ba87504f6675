#pragma once
// Placeholders in a snippet's command: `<host>`, `<port=8080>`, and pet's several defaults
// `<env=|_dev_||_prod_|>` as choices. Shell syntax that only looks alike stays literal text:
// `sort < in > out`, `<(cmd)`, `<<EOF`, `0<&3`, `[[ a <= b ]]`. There is no escape character,
// since each candidate collides with some shell; a snippet turns filling off instead.
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

constexpr qsizetype kPlaceholderNameCapacity = 64;

// The quoting in force where a placeholder stands, as a POSIX shell reads the template.
enum class ShellQuoting { None, Single, Double, AnsiC };

struct Placeholder {
  qsizetype start = 0;   // the position of its '<' in the command
  qsizetype length = 0;  // through its '>'
  QString name;
  bool hasDefault = false;  // `<name=...>`, even `<name=>`
  QString defaultValue;     // the first choice where there are choices
  QStringList choices;      // pet's several defaults, in order; empty otherwise
  ShellQuoting quoting = ShellQuoting::None;
  bool inBackquotes = false;  // inside `...`, which takes one level of backslashes away
};

// Every placeholder in `command`, in order.
std::vector<Placeholder> FindPlaceholders(const QString& command);

// Each name once, in order of first appearance: a name used twice takes one value. Its
// default and choices are those of the first use that gives any.
std::vector<Placeholder> DistinctPlaceholders(const std::vector<Placeholder>& found);

// Whether a placeholder's name says it holds a secret (`<password>`, `<api_token>`,
// `<db.pass>`): its value is masked while typed and never remembered.
bool IsSecretName(const QString& name);

// `command` with each `<name>` another tool reads as a placeholder but whose name is outside
// the grammar made one: `<my param>` becomes `<my_param>` (runs of spaces become one `_`,
// a name too long is cut to 64 characters). Only names that start with a letter or `_` and
// hold name characters and spaces are taken, so `sort <in.txt >out` stays as it is.
// `rewritten` counts the placeholders changed.
QString WithPlaceholderNamesInGrammar(const QString& command, int* rewritten);

enum class ValueQuoting { Automatic, Literal };

struct PlaceholderValue {
  QString text;
  ValueQuoting quoting = ValueQuoting::Automatic;
};

// `value` written so that a shell reading it where `at` stands gets it back byte for byte,
// and can never end or leave the quoting it was put in. A plain word goes in as it is.
QString QuoteForShell(const QString& value, const Placeholder& at);

// The command with each placeholder that has a value replaced by it, quoted for its place.
// Values are put in once and never scanned again; a placeholder without a value stays as
// it was written.
QString FillPlaceholders(const QString& command, const QHash<QString, PlaceholderValue>& values);
