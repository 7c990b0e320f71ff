/*
 * Converts a paired device record to and from a JSON object. Three string keys are required, and
 * five optional keys may be absent or null. fromJson rejects the whole record when any key holds
 * the wrong type. toJson writes only the optionals that are set, so an absent value stays absent
 * across a round trip.
 */
#include "foundation/Store.h"

#include <QJsonArray>

namespace {
// Each reader returns false when the key holds the wrong type; absent and null are "absent".
bool readRequired(const QJsonObject &object, QLatin1String key, QString &out)
{
    // A missing or null key is not a string, so a required key fails when absent as well as when
    // mistyped.
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readOptional(const QJsonObject &object, QLatin1String key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    // Absent and null leave `out` untouched, i.e. still nullopt in a freshly built record.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readOptional(const QJsonObject &object, QLatin1String key, std::optional<QMap<QString, QString>> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isObject())
        return false;
    const QJsonObject map = value.toObject();
    QMap<QString, QString> result;
    for (auto it = map.begin(); it != map.end(); ++it) {
        // One non-string value rejects the entire map, and `out` is left unassigned, so a partial
        // map never escapes.
        if (!it.value().isString())
            return false;
        result.insert(it.key(), it.value().toString());
    }
    out = std::move(result);
    return true;
}

bool readOptional(const QJsonObject &object, QLatin1String key, std::optional<QStringList> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isArray())
        return false;
    QStringList result;
    for (const QJsonValue &item : value.toArray()) {
        // The same all-or-nothing rule holds for lists: one non-string item fails the key.
        if (!item.isString())
            return false;
        result.append(item.toString());
    }
    out = std::move(result);
    return true;
}
} // namespace

std::optional<Store::PairedDiveVez> Store::PairedDiveVez::fromJson(const QJsonObject &object)
{
    PairedDiveVez bar;
    // The && chain stops at the first failing key; since every key must pass, their order does not
    // change the result.
    const bool ok = readRequired(object, QLatin1String("serialNo"), bar.serialNo)
        && readRequired(object, QLatin1String("name"), bar.name)
        && readRequired(object, QLatin1String("lastIp"), bar.lastIp)
        && readOptional(object, QLatin1String("certSHA256"), bar.certSHA256)
        && readOptional(object, QLatin1String("hotspotSSID"), bar.hotspotSSID)
        && readOptional(object, QLatin1String("hotspotPassword"), bar.hotspotPassword)
        && readOptional(object, QLatin1String("savedNetworks"), bar.savedNetworks)
        && readOptional(object, QLatin1String("savedSSIDs"), bar.savedSSIDs);
    if (!ok)
        return std::nullopt;
    return bar;
}

QJsonObject Store::PairedDiveVez::toJson() const
{
    QJsonObject object{
        {QLatin1String("serialNo"), serialNo},
        {QLatin1String("name"), name},
        {QLatin1String("lastIp"), lastIp},
    };
    // An unset optional is omitted rather than written as null; fromJson reads both the same way.
    if (certSHA256)
        object.insert(QLatin1String("certSHA256"), *certSHA256);
    if (hotspotSSID)
        object.insert(QLatin1String("hotspotSSID"), *hotspotSSID);
    if (hotspotPassword)
        object.insert(QLatin1String("hotspotPassword"), *hotspotPassword);
    if (savedNetworks) {
        // Copies the map entry by entry, each value becoming a JSON string.
        QJsonObject networks;
        for (auto it = savedNetworks->cbegin(); it != savedNetworks->cend(); ++it)
            networks.insert(it.key(), it.value());
        object.insert(QLatin1String("savedNetworks"), networks);
    }
    // fromStringList keeps the list's order.
    if (savedSSIDs)
        object.insert(QLatin1String("savedSSIDs"), QJsonArray::fromStringList(*savedSSIDs));
    return object;
}
