/*
 * Finds `<name>` and `<name=default>` in a shell command and puts values in their place, quoted so
 * that the shell reads them back unchanged. FindPlaceholders walks the text once with a stack of
 * open quotes and substitutions, tries ReadPlaceholder at each '<' it reaches, and notes on each
 * result the quoting in force there. FillPlaceholders repeats that scan and splices the values in
 * through QuoteForShell, so positions and quoting hold only for the exact text that was scanned.
 * Secret names and names outside the grammar are judged from the text alone, without the scan.
 */
#include "store/placeholders.h"

#include <QRegularExpression>
#include <optional>

namespace {

bool IsAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsNameStart(QChar c) { return IsAsciiLetter(c) || c == u'_'; }
bool IsNameChar(QChar c) { return IsNameStart(c) || IsAsciiDigit(c) || c == u'.' || c == u'-'; }

// pet writes several defaults as `|_a_||_b_|`: those are the choices, the first the default.
QStringList ChoicesOf(const QString& defaultText) {
  // The match is lazy so that `|_a_||_b_|` gives `a` and `b`, not one choice `a_||_b`.
  static const QRegularExpression choice(QStringLiteral(R"(\|_(.*?)_\|)"));
  QStringList choices;
  qsizetype covered = 0;
  for (auto it = choice.globalMatch(defaultText); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    // Choices must lie end to end from the first character: `|_dev_||_prod_|` is covered 0 to 7,
    // then 7 to 15. Any gap, as in `x|_a_|`, makes the whole text an ordinary default.
    if (match.capturedStart() != covered) return {};
    covered = match.capturedEnd();
    choices << match.captured(1);
  }
  return covered == defaultText.size() ? choices : QStringList();
}

// The placeholder whose '<' is at `at`, or nothing when the text there is shell syntax: a
// '<' after a digit or another '<' is a redirection, and one followed by anything but a
// name's first character (a space, a digit, '(', '<', '&', '=') is one too.
std::optional<Placeholder> ReadPlaceholder(const QString& text, qsizetype at) {
  // Only the character just before counts, so `port8<host>` stays literal too.
  if (at > 0 && (IsAsciiDigit(text[at - 1]) || text[at - 1] == u'<')) return std::nullopt;
  qsizetype i = at + 1;
  if (i >= text.size() || !IsNameStart(text[i])) return std::nullopt;
  while (i < text.size() && IsNameChar(text[i])) ++i;
  // Here `i` is just past the name: 64 characters pass, 65 do not.
  if (i - (at + 1) > kPlaceholderNameCapacity || i >= text.size()) return std::nullopt;
  Placeholder found;
  found.name = text.mid(at + 1, i - (at + 1));
  if (text[i] == u'=') {
    const qsizetype valueStart = ++i;
    // Stopping at a second '<' lets the caller go on and find it: in `<b=c <d>` only `<d>` is a
    // placeholder.
    while (i < text.size() && text[i] != u'>' && text[i] != u'<' && text[i] != u'\n' &&
           text[i] != u'\r') {
      ++i;
    }
    if (i >= text.size() || text[i] != u'>') return std::nullopt;
    found.hasDefault = true;
    found.defaultValue = text.mid(valueStart, i - valueStart);
    found.choices = ChoicesOf(found.defaultValue);
    if (!found.choices.isEmpty()) found.defaultValue = found.choices.first();
  } else if (text[i] != u'>') {
    return std::nullopt;
  }
  found.start = at;
  // Both branches leave `i` on the '>', so `<host>` at 0 has i = 5 and length 6.
  found.length = i + 1 - at;
  return found;
}

// What the shell is inside of at a point of the template. A command substitution, `$(...)`
// or `...`, starts unquoted again even within double quotes.
enum class Frame { Plain, Single, Double, AnsiC, Substitution, Backquote };
struct OpenFrame {
  Frame kind = Frame::Plain;
  int parentheses = 0;  // open inside a $(...), which its own ')' must not close early
};

ShellQuoting QuotingOf(Frame frame) {
  switch (frame) {
    case Frame::Single: return ShellQuoting::Single;
    case Frame::Double: return ShellQuoting::Double;
    case Frame::AnsiC: return ShellQuoting::AnsiC;
    // Inside backquotes the quoting is None as well; their extra backslash level travels
    // separately, in inBackquotes.
    default: return ShellQuoting::None;
  }
}

// Anything outside this short list gets quoted. An empty value does too, since written bare it
// would vanish as an argument.
bool IsPlainWord(const QString& value) {
  // zsh expands a word that starts with '=' into a command's path.
  if (value.isEmpty() || value.front() == u'=') return false;
  for (const QChar c : value) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && !QStringView(u"_@%+=:,./-").contains(c))
      return false;
  }
  return true;
}

