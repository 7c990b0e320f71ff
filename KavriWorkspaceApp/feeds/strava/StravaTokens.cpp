#include "feeds/strava/StravaTokens.h"

#include <QJsonDocument>

bool StravaTokenText::headerSafe(const QString &token)
{
    for (const QChar c : token) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

namespace {
void stravaCheckToken(StravaFields &fields, const QString &token, const char *key)
{
    if (!StravaTokenText::headerSafe(token))
        fields.fail(QStringLiteral("“%1” holds more than visible ASCII.").arg(QLatin1String(key)));
}
} // namespace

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
    stravaCheckToken(f, answer.access_token, "access_token");
    stravaCheckToken(f, answer.refresh_token, "refresh_token");
    if (!f.ok())
        return StravaRead<StravaTokenResponse>::failed(f.error());
    return {answer, {}};
}

StravaRead<StravaTokens> StravaTokens::fromJson(const QJsonValue &value)
{
    StravaFields f(value, QStringLiteral("The stored token set"));
    StravaTokens tokens;
    tokens.access = f.text(QLatin1StringView("access"));
    tokens.refresh = f.text(QLatin1StringView("refresh"));
    tokens.expiresAt = f.integer(QLatin1StringView("expiresAt"));
    tokens.athleteID = f.integer(QLatin1StringView("athleteID"));
    tokens.firstName = f.text(QLatin1StringView("firstName"));
    tokens.scope = f.text(QLatin1StringView("scope"));
    stravaCheckToken(f, tokens.access, "access");
    stravaCheckToken(f, tokens.refresh, "refresh");
    if (!f.ok())
        return StravaRead<StravaTokens>::failed(f.error());
    return {tokens, {}};
}

std::optional<StravaTokens> StravaTokens::fromText(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return fromJson(document.object()).value;
}

QJsonObject StravaTokens::toJson() const
{
    return {{QStringLiteral("access"), access},       {QStringLiteral("refresh"), refresh},
            {QStringLiteral("expiresAt"), expiresAt}, {QStringLiteral("athleteID"), athleteID},
            {QStringLiteral("firstName"), firstName}, {QStringLiteral("scope"), scope}};
}

QString StravaTokens::toText() const
{
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}
