// The gauge catalogue: which of Rijkswaterstaat's water-level gauges measure against NAP in
// surface water and reported in the last two days, with their latest level; cached a day.
#include "feeds/tide/TideStations.h"

#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "foundation/InternetDate.h"
#include "foundation/Json.h"
#include "foundation/PoolTask.h"
#include "foundation/Timing.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// Dates in the cache are seconds since 2001-01-01 00:00 UTC.
constexpr qint64 kReferenceMs = 978307200000;

// The list `key` of `object`, its elements that are objects; a missing list is empty.
QList<QJsonObject> objects(const QJsonObject &object, QLatin1String key)
{
    QList<QJsonObject> list;
    for (const QJsonValue &element : object.value(key).toArray()) {
        if (element.isObject())
            list.append(element.toObject());
    }
    return list;
}

// The "Code" of a member that is an object; empty otherwise.
QString codeOf(const QJsonObject &object, QLatin1String key)
{
    return object.value(key).toObject().value(QLatin1String("Code")).toString();
}

std::optional<qint64> integer(const QJsonObject &object, QLatin1String key)
{
    return Json::toInt64(object.value(key));
}

std::optional<QDateTime> dateOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const std::optional<qint64> ms = Json::roundedInt64(value.toDouble() * 1000);
    if (!ms || *ms > std::numeric_limits<qint64>::max() - kReferenceMs || *ms < std::numeric_limits<qint64>::min() + kReferenceMs)
        return std::nullopt;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(*ms + kReferenceMs, QTimeZone::utc());
    if (!at.isValid() || at.toMSecsSinceEpoch() != *ms + kReferenceMs)
        return std::nullopt;
    return at;
}

double dateValue(const QDateTime &at)
{
    return double(at.toMSecsSinceEpoch() - kReferenceMs) / 1000.0;
}

QString refused(int status)
{
    return QStringLiteral("Rijkswaterstaat answered HTTP ") + QString::number(status);
}

// The object of a 200's body, or why not: the parse error, or the refusal for one without
// "Succesvol": true.
TideStations::Posted evaluated(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return {{}, error.errorString()};
    if (!document.isObject() || document.object().value(QLatin1String("Succesvol")) != QJsonValue(true))
        return {{}, refused(200)};
    return {document.object(), std::nullopt};
}
} // namespace

namespace TideStations {

QString cacheURL()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/KavriWorkspaceMac/tide-stations.json");
}

QJsonObject catalogueBody()
{
    const QJsonObject filter{{QStringLiteral("Grootheden"), true},
                             {QStringLiteral("Hoedanigheden"), true},
                             {QStringLiteral("Groeperingen"), true},
                             {QStringLiteral("ProcesTypes"), true},
                             {QStringLiteral("Compartimenten"), true}};
    return {{QStringLiteral("CatalogusFilter"), filter}};
}

QList<Entry> gauges(const QJsonObject &metadata)
{
    QSet<qint64> measuredSeries;
    QSet<qint64> tideSeries;
    for (const QJsonObject &series : objects(metadata, QLatin1String("AquoMetadataLijst"))) {
        const std::optional<qint64> id = integer(series, QLatin1String("AquoMetadata_MessageID"));
        if (!id || codeOf(series, QLatin1String("Grootheid")) != QLatin1String("WATHTE")
            || codeOf(series, QLatin1String("Hoedanigheid")) != QLatin1String("NAP")
            || codeOf(series, QLatin1String("Compartiment")) != QLatin1String("OW"))
            continue;
        const QJsonValue process = series.value(QLatin1String("ProcesType"));
        const QString grouping = codeOf(series, QLatin1String("Groepering"));
        if (process == QJsonValue(QStringLiteral("meting")) && grouping.isEmpty())
            measuredSeries.insert(*id);
        else if (process == QJsonValue(QStringLiteral("astronomisch")) && grouping == QLatin1String("GETETBRKD2"))
            tideSeries.insert(*id);
    }
    QSet<qint64> measuredPlaces;
    QSet<qint64> tidePlaces;
    for (const QJsonObject &link : objects(metadata, QLatin1String("AquoMetadataLocatieLijst"))) {
        const std::optional<qint64> series = integer(link, QLatin1String("AquoMetaData_MessageID"));
        const std::optional<qint64> place = integer(link, QLatin1String("Locatie_MessageID"));
        if (!series || !place)
            continue;
        if (measuredSeries.contains(*series))
            measuredPlaces.insert(*place);
        if (tideSeries.contains(*series))
            tidePlaces.insert(*place);
    }
    QList<Entry> entries;
    QHash<QString, qsizetype> byCode;
    for (const QJsonObject &location : objects(metadata, QLatin1String("LocatieLijst"))) {
        const std::optional<qint64> place = integer(location, QLatin1String("Locatie_MessageID"));
        const QJsonValue code = location.value(QLatin1String("Code"));
        if (!place || !measuredPlaces.contains(*place) || !code.isString() || code.toString().isEmpty())
            continue;
        const QString name = location.value(QLatin1String("Naam")).toString();
        Entry entry{code.toString(), name.isEmpty() ? code.toString() : name, tidePlaces.contains(*place), std::nullopt, std::nullopt};
        if (const auto found = byCode.constFind(entry.code); found != byCode.constEnd()) {
            entry.tide = entry.tide || entries.at(*found).tide;
            entries[*found] = entry;
        } else {
            byCode.insert(entry.code, entries.size());
            entries.append(entry);
        }
    }
    return entries;
}

