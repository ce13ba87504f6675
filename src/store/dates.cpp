#include "store/dates.h"

#include <QLocale>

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