// A quote cannot be escaped within single quotes, so each one closes them, adds `\'` and opens
// them again: `it's` becomes `'it'\''s'`.
QString SingleQuoted(QString value) {
  return u'\'' + value.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

}  // namespace

std::vector<Placeholder> FindPlaceholders(const QString& command) {
  std::vector<Placeholder> found;
  // The bottom frame is never popped, so there is always a top one to read.
  std::vector<OpenFrame> frames{{Frame::Plain}};
  const auto next = [&command](qsizetype i) { return i + 1 < command.size() ? command[i + 1] : QChar(); };
  const auto close = [&frames] {
    if (frames.size() > 1) frames.pop_back();
  };
  for (qsizetype i = 0; i < command.size(); ++i) {
    const QChar c = command[i];
    // A reference into the vector: pushing or popping a frame may invalidate it, so nothing below
    // may use `top` after doing either.
    OpenFrame& top = frames.back();
    if (c == u'<') {
      if (std::optional<Placeholder> placeholder = ReadPlaceholder(command, i)) {
        placeholder->quoting = QuotingOf(top.kind);
        // The whole stack is searched, not just the top: in `` `echo "<x>"` `` the quoting is
        // Double, yet the backquotes still take a backslash level away.
        for (const OpenFrame& frame : frames)
          placeholder->inBackquotes = placeholder->inBackquotes || frame.kind == Frame::Backquote;
        // What a placeholder holds is never shell syntax: a quote in its default opens nothing.
        i += placeholder->length - 1;
        found.push_back(std::move(*placeholder));
        continue;
      }
    }
    switch (top.kind) {
      case Frame::Single:
        // A backslash is an ordinary character here, so only the next quote ends the frame.
        if (c == u'\'') close();
        break;
      case Frame::AnsiC:
        if (c == u'\\') ++i;
        else if (c == u'\'') close();
        break;
      case Frame::Double:
        // The skipped character can neither close the quotes nor start a placeholder. After `$(`
        // the extra step passes the '(', which would otherwise be counted as a nested parenthesis
        // and use up the ')' meant to close the substitution.
        if (c == u'\\') ++i;
        else if (c == u'"') close();
        else if (c == u'$' && next(i) == u'(') frames.push_back({Frame::Substitution}), ++i;
        else if (c == u'`') frames.push_back({Frame::Backquote});
        break;
      case Frame::Plain:
      case Frame::Substitution:
      case Frame::Backquote:
        if (c == u'\\') ++i;
        else if (c == u'\'') frames.push_back({Frame::Single});
        else if (c == u'"') frames.push_back({Frame::Double});
        else if (c == u'$' && next(i) == u'\'') frames.push_back({Frame::AnsiC}), ++i;
        else if (c == u'$' && next(i) == u'(') frames.push_back({Frame::Substitution}), ++i;
        else if (c == u'`' && top.kind == Frame::Backquote) close();
        else if (c == u'`') frames.push_back({Frame::Backquote});
        else if (c == u'(' && top.kind == Frame::Substitution) ++top.parentheses;
        else if (c == u')' && top.kind == Frame::Substitution) {
          // In `$(a (b) c)` the first ')' brings the count from 1 to 0 and the second closes the
          // frame.
          if (top.parentheses > 0) --top.parentheses;
          else close();
        }
        break;
    }
  }
  return found;
}

// Position and quoting stay those of the first use, even when the default comes from a later one:
// `<port> <port=80>` gives one entry that starts at 0 with default 80.
std::vector<Placeholder> DistinctPlaceholders(const std::vector<Placeholder>& found) {
  std::vector<Placeholder> distinct;
  for (const Placeholder& use : found) {
    auto same = std::find_if(distinct.begin(), distinct.end(),
                             [&use](const Placeholder& p) { return p.name == use.name; });
    if (same == distinct.end()) {
      distinct.push_back(use);
    } else if (!same->hasDefault) {
      same->hasDefault = use.hasDefault;
      same->defaultValue = use.defaultValue;
      same->choices = use.choices;
    }
  }
  return distinct;
}

