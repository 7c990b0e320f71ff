#include "feeds/haven/HavenAIS.h"

#include "foundation/Json.h"
#include "foundation/TextCut.h"

namespace {
// A JSON number that is exactly a 64-bit integer (5 and 5.0, not 5.5 nor 1e19).
std::optional<qint64> havenWhole(const QJsonValue &value)
{
    return value.isDouble() ? Json::toInt64(value) : std::nullopt;
}

bool havenBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}
} // namespace

namespace HavenText {

QString trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && havenBlank(text.at(begin)))
        ++begin;
    while (end > begin && havenBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin).toString();
}

} // namespace HavenText

std::optional<HavenAIS> HavenAIS::parse(const QJsonObject &message)
{
    const QJsonValue meta = message.value(QLatin1String("MetaData"));
    if (!meta.isObject())
        return std::nullopt;
    const QJsonObject metaData = meta.toObject();
    const std::optional<qint64> mmsi = havenWhole(metaData.value(QLatin1String("MMSI")));
    if (!mmsi)
        return std::nullopt;
    const QJsonValue typeValue = message.value(QLatin1String("MessageType"));
    if (!typeValue.isString())
        return std::nullopt;
    const QJsonValue envelope = message.value(QLatin1String("Message"));
    if (!envelope.isObject())
        return std::nullopt;
    const QString messageType = typeValue.toString();
    const QJsonValue bodyValue = envelope.toObject().value(messageType);
    if (!bodyValue.isObject())
        return std::nullopt;
    const QJsonObject body = bodyValue.toObject();

    HavenAIS record;
    record.mmsi = *mmsi;
    record.isStatic = messageType == u"ShipStaticData";
    const QJsonValue shipName = metaData.value(QLatin1String("ShipName"));
    if (shipName.isString()) {
        const QString name = TextCut::first(HavenText::trimmedBlanks(shipName.toString()), maxText);
        if (!name.isEmpty())
            record.name = name;
    }

    if (!record.isStatic) {
        const QJsonValue lat = metaData.value(QLatin1String("latitude"));
        const QJsonValue lon = metaData.value(QLatin1String("longitude"));
        if (!lat.isDouble() || !lon.isDouble())
            return record;
        record.lat = lat.toDouble();
        record.lon = lon.toDouble();
        const QJsonValue sog = body.value(QLatin1String("Sog"));
        record.sog = sog.isDouble() ? sog.toDouble() : 0.0;
        return record;
    }

    record.type = havenWhole(body.value(QLatin1String("Type")));
    const QJsonValue dimension = body.value(QLatin1String("Dimension"));
    if (dimension.isObject()) {
        const QJsonObject sides = dimension.toObject();
        const qint64 a = havenWhole(sides.value(QLatin1String("A"))).value_or(0);
        const qint64 b = havenWhole(sides.value(QLatin1String("B"))).value_or(0);
        qint64 length = 0;
        // Values far outside AIS's own range that do not add up in 64 bits give no length.
        if (!__builtin_add_overflow(a, b, &length) && length >= 1)
            record.length = length;
    }
    const QJsonValue destination = body.value(QLatin1String("Destination"));
    if (destination.isString())
        record.destination = TextCut::first(HavenText::trimmedBlanks(destination.toString()).toUpper(), maxText);
    const QJsonValue eta = body.value(QLatin1String("Eta"));
    if (eta.isObject()) {
        const QJsonObject parts = eta.toObject();
        const std::optional<qint64> month = havenWhole(parts.value(QLatin1String("Month")));
        const std::optional<qint64> day = havenWhole(parts.value(QLatin1String("Day")));
        if (month && day && *month >= 1 && *day >= 1)
            record.eta = Eta{*month, *day, havenWhole(parts.value(QLatin1String("Hour"))), havenWhole(parts.value(QLatin1String("Minute")))};
    }
    return record;
}
