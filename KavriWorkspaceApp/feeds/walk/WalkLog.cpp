#include "feeds/walk/WalkLog.h"

#include "foundation/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>

std::optional<QDateTime> WalkLog::timeOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const std::optional<qint64> ms = Json::roundedInt64(value.toDouble() * 1000);
    if (!ms)
        return std::nullopt;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(*ms, QTimeZone::utc());
    // Past what a QDateTime can hold, the conversion gives an invalid or different moment.
    if (!at.isValid() || at.toMSecsSinceEpoch() != *ms)
        return std::nullopt;
    return at;
}

namespace {
double secondsOf(const QDateTime &at)
{
    return double(at.toMSecsSinceEpoch()) / 1000.0;
}
} // namespace

std::optional<WalkLog> WalkLog::decode(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue walks = object.value(QLatin1String("walks"));
    if (!walks.isArray())
        return std::nullopt;
    WalkLog log;
    for (const QJsonValue &element : walks.toArray()) {
        const QJsonObject walk = element.toObject();
        const std::optional<QDateTime> start = timeOf(walk.value(QLatin1String("start")));
        const std::optional<QDateTime> end = timeOf(walk.value(QLatin1String("end")));
        if (!element.isObject() || !start || !end)
            return std::nullopt;
        log.walks.append({*start, *end});
    }
    const QJsonValue walking = object.value(QLatin1String("walking"));
    if (!walking.isUndefined() && !walking.isNull()) {
        log.walking = timeOf(walking);
        if (!log.walking)
            return std::nullopt;
    }
    return log;
}

QByteArray WalkLog::encode() const
{
    QJsonArray list;
    for (const Walk &walk : walks)
        list.append(QJsonObject{{QStringLiteral("start"), secondsOf(walk.start)}, {QStringLiteral("end"), secondsOf(walk.end)}});
    QJsonObject object{{QStringLiteral("walks"), list}};
    if (walking)
        object.insert(QStringLiteral("walking"), secondsOf(*walking));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void WalkLog::prune(const QDateTime &now)
{
    const QDateTime cutoff = now.addMSecs(-qint64(kept * 1000));
    walks.removeIf([&cutoff](const Walk &walk) { return walk.end <= cutoff; });
    std::stable_sort(walks.begin(), walks.end(), [](const Walk &a, const Walk &b) { return a.end < b.end; });
}
