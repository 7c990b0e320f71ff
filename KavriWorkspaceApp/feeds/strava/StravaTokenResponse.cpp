#include "feeds/strava/StravaTokenResponse.h"

StravaRead<StravaTokenResponse::Athlete> StravaTokenResponse::Athlete::fromJson(const QJsonValue &value)
{
    StravaFields f(value, QStringLiteral("The athlete"));
    Athlete athlete;
    athlete.id = f.integer(QLatin1StringView("id"));
    athlete.firstname = f.optionalText(QLatin1StringView("firstname"));
    if (!f.ok())
        return StravaRead<Athlete>::failed(f.error());
    return {athlete, {}};
}

StravaRead<StravaTokenResponse> StravaTokenResponse::fromJson(const QJsonValue &value)
{
    StravaFields f(value, QStringLiteral("The token answer"));
    StravaTokenResponse answer;
    answer.access_token = f.text(QLatin1StringView("access_token"));
    answer.refresh_token = f.text(QLatin1StringView("refresh_token"));
    answer.expires_at = f.integer(QLatin1StringView("expires_at"));
    const QJsonValue athlete = f.optionalObject(QLatin1StringView("athlete"));
    if (!athlete.isNull()) {
        const StravaRead<Athlete> read = Athlete::fromJson(athlete);
        if (read)
            answer.athlete = *read;
        else
            f.fail(read.error);
    }
    f.token(answer.access_token, QLatin1StringView("access_token"));
    f.token(answer.refresh_token, QLatin1StringView("refresh_token"));
    if (!f.ok())
        return StravaRead<StravaTokenResponse>::failed(f.error());
    return {answer, {}};
}
