#pragma once
// Locale-dependent date texts for file names.
#include <QDateTime>
#include <QString>

// The locale dates are written in: the POSIX one of LC_ALL, else LC_TIME, else LANG ("en_GB"
// of "en_GB.UTF-8"), which may differ from the one messages follow.
QString DateLocaleIdentifier();
// `dateTime` formatted with a Unicode date pattern ("yyyy-MM-dd") in the named locale.
QString FormatDate(const QString& localeIdentifier, const QDateTime& dateTime,
                   const QString& pattern);
// The month-first pattern for the locale identifiers "en_US" and "en_CA" exactly (case and
// suffixes count), the day-first one for every other.
QString DatePattern(const QString& localeIdentifier, const QString& monthFirst,
                    const QString& dayFirst);