QJsonObject measurementsBody(const QList<Entry> &entries)
{
    QStringList codes;
    for (const Entry &entry : entries)
        codes.append(entry.code);
    std::sort(codes.begin(), codes.end()); // plain character order
    QJsonArray locations;
    for (const QString &code : std::as_const(codes))
        locations.append(QJsonObject{{QStringLiteral("Code"), code}});
    const QJsonObject metadata{{QStringLiteral("Compartiment"), QJsonObject{{QStringLiteral("Code"), QStringLiteral("OW")}}},
                               {QStringLiteral("Grootheid"), QJsonObject{{QStringLiteral("Code"), QStringLiteral("WATHTE")}}},
                               {QStringLiteral("Hoedanigheid"), QJsonObject{{QStringLiteral("Code"), QStringLiteral("NAP")}}},
                               {QStringLiteral("ProcesType"), QStringLiteral("meting")}};
    return {{QStringLiteral("LocatieLijst"), locations},
            {QStringLiteral("AquoPlusWaarnemingMetadataLijst"), QJsonArray{QJsonObject{{QStringLiteral("AquoMetadata"), metadata}}}}};
}

QList<Entry> measured(QList<Entry> entries, const QJsonObject &answer, const QDateTime &now)
{
    const QDateTime cutOff = now.addSecs(-qint64(measuredWithin));
    QHash<QString, qsizetype> byCode;
    for (qsizetype i = 0; i < entries.size(); ++i)
        byCode.insert(entries.at(i).code, i);
    for (const QJsonObject &series : objects(answer, QLatin1String("WaarnemingenLijst"))) {
        const auto found = byCode.constFind(codeOf(series, QLatin1String("Locatie")));
        if (found == byCode.constEnd())
            continue;
        Entry &entry = entries[*found];
        for (const QJsonObject &measurement : objects(series, QLatin1String("MetingenLijst"))) {
            const QJsonValue stamp = measurement.value(QLatin1String("Tijdstip"));
            const std::optional<QDateTime> at =
                stamp.isString() ? InternetDate::read(stamp.toString(), InternetDate::Fraction::required) : std::nullopt;
            if (!at || *at <= cutOff || (entry.at && *at <= *entry.at))
                continue;
            const QJsonValue value = measurement.value(QLatin1String("Meetwaarde")).toObject().value(QLatin1String("Waarde_Numeriek"));
            if (!value.isDouble() || !std::isfinite(value.toDouble()) || std::abs(value.toDouble()) >= 5000)
                continue;
            entry.level = Json::roundedInt64(value.toDouble());
            entry.at = at;
        }
    }
    entries.removeIf([](const Entry &entry) { return !entry.at; });
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(), [&collator](const Entry &a, const Entry &b) { return collator.compare(a.name, b.name) < 0; });
    return entries;
}

std::optional<Cache> readCache(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const std::optional<QDateTime> at = dateOf(object.value(QLatin1String("at")));
    const QJsonValue list = object.value(QLatin1String("entries"));
    if (!at || !list.isArray())
        return std::nullopt;
    Cache cache{*at, {}};
    for (const QJsonValue &element : list.toArray()) {
        const QJsonObject item = element.toObject();
        const QJsonValue code = item.value(QLatin1String("code"));
        const QJsonValue name = item.value(QLatin1String("name"));
        const QJsonValue tide = item.value(QLatin1String("tide"));
        if (!element.isObject() || !code.isString() || !name.isString() || !tide.isBool())
            return std::nullopt;
        Entry entry{code.toString(), name.toString(), tide.toBool(), std::nullopt, std::nullopt};
        const QJsonValue level = item.value(QLatin1String("level"));
        if (!level.isUndefined() && !level.isNull()) {
            entry.level = Json::toInt64(level);
            if (!entry.level)
                return std::nullopt;
        }
        const QJsonValue stamp = item.value(QLatin1String("at"));
        if (!stamp.isUndefined() && !stamp.isNull()) {
            entry.at = dateOf(stamp);
            if (!entry.at)
                return std::nullopt;
        }
        cache.entries.append(entry);
    }
    return cache;
}

