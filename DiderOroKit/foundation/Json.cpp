#include "foundation/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

#include <locale.h>
#include <stdlib.h>

namespace Json {

std::optional<QJsonValue> parseValue(const QByteArray &bytes)
{
    // Wrapping in an array lets QJsonDocument read a bare value; exactly one element
    // must come back, so "1,2" is refused.
    QByteArray wrapped;
    wrapped.reserve(bytes.size() + 2);
    wrapped.append('[').append(bytes).append(']');
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    const QJsonArray array = doc.array();
    if (array.size() != 1)
        return std::nullopt;
    return array.at(0);
}

QByteArray compact(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<qint64> toInt64(double number)
{
    if (!std::isfinite(number) || std::trunc(number) != number)
        return std::nullopt;
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (number >= limit || number < -limit)
        return std::nullopt;
    return qint64(number);
}

std::optional<qint64> toInt64(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // QJsonValue keeps integers that came in as integers exactly; use that when it can.
    const QVariant v = value.toVariant();
    if (v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    return toInt64(value.toDouble());
}

std::optional<int> toInt(const QJsonValue &value, int minimum, int maximum)
{
    const auto n = toInt64(value);
    if (!n || *n < minimum || *n > maximum)
        return std::nullopt;
    return int(*n);
}

std::optional<qint64> truncatedInt64(double number)
{
    if (!std::isfinite(number))
        return std::nullopt;
    return toInt64(std::trunc(number));
}

std::optional<qint64> roundedInt64(double number)
{
    if (!std::isfinite(number))
        return std::nullopt;
    return toInt64(std::round(number));
}

std::optional<qint64> parseInt64(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate toward the negative side, which holds one more value than the positive.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = int(c - u'0');
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

namespace {
// The grammar of decimal(): sign, digits with at most one point (at least one digit in
// all), then an exponent with at least one digit.
bool isDecimalText(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < n && text.at(i) >= u'0' && text.at(i) <= u'9')
            ++i;
        return i - from;
    };
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && text.at(i) == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        ++i;
        if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == n;
}
} // namespace

std::optional<double> decimal(QStringView text)
{
    if (!isDecimalText(text))
        return std::nullopt;
    // The grammar holds ASCII only. strtod_l in the C locale reads it whatever the user's
    // locale; past the largest double it gives infinity, below the smallest 0 or a
    // subnormal value.
    const QByteArray bytes = text.toLatin1();
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    if (end != bytes.constData() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> decimal(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (value.isString())
        return decimal(QStringView(value.toString()));
    return std::nullopt;
}

} // namespace Json
