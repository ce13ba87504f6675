#pragma once
// Scattered matching as fzf's second algorithm scores it: every character of the pattern in
// order, a match worth 16, a gap costing 3 to open and 1 a character after, and bonuses for
// characters that start a word (more after white space or a delimiter), for camelCase and
// digits, for consecutive runs, and twice the bonus for the pattern's first character.
// The best alignment is found by a Smith-Waterman-like pass, without omissions.
#include <QStringView>
#include <optional>
#include <string_view>

// `lowered` is the text lower-cased (one unit per unit of `text`, which gives the character
// classes); `pattern` is lower-cased. Nothing when the pattern is not in the text in order.
std::optional<int> FuzzyScore(std::string_view lowered, QStringView text, std::string_view pattern);
std::optional<int> FuzzyScore(std::u16string_view lowered, QStringView text,
                              std::u16string_view pattern);

// At least the score FuzzyScore gives `lowered` for an ASCII `pattern`, or nothing when the
// pattern is not in it in order; found without scoring: every character worth at most a
// match and the largest bonus (the first twice), less what the gaps must cost where the
// pattern's neighbouring characters are never next to each other in the text, and where
// no stretch as short as the pattern holds it. A search that shows only its best few
// scores first the entries whose bound can still reach them.
std::optional<int> FuzzyScoreBound(std::string_view lowered, std::string_view pattern);
