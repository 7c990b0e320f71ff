/*
 * Builds DiveVez values, writes them as JSON objects and reads them back. The hash covers all five
 * fields, matching the defaulted equality.
 */
#include "protocol/DiveVez.h"

#include "foundation/Json.h"
#include "protocol/Proto.h"
#include "protocol/ProtoKeys.h"

#include <QHashFunctions>

namespace Key = Proto::Key;

DiveVez::DiveVez(QString serialNo, QString version, QString ip, QString name, qint64 tcpPort)
    : serialNo(std::move(serialNo))
    , version(std::move(version))
    , ip(std::move(ip))
    , name(std::move(name))
    , tcpPort(tcpPort > 0 ? tcpPort : Proto::controlPort)
{
}

QJsonObject DiveVez::toJson() const
{
    return QJsonObject{
        {Key::serialNo, serialNo},
        {Key::version, version},
        {Key::ip, ip},
        {Key::name, name},
        {Key::tcpPort, tcpPort},
    };
}

std::optional<DiveVez> DiveVez::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // Read in the order of keys. Any member that is not a string, a missing one included, refuses
    // the whole object.
    QString texts[4];
    const QLatin1StringView keys[4] = {Key::serialNo, Key::version, Key::ip, Key::name};
    for (int i = 0; i < 4; ++i) {
        const QJsonValue member = object.value(keys[i]);
        if (!member.isString())
            return std::nullopt;
        texts[i] = member.toString();
    }
    // A missing or non-integer port also refuses the object.
    const auto port = Json::toInt64(object.value(Key::tcpPort));
    if (!port)
        return std::nullopt;
    return DiveVez(texts[0], texts[1], texts[2], texts[3], *port);
}

size_t qHash(const DiveVez &bar, size_t seed) noexcept
{
    // Every field compared by operator== is hashed, so equal bars hash alike.
    return qHashMulti(seed, bar.serialNo, bar.version, bar.ip, bar.name, bar.tcpPort);
}
