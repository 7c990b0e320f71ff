#include "feeds/cask/CaskCache.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
bool cacheMissing(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// An optional time member: `ok` false when it is there and no time.
bool cacheTime(const QJsonObject &object, const char *key, std::optional<QDateTime> &into)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (cacheMissing(value))
        return true;
    into = WhiskyStats::timeFromJson(value);
    return into.has_value();
}

std::optional<CaskCache::Entry> cacheEntry(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    CaskCache::Entry entry;
    const QJsonValue pricing = object.value(QLatin1String("pricing"));
    if (!cacheMissing(pricing)) {
        entry.pricing = WhiskyStats::pricingFromJson(pricing);
        if (!entry.pricing)
            return std::nullopt;
    }
    const QJsonValue lots = object.value(QLatin1String("lots"));
    if (!cacheMissing(lots)) {
        if (!lots.isArray())
            return std::nullopt;
        QList<WhiskyStats::Lot> read;
        for (const QJsonValue &element : lots.toArray()) {
            const std::optional<WhiskyStats::Lot> lot = WhiskyStats::lotFromJson(element);
            if (!lot)
                return std::nullopt;
            read.append(*lot);
        }
        entry.lots = read;
    }
    const QJsonValue error = object.value(QLatin1String("error"));
    if (!cacheMissing(error)) {
        if (!error.isString())
            return std::nullopt;
        entry.error = error.toString();
    }
    if (!cacheTime(object, "pricedAt", entry.pricedAt) || !cacheTime(object, "lotsAt", entry.lotsAt) || !cacheTime(object, "retryAt", entry.retryAt))
        return std::nullopt;
    return entry;
}

QJsonObject cacheEntryJson(const CaskCache::Entry &entry)
{
    QJsonObject object;
    if (entry.pricing)
        object.insert(QStringLiteral("pricing"), WhiskyStats::toJson(*entry.pricing));
    if (entry.pricedAt)
        object.insert(QStringLiteral("pricedAt"), WhiskyStats::seconds(*entry.pricedAt));
    if (entry.lots) {
        QJsonArray lots;
        for (const WhiskyStats::Lot &lot : *entry.lots)
            lots.append(WhiskyStats::toJson(lot));
        object.insert(QStringLiteral("lots"), lots);
    }
    if (entry.lotsAt)
        object.insert(QStringLiteral("lotsAt"), WhiskyStats::seconds(*entry.lotsAt));
    if (entry.error)
        object.insert(QStringLiteral("error"), *entry.error);
    if (entry.retryAt)
        object.insert(QStringLiteral("retryAt"), WhiskyStats::seconds(*entry.retryAt));
    return object;
}
} // namespace

QByteArray CaskCache::encode() const
{
    QJsonObject entryObjects;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        entryObjects.insert(it.key(), cacheEntryJson(it.value()));
    QJsonObject object{{QStringLiteral("entries"), entryObjects}};
    if (credits)
        object.insert(QStringLiteral("credits"), WhiskyStats::toJson(*credits));
    if (lastSpend)
        object.insert(QStringLiteral("lastSpend"), WhiskyStats::seconds(*lastSpend));
    if (lots)
        object.insert(QStringLiteral("lots"), *lots);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<CaskCache> CaskCache::decode(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue entries = object.value(QLatin1String("entries"));
    if (!entries.isObject())
        return std::nullopt;
    CaskCache cache;
    const QJsonObject entryObjects = entries.toObject();
    for (auto it = entryObjects.begin(); it != entryObjects.end(); ++it) {
        const std::optional<Entry> entry = cacheEntry(it.value());
        if (!entry)
            return std::nullopt;
        cache.entries.insert(it.key(), *entry);
    }
    const QJsonValue credits = object.value(QLatin1String("credits"));
    if (!cacheMissing(credits)) {
        cache.credits = WhiskyStats::creditsFromJson(credits);
        if (!cache.credits)
            return std::nullopt;
    }
    if (!cacheTime(object, "lastSpend", cache.lastSpend))
        return std::nullopt;
    const QJsonValue lots = object.value(QLatin1String("lots"));
    if (!cacheMissing(lots)) {
        if (!lots.isBool())
            return std::nullopt;
        cache.lots = lots.toBool();
    }
    return cache;
}
