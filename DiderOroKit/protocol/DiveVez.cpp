#include "protocol/DiveVez.h"

#include "foundation/Json.h"
#include "protocol/Proto.h"

#include <QHashFunctions>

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
        {QStringLiteral("serialNo"), serialNo},
        {QStringLiteral("version"), version},
        {QStringLiteral("ip"), ip},
        {QStringLiteral("name"), name},
        {QStringLiteral("tcpPort"), tcpPort},
    };
}

std::optional<DiveVez> DiveVez::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    QString texts[4];
    const char *keys[4] = {"serialNo", "version", "ip", "name"};
    for (int i = 0; i < 4; ++i) {
        const QJsonValue member = object.value(QLatin1String(keys[i]));
        if (!member.isString())
            return std::nullopt;
        texts[i] = member.toString();
    }
    const auto port = Json::toInt64(object.value(QLatin1String("tcpPort")));
    if (!port)
        return std::nullopt;
    return DiveVez(texts[0], texts[1], texts[2], texts[3], *port);
}

size_t qHash(const DiveVez &bar, size_t seed) noexcept
{
    return qHashMulti(seed, bar.serialNo, bar.version, bar.ip, bar.name, bar.tcpPort);
}
