#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The stored Google sign-in of the website page: kept in the secret "google-tokens" as the
// JSON object {"access", "refresh", "expiresAt"}; an empty secret is no sign-in.
struct GoogleTokens {
    QString access;
    QString refresh;
    qint64 expiresAt = 0; // whole seconds since 1970

    QByteArray toJson() const;
    // None for anything but such an object with all three keys of their types.
    static std::optional<GoogleTokens> fromJson(const QByteArray &bytes);
    friend bool operator==(const GoogleTokens &, const GoogleTokens &) = default;
};

// Google's token endpoint's answer as the feed reads it; other keys are ignored.
struct GoogleTokenResponse {
    QString accessToken;
    qint64 expiresIn = 0;
    std::optional<QString> refreshToken;

    // None when "access_token" (text) or "expires_in" (a whole number) is missing or of
    // another type, or when "refresh_token" is there but not text.
    static std::optional<GoogleTokenResponse> fromJson(const QByteArray &bytes);
    // The token set it makes at `nowSeconds`, keeping `keptRefresh` when it names none;
    // the expiry saturates rather than overflowing.
    GoogleTokens tokens(qint64 nowSeconds, const QString &keptRefresh = QString()) const;
};
