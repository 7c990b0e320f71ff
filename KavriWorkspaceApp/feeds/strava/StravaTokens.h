#pragma once

#include "feeds/strava/StravaJson.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The answer of Strava's token endpoint, for a first sign-in and for a refresh. A token
// holding anything but visible ASCII makes the answer unreadable: it goes into a header.
struct StravaTokenResponse {
    // Who signed in.
    struct Athlete {
        qint64 id = 0;
        std::optional<QString> firstname;
        static StravaRead<Athlete> fromJson(const QJsonValue &value);
        friend bool operator==(const Athlete &, const Athlete &) = default;
    };

    QString access_token;
    QString refresh_token;
    qint64 expires_at = 0; // seconds since 1970
    std::optional<Athlete> athlete;

    static StravaRead<StravaTokenResponse> fromJson(const QJsonValue &value);
    friend bool operator==(const StravaTokenResponse &, const StravaTokenResponse &) = default;
};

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

namespace StravaTokenText {
// Visible ASCII only (no space, no control character): what may go into a header.
bool headerSafe(const QString &token);
} // namespace StravaTokenText
