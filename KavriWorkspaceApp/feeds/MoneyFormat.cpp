#include "feeds/MoneyFormat.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <cmath>
#include <string>

namespace MoneyFormat {

QString whole(double value, const QString &code, const QString &locale)
{
    if (!std::isfinite(value))
        return QString();
    UErrorCode status = U_ZERO_ERROR;
    const std::string iso = code.toStdString();
    const icu::CurrencyUnit unit{icu::StringPiece(iso), status};
    if (U_FAILURE(status))
        return QString();
    const std::string where = locale.toStdString();
    // ICU rounds halves to even by default; people expect 2.5 to show as 3.
    const icu::number::LocalizedNumberFormatter formatter = icu::number::NumberFormatter::withLocale(icu::Locale(where.c_str()))
                                                                .unit(unit)
                                                                .precision(icu::number::Precision::integer())
                                                                .roundingMode(UNUM_ROUND_HALFUP);
    const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
    if (U_FAILURE(status))
        return QString();
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString userLocale()
{
    return QLocale().name();
}

} // namespace MoneyFormat
