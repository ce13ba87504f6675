#include "store/dates.h"

#include <QLocale>

#include "app/app.h"

QString FormatNow(App& app, const QString& pattern) {
  const QLocale locale(app.os.system.LocaleIdentifier());
  return locale.toString(app.os.system.Now(), pattern);
}

QString DatePattern(const QString& localeIdentifier, const QString& monthFirst,
                    const QString& dayFirst) {
  const bool monthFirstLocale = localeIdentifier == QLatin1String("en_US") ||
                                localeIdentifier == QLatin1String("en_CA");
  return monthFirstLocale ? monthFirst : dayFirst;
}
