#pragma once

#include "feeds/strava/StravaJson.h"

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
