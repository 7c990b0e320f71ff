#include "feeds/cask/CaskBottle.h"

#include "foundation/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cmath>

namespace {
bool caskMissing(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}
} // namespace

std::optional<CaskBottle> CaskBottle::fromJson(const QJsonValue &value, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!value.isObject())
        return fail(QStringLiteral("a bottle is not an object."));
    const QJsonObject object = value.toObject();
    const QJsonValue whiskyId = object.value(QLatin1String("whiskyId"));
    if (!whiskyId.isString())
        return fail(QStringLiteral("a bottle has no \"whiskyId\" text."));
    CaskBottle bottle;
    bottle.whiskyId = whiskyId.toString();

    const QJsonValue id = object.value(QLatin1String("id"));
    if (caskMissing(id))
        bottle.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    else if (id.isString())
        bottle.id = id.toString();
    else
        return fail(QStringLiteral("\"id\" of %1 is not a text.").arg(bottle.whiskyId));

    const QJsonValue name = object.value(QLatin1String("name"));
    if (caskMissing(name))
        bottle.name = bottle.whiskyId;
    else if (name.isString())
        bottle.name = name.toString();
    else
        return fail(QStringLiteral("\"name\" of %1 is not a text.").arg(bottle.whiskyId));

    const QJsonValue quantity = object.value(QLatin1String("quantity"));
    if (!caskMissing(quantity)) {
        const std::optional<qint64> count = quantity.isDouble() ? Json::toInt64(quantity.toDouble()) : std::nullopt;
        if (!count)
            return fail(QStringLiteral("\"quantity\" of %1 is not a whole number.").arg(bottle.whiskyId));
        bottle.quantity = std::max<qint64>(1, *count);
    }

    const QJsonValue price = object.value(QLatin1String("price"));
    if (!caskMissing(price)) {
        if (!price.isDouble() || !std::isfinite(price.toDouble()))
            return fail(QStringLiteral("\"price\" of %1 is not a number.").arg(bottle.whiskyId));
        bottle.price = price.toDouble();
    }

    const QJsonValue bought = object.value(QLatin1String("bought"));
    if (!caskMissing(bought)) {
        if (!bought.isString())
            return fail(QStringLiteral("\"bought\" of %1 is not a text.").arg(bottle.whiskyId));
        bottle.bought = bought.toString();
    }
    return bottle;
}

QJsonObject CaskBottle::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id}, {QStringLiteral("whiskyId"), whiskyId}, {QStringLiteral("name"), name}, {QStringLiteral("quantity"), quantity}};
    if (price)
        object.insert(QStringLiteral("price"), *price);
    if (bought)
        object.insert(QStringLiteral("bought"), *bought);
    return object;
}

namespace CaskBottles {

QByteArray encode(const QList<CaskBottle> &bottles)
{
    QJsonArray list;
    for (const CaskBottle &bottle : bottles)
        list.append(bottle.toJson());
    // An object keeps its keys sorted, so every bottle reads "bought", "id", "name", ...
    return QJsonDocument(QJsonObject{{QStringLiteral("bottles"), list}}).toJson(QJsonDocument::Indented);
}

std::variant<QList<CaskBottle>, QString> decode(const QByteArray &bytes)
{
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError)
        return QStringLiteral("%1 at byte %2.").arg(parse.errorString()).arg(parse.offset);
    if (!document.isObject())
        return QStringLiteral("the file is not a JSON object.");
    const QJsonValue list = document.object().value(QLatin1String("bottles"));
    if (!list.isArray())
        return QStringLiteral("\"bottles\" is missing or not a list.");
    QList<CaskBottle> bottles;
    for (const QJsonValue &element : list.toArray()) {
        QString why;
        const std::optional<CaskBottle> bottle = CaskBottle::fromJson(element, &why);
        if (!bottle)
            return QStringLiteral("bottle %1: %2").arg(bottles.size() + 1).arg(why);
        bottles.append(*bottle);
    }
    return bottles;
}

} // namespace CaskBottles
