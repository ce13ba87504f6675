#pragma once
// Secrets a command typed at a shell may hold, found before it is kept in the library: tokens
// of a few well-known services, which have prefixes of their own, and `password=`-style
// assignments. A short list of sure kinds rather than a guess at every long random word.
#include <QString>
#include <vector>

struct FoundSecret {
  qsizetype start = 0;
  qsizetype length = 0;
  QString kind;         // for the user: "a GitHub token"
  QString placeholder;  // the secret placeholder's name that may stand in for it
};

// Every secret in `command`, in order, none overlapping. The same text found twice takes
// the same placeholder name; another text of the same kind a numbered one (`github_token_2`),
// so two secrets are never filled with one value.
std::vector<FoundSecret> FindSecrets(const QString& command);

// `command` with each secret replaced by its placeholder, `<github_token>`.
QString ReplaceSecrets(const QString& command, const std::vector<FoundSecret>& secrets);

