// Schiphol's answers: the aircraft list of the traffic source and the flights of the board,
// each flight as an arrival and as a departure.
#include "FuzzTarget.h"

#include "feeds/schiphol/SchipholFeed.h"
#include "feeds/schiphol/SchipholRequests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QUILLMOR_FUZZ_TARGET(schiphol)
{
    (void)SchipholRequests::aircraftList(bytes);
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    for (const QJsonValue &flight : QJsonDocument::fromJson(bytes).object().value(QLatin1String("flights")).toArray()) {
        (void)SchipholFeed::row(flight.toObject(), true, now);
        (void)SchipholFeed::row(flight.toObject(), false, now);
    }
}
