#pragma once
#include <QString>

struct App;

// The current local date and time formatted with a Unicode date pattern ("yyyy-MM-dd").
QString FormatNow(App& app, const QString& pattern);
// The month-first pattern for the locale identifiers "en_US" and "en_CA" exactly (case and
// suffixes count), the day-first one for every other.
QString DatePattern(const QString& localeIdentifier, const QString& monthFirst,
                    const QString& dayFirst);
