#pragma once

#include "foundation/Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Reading a page's own dictionary back, as the home lines do: a member is taken only when it
// has the expected kind.
namespace PageJson {

// An integer member, or nothing when it is missing or not a whole number.
inline std::optional<qint64> integer(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? Json::toInt64(value) : std::nullopt;
}

// The list's dictionaries; nothing when the value is not a list of dictionaries only.
inline std::optional<QList<QJsonObject>> dictionaries(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> out;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        out.append(element.toObject());
    }
    return out;
}

// The member is the boolean true.
inline bool isTrue(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isBool() && value.toBool();
}

} // namespace PageJson
