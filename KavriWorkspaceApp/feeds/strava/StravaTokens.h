#pragma once

#include "feeds/strava/StravaJson.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The token set kept for the connected athlete, stored as one JSON object of six keys.
struct StravaTokens {
    QString access;
    QString refresh;
    qint64 expiresAt = 0; // seconds since 1970
    qint64 athleteID = 0;
    QString firstName; // "" when Strava gave none
    QString scope;     // as the sign-in's redirect granted it, comma-separated

    // Needs all six keys.
    static StravaRead<StravaTokens> fromJson(const QJsonValue &value);
    // The stored text; none when it is not a readable set.
    static std::optional<StravaTokens> fromText(const QString &text);
    QJsonObject toJson() const;
    QString toText() const;
    friend bool operator==(const StravaTokens &, const StravaTokens &) = default;
};
