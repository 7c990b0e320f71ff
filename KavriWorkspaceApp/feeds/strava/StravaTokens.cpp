#include "feeds/strava/StravaTokens.h"

#include <QJsonDocument>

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
    f.token(tokens.access, QLatin1StringView("access"));
    f.token(tokens.refresh, QLatin1StringView("refresh"));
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
