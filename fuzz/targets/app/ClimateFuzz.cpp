// The climate page's answers: tado's zones and a zone's state, Netatmo's stations and
// measures, and the rate-limit header.
#include "FuzzTarget.h"

#include "feeds/climate/Climate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QUILLMOR_FUZZ_TARGET(climate)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject answer = document.object();
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    (void)Climate::heating(answer, now);
    (void)Climate::heatingZone(document.array());
    (void)Climate::modules(answer);
    (void)Climate::measure(answer);
    (void)Climate::rateLimit(QString::fromUtf8(bytes));
}
