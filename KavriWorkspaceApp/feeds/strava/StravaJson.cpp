#include "feeds/strava/StravaJson.h"

#include "foundation/Json.h"

StravaFields::StravaFields(const QJsonValue &value, QString record)
    : m_object(value.toObject())
    , m_record(std::move(record))
{
    if (!value.isObject())
        m_error = QStringLiteral("%1 is not a JSON object.").arg(m_record);
}

void StravaFields::fail(const QString &why)
{
    if (m_error.isEmpty())
        m_error = why;
}

bool StravaFields::headerSafe(const QString &token)
{
    for (const QChar c : token) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

void StravaFields::token(const QString &value, QLatin1StringView key)
{
    if (!headerSafe(value))
        fail(QStringLiteral("“%1” holds more than visible ASCII.").arg(key));
}

std::optional<QJsonValue> StravaFields::present(QLatin1StringView key, bool required)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull()) {
        if (required)
            fail(QStringLiteral("%1 has no “%2”.").arg(m_record, key));
        return std::nullopt;
    }
    return value;
}

void StravaFields::wrongType(QLatin1StringView key, const char *expected)
{
    fail(QStringLiteral("“%1” of %2 is not %3.").arg(key, m_record, QLatin1String(expected)));
}

QString StravaFields::text(QLatin1StringView key)
{
    return readText(key, true).value_or(QString());
}

std::optional<QString> StravaFields::optionalText(QLatin1StringView key)
{
    return readText(key, false);
}

std::optional<QString> StravaFields::readText(QLatin1StringView key, bool required)
{
    const std::optional<QJsonValue> value = present(key, required);
    if (!value)
        return std::nullopt;
    if (!value->isString()) {
        wrongType(key, "a text");
        return std::nullopt;
    }
    return value->toString();
}

qint64 StravaFields::integer(QLatin1StringView key)
{
    return readInteger(key, true).value_or(0);
}

std::optional<qint64> StravaFields::optionalInteger(QLatin1StringView key)
{
    return readInteger(key, false);
}

std::optional<qint64> StravaFields::readInteger(QLatin1StringView key, bool required)
{
    const std::optional<QJsonValue> value = present(key, required);
    if (!value)
        return std::nullopt;
    const std::optional<qint64> number = Json::toInt64(*value);
    if (!number)
        wrongType(key, "a whole number within 64 bits");
    return number;
}

double StravaFields::number(QLatin1StringView key)
{
    return readNumber(key, true).value_or(0);
}

std::optional<double> StravaFields::optionalNumber(QLatin1StringView key)
{
    return readNumber(key, false);
}

std::optional<double> StravaFields::readNumber(QLatin1StringView key, bool required)
{
    const std::optional<QJsonValue> value = present(key, required);
    if (!value)
        return std::nullopt;
    if (!value->isDouble()) {
        wrongType(key, "a number");
        return std::nullopt;
    }
    return value->toDouble();
}

std::optional<bool> StravaFields::optionalBoolean(QLatin1StringView key)
{
    const std::optional<QJsonValue> value = present(key, false);
    if (!value)
        return std::nullopt;
    if (!value->isBool()) {
        wrongType(key, "true or false");
        return std::nullopt;
    }
    return value->toBool();
}

QJsonValue StravaFields::optionalObject(QLatin1StringView key)
{
    const std::optional<QJsonValue> value = present(key, false);
    if (!value)
        return QJsonValue(QJsonValue::Null);
    if (!value->isObject()) {
        wrongType(key, "an object");
        return QJsonValue(QJsonValue::Null);
    }
    return *value;
}
