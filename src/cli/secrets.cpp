#include "cli/secrets.h"

#include <QRegularExpression>
#include <algorithm>

#include "store/placeholders.h"

namespace {

struct SecretKind {
  const char* pattern;
  const char* kind;
  const char* placeholder;
};

// Each service's own prefix and length, so a match is a token and not a word that looks
// random. The placeholder names are ones the fill treats as secrets.
const SecretKind kKinds[] = {
    {R"((?<![A-Za-z0-9])(?:AKIA|ASIA)[0-9A-Z]{16}(?![A-Za-z0-9]))", "an AWS access key",
     "aws_secret"},
    {R"((?<![A-Za-z0-9_])gh[pousr]_[A-Za-z0-9]{36}(?![A-Za-z0-9]))", "a GitHub token",
     "github_token"},
    {R"((?<![A-Za-z0-9_])github_pat_[A-Za-z0-9_]{22,}(?![A-Za-z0-9_]))", "a GitHub token",
     "github_token"},
    {R"((?<![A-Za-z0-9_])glpat-[A-Za-z0-9_-]{20,}(?![A-Za-z0-9_-]))", "a GitLab token",
     "gitlab_token"},
    {R"((?<![A-Za-z0-9_])xox[abposr]-[A-Za-z0-9-]{10,}(?![A-Za-z0-9-]))", "a Slack token",
     "slack_token"},
    {R"((?<![A-Za-z0-9_])[sr]k_(?:live|test)_[A-Za-z0-9]{16,}(?![A-Za-z0-9]))", "a Stripe key",
     "stripe_secret"},
    {R"((?<![A-Za-z0-9_])npm_[A-Za-z0-9]{36}(?![A-Za-z0-9]))", "an npm token", "npm_token"},
};

// NAME=value where the name says it holds a secret: `PGPASSWORD=x`, `--password=x`,
// `api_key='x'`. The value is what is replaced; the name stays.
const QRegularExpression& AssignmentPattern() {
  static const QRegularExpression pattern(
      QStringLiteral(R"((?<![A-Za-z0-9_.-])-{0,2}([A-Za-z_][A-Za-z0-9_.-]*)=('[^'\n]*'|"[^"\n]*"|[^\s'";&|()<>`]+))"));
  return pattern;
}

// A name that says its value is a secret; one naming where a secret is kept
// (`--password-file=`, `TOKEN_PATH=`) holds a path, no secret.
bool NamesASecret(const QString& name) {
  static const QRegularExpression words(
      QStringLiteral("(?i)(password|passwd|passphrase|pwd|secret|token|api[_-]?key|access[_-]?key|credential)"));
  static const QRegularExpression place(QStringLiteral("(?i)(file|path|dir|env)$"));
  return words.match(name).hasMatch() && !place.match(name).hasMatch();
}

// A value that is no secret itself: empty, or one the shell takes from elsewhere ($VAR,
// $(cmd)), or a placeholder already.
bool RefersElsewhere(QString value) {
  if (value.size() >= 2 && (value.front() == u'\'' || value.front() == u'"') &&
      value.back() == value.front()) {
    const bool single = value.front() == u'\'';
    value = value.mid(1, value.size() - 2);
    if (single) return value.isEmpty();
  }
  return value.isEmpty() || value.startsWith(u'$') || value.startsWith(u'<') || value.contains(u'`') ||
         value.contains(QLatin1String("$("));
}

// The placeholder name for an assignment: its own name where the fill takes that for a
// secret (`pgpassword`), else "secret".
QString AssignmentPlaceholder(const QString& name) {
  static const QRegularExpression valid(QStringLiteral("^[a-z_][a-z0-9_.-]*$"));
  const QString lower = name.toLower();
  if (lower.size() <= kPlaceholderNameCapacity && valid.match(lower).hasMatch() &&
      IsSecretName(lower))
    return lower;
  return QStringLiteral("secret");
}

}  // namespace

std::vector<FoundSecret> FindSecrets(const QString& command) {
  std::vector<FoundSecret> found;
  for (const SecretKind& kind : kKinds) {
    const QRegularExpression pattern(QString::fromLatin1(kind.pattern));
    for (auto it = pattern.globalMatch(command); it.hasNext();) {
      const auto match = it.next();
      found.push_back({match.capturedStart(), match.capturedLength(), QString::fromUtf8(kind.kind),
                       QString::fromLatin1(kind.placeholder)});
    }
  }
  for (auto it = AssignmentPattern().globalMatch(command); it.hasNext();) {
    const auto match = it.next();
    if (!NamesASecret(match.captured(1)) || RefersElsewhere(match.captured(2))) continue;
    found.push_back({match.capturedStart(2), match.capturedLength(2),
                     QStringLiteral("a password assignment (%1=…)").arg(match.captured(1)),
                     AssignmentPlaceholder(match.captured(1))});
  }
  // One secret per place: the first to start, and of two starting together the service's
  // token (listed first) over the assignment around it.
  std::stable_sort(found.begin(), found.end(),
                   [](const FoundSecret& a, const FoundSecret& b) { return a.start < b.start; });
  std::vector<FoundSecret> kept;
  for (const FoundSecret& secret : found)
    if (kept.empty() || secret.start >= kept.back().start + kept.back().length) kept.push_back(secret);

  // Names: one per distinct text.
  std::vector<std::pair<QString, QString>> named;  // text, placeholder
  for (FoundSecret& secret : kept) {
    const QString text = command.mid(secret.start, secret.length);
    const auto same = std::find_if(named.begin(), named.end(),
                                   [&](const auto& entry) { return entry.first == text; });
    if (same != named.end()) {
      secret.placeholder = same->second;
      continue;
    }
    QString name = secret.placeholder;
    for (int n = 2; std::any_of(named.begin(), named.end(),
                                [&](const auto& entry) { return entry.second == name; });
         ++n)
      name = secret.placeholder + QStringLiteral("_%1").arg(n);
    secret.placeholder = name;
    named.emplace_back(text, name);
  }
  return kept;
}

QString ReplaceSecrets(const QString& command, const std::vector<FoundSecret>& secrets) {
  QString replaced = command;
  for (auto it = secrets.rbegin(); it != secrets.rend(); ++it)
    replaced.replace(it->start, it->length, u'<' + it->placeholder + u'>');
  return replaced;
}

