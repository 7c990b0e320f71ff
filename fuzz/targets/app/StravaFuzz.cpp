// Strava's answers: the activity list and the athlete's statistics made into the training
// card (with each activity's route), the token endpoint's answer, the stored token set, and
// an error answer's message.
#include "FuzzTarget.h"

#include "feeds/strava/StravaData.h"
#include "feeds/strava/StravaTokenResponse.h"
#include "feeds/strava/StravaTokens.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QUILLMOR_FUZZ_TARGET(strava)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue array = document.isArray() ? QJsonValue(document.array()) : QJsonValue();
    const QJsonValue object = document.isObject() ? QJsonValue(document.object()) : QJsonValue();
    const StravaRead<QList<StravaActivity>> activities = StravaActivity::listFromJson(array);
    const StravaRead<StravaStats> stats = StravaStats::fromJson(object);
    if (activities || stats) {
        const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
        const StravaData::Calendar calendar{Qt::Monday, QTimeZone("Europe/Amsterdam"), QStringLiteral("en_NL")};
        (void)StravaData::snapshot(activities ? *activities : QList<StravaActivity>(), stats.value, now, {}, calendar);
        (void)StravaData::snapshot(activities ? *activities : QList<StravaActivity>(), stats.value, now, {false, false}, calendar);
    }
    (void)StravaTokenResponse::fromJson(document.object());
    if (const std::optional<StravaTokens> tokens = StravaTokens::fromText(QString::fromUtf8(bytes)))
        (void)tokens->toText();
    (void)StravaData::errorMessage(bytes);
}
