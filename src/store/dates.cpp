/*
 * Takes the locale for dates from the environment and formats date-times in it. DatePattern only
 * chooses between two patterns the caller supplies, which FormatDate can then apply.
 */
#include "store/dates.h"

#include <QLocale>

QString DateLocaleIdentifier() {
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    const QString value = qEnvironmentVariable(variable);
    // A variable set to empty text counts as unset, so an empty LC_ALL still lets LC_TIME decide.
    if (value.isEmpty()) continue;
    // "C" and "POSIX" name no country: QLocale reads them as the C locale, "C".
    return QLocale(value.section(u'.', 0, 0).section(u'@', 0, 0)).name();
  }
  return QLocale::system().name();
}

QString FormatDate(const QString& localeIdentifier, const QDateTime& dateTime,
                   const QString& pattern) {
  return QLocale(localeIdentifier).toString(dateTime, pattern);
}

QString DatePattern(const QString& localeIdentifier, const QString& monthFirst,
                    const QString& dayFirst) {
  const bool monthFirstLocale = localeIdentifier == QLatin1String("en_US") ||
                                localeIdentifier == QLatin1String("en_CA");
  return monthFirstLocale ? monthFirst : dayFirst;
}