QByteArray writeCache(const Cache &cache)
{
    QJsonArray list;
    for (const Entry &entry : cache.entries) {
        QJsonObject item{{QStringLiteral("code"), entry.code}, {QStringLiteral("name"), entry.name}, {QStringLiteral("tide"), entry.tide}};
        if (entry.level)
            item.insert(QStringLiteral("level"), *entry.level);
        if (entry.at)
            item.insert(QStringLiteral("at"), dateValue(*entry.at));
        list.append(item);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("at"), dateValue(cache.at)}, {QStringLiteral("entries"), list}}).toJson(QJsonDocument::Compact);
}

QCoro::Task<Posted> post(QUrl base, QString path, QJsonObject body)
{
    FeedHttp http;
    FeedHttp::Request request{.url = FeedHosts::endpoint(base, path),
                              .method = "POST",
                              .headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}},
                              .body = QJsonDocument(body).toJson(QJsonDocument::Compact),
                              .timeout = requestTimeout,
                              .cap = answerCap};
    FeedHttp::Reply reply;
    try {
        auto sending = http.send(request);
        reply = co_await std::move(sending);
    } catch (const std::exception &error) {
        co_return Posted{{}, QString::fromUtf8(error.what())};
    }
    if (reply.status != 200)
        co_return Posted{{}, refused(reply.status)};
    if (reply.cut)
        co_return Posted{{}, QStringLiteral("Rijkswaterstaat's answer was larger than 64 MiB.")};
    auto reading = onThreadPool<Posted>([body = std::move(reply.body)] { return evaluated(body); });
    // Awaited apart from the co_return: GCC 12 mishandles an await inside that expression.
    Posted posted = co_await std::move(reading);
    co_return posted;
}

QCoro::Task<Listed> fetchCatalogue(Service service)
{
    const QUrl base = service.base.isEmpty() ? FeedHosts::base(FeedHosts::tideService) : service.base;
    auto asking = post(base, cataloguePath, catalogueBody());
    const Posted metadata = co_await std::move(asking);
    if (metadata.error)
        co_return Listed{{}, metadata.error};
    auto reading = onThreadPool<QList<Entry>>([object = metadata.object] { return gauges(object); });
    const QList<Entry> found = co_await std::move(reading);
    auto measuring = post(base, measurementsPath, measurementsBody(found));
    const Posted levels = co_await std::move(measuring);
    if (levels.error)
        co_return Listed{{}, levels.error};
    const QDateTime now = Timing::now();
    auto evaluating = onThreadPool<QList<Entry>>([found, object = levels.object, now] { return measured(found, object, now); });
    QList<Entry> entries = co_await std::move(evaluating);
    co_return Listed{entries, std::nullopt};
}

QCoro::Task<Listed> catalogue(Service service)
{
    const QString file = service.cacheFile.isEmpty() ? cacheURL() : service.cacheFile;
    auto reading = onThreadPool<std::optional<Cache>>([file] {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? readCache(in.readAll()) : std::nullopt;
    });
    const std::optional<Cache> cached = co_await std::move(reading);
    const QDateTime now = Timing::now();
    if (cached && !cached->entries.isEmpty()) {
        const double age = double(cached->at.msecsTo(now)) / 1000.0;
        if (age < cacheFresh && age >= -cacheAhead)
            co_return Listed{cached->entries, std::nullopt};
    }
    auto fetching = fetchCatalogue(service);
    const Listed fetched = co_await std::move(fetching);
    if (fetched.error) {
        if (cached && !cached->entries.isEmpty())
            co_return Listed{cached->entries, std::nullopt};
        co_return fetched;
    }
    const QByteArray bytes = writeCache(Cache{Timing::now(), fetched.entries});
    auto writing = onThreadPool<bool>([file, bytes] {
        QSaveFile out(file);
        return QDir().mkpath(QFileInfo(file).absolutePath()) && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size()
               && out.commit();
    });
    co_await std::move(writing);
    co_return fetched;
}

} // namespace TideStations