QString WithPlaceholderNamesInGrammar(const QString& command, int* rewritten) {
  // As ReadPlaceholder: not after a digit or '<' (a redirection), and the default holds no
  // '<', '>' or line break.
  static const QRegularExpression candidate(QStringLiteral(
      R"((?<![0-9<])<([A-Za-z_][A-Za-z0-9_. -]*[A-Za-z0-9_.-])((?:=[^<>\r\n]*)?)>)"));
  static const QRegularExpression spaces(QStringLiteral(" +"));
  QString result;
  qsizetype copied = 0;
  for (auto it = candidate.globalMatch(command); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const QString name = match.captured(1);
    // Such a name is in the grammar already; it is neither changed nor counted.
    if (!name.contains(u' ') && name.size() <= kPlaceholderNameCapacity) continue;
    // Runs of spaces shrink before the cut, so they use up only one character each of the 64.
    const QString inGrammar = QString(name).replace(spaces, QStringLiteral("_"))
                                  .left(kPlaceholderNameCapacity);
    // Only the name is replaced: the '<' comes with the text before it, and any `=default>` with
    // the next copy.
    result += QStringView(command).mid(copied, match.capturedStart(1) - copied);
    result += inGrammar;
    copied = match.capturedEnd(1);
    // Adds to what the caller's counter holds, without resetting it; null means no count is
    // wanted.
    if (rewritten) ++*rewritten;
  }
  result += QStringView(command).mid(copied);
  return result;
}

bool IsSecretName(const QString& name) {
  static const QRegularExpression parts(QStringLiteral("[._-]"));
  const QString lower = name.toLower();
  if (lower.contains(QLatin1String("password")) || lower.contains(QLatin1String("secret")) ||
      lower.contains(QLatin1String("token")) || lower.contains(QLatin1String("passphrase"))) {
    return true;
  }
  // These short words count only as a whole part between '.', '_' or '-': `db.pass` is secret,
  // `compass` is not.
  static const QStringList secretWords = {"pass", "passwd", "pwd", "pw", "apikey", "credential",
                                          "credentials", "otp"};
  for (const QString& part : lower.split(parts, Qt::SkipEmptyParts))
    if (secretWords.contains(part)) return true;
  return false;
}

QString QuoteForShell(const QString& value, const Placeholder& at) {
  QString written;
  switch (at.quoting) {
    case ShellQuoting::None: written = IsPlainWord(value) ? value : SingleQuoted(value); break;
    case ShellQuoting::Single: written = QString(value).replace(u'\'', QStringLiteral("'\\''")); break;
    // In `"hi <who>"` the value `a b` gives `"hi "'a b'""`, which the shell joins into one word.
    case ShellQuoting::Double:
      // Inside double quotes '$', '`', '\' and bash's '!' still act: the value leaves the
      // double quotes for single ones, which nothing acts in, and they open again after it.
      written = IsPlainWord(value) ? value : u'"' + SingleQuoted(value) + u'"';
      break;
    case ShellQuoting::AnsiC:
      // Backslashes go first: done second, the one added before a quote would be doubled, and
      // `it\\'s` would end the quoting early.
      written = QString(value)
                    .replace(u'\\', QStringLiteral("\\\\"))
                    .replace(u'\'', QStringLiteral("\\'"));
      break;
  }
  // This comes after the quoting because the shell undoes it first: `'$x'` is written `'\$x'` and
  // is `'$x'` again when the inner command is read.
  if (at.inBackquotes) {
    // The shell takes one backslash off '\\', '\`' and '\$' before it runs what `...` holds.
    QString escaped;
    for (const QChar c : written) {
      if (c == u'\\' || c == u'`' || c == u'$') escaped += u'\\';
      escaped += c;
    }
    written = escaped;
  }
  return written;
}

QString FillPlaceholders(const QString& command, const QHash<QString, PlaceholderValue>& values) {
  QString filled;
  qsizetype copied = 0;
  for (const Placeholder& placeholder : FindPlaceholders(command)) {
    const auto value = values.constFind(placeholder.name);
    // `copied` stays put, so the placeholder's own text goes along with the next copy. Defaults
    // are not applied here: `<port=22>` without an entry in `values` stays `<port=22>`.
    if (value == values.cend()) continue;
    filled += QStringView(command).mid(copied, placeholder.start - copied);
    // Literal text goes in raw, so the shell acts on whatever syntax it holds.
    filled += value->quoting == ValueQuoting::Literal ? value->text
                                                      : QuoteForShell(value->text, placeholder);
    copied = placeholder.start + placeholder.length;
  }
  filled += QStringView(command).mid(copied);
  return filled;
}
