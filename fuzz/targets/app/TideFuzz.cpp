// The tide page's outside bytes: "tide.json" (the chosen gauges), the cached catalogue, and
// Rijkswaterstaat's answers (the metadata catalogue, then the latest measurements of its
// gauges).
#include "FuzzTarget.h"
#include "FuzzEnvironment.h"

#include "feeds/tide/TideStations.h"

#include <QJsonDocument>

QUILLMOR_FUZZ_TARGET(tide)
{
    const QString path = fuzz::scratchFile(QStringLiteral("tide.json"), bytes);
    (void)TideStations::load(path);
    (void)TideStations::configSection(path);
    if (const std::optional<TideStations::Cache> cache = TideStations::readCache(bytes))
        (void)TideStations::writeCache(*cache);
    const QJsonObject answer = QJsonDocument::fromJson(bytes).object();
    const QList<TideStations::Entry> gauges = TideStations::gauges(answer);
    (void)TideStations::measurementsBody(gauges);
    (void)TideStations::measured(gauges, answer, QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
}
