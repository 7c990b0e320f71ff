#pragma once

#include "foundation/Json.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QString>

#include <cmath>
#include <optional>

// How the climate page reads the members of outside answers: a member of the wrong JSON
// type counts as absent.
namespace ClimateJson {

inline std::optional<QString> text(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A finite JSON number.
inline std::optional<double> number(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

// A whole JSON number within the range of qint64.
inline std::optional<qint64> integer(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? Json::toInt64(value) : std::nullopt;
}

} // namespace ClimateJson
