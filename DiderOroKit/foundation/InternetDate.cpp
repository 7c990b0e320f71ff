#include "foundation/InternetDate.h"

#include <QRegularExpression>

namespace InternetDate {

std::optional<QDateTime> read(QStringView text, Fraction fraction)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?(Z|[+-][0-9]{2}:[0-9]{2})")));
    const QString whole = text.toString();
    const QRegularExpressionMatch match = form.match(whole);
    if (!match.hasMatch())
        return std::nullopt;
    const bool fractional = match.capturedLength(1) > 0;
    if ((fraction == Fraction::refused && fractional) || (fraction == Fraction::required && !fractional))
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(whole, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

} // namespace InternetDate
