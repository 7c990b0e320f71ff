#include "feeds/seo/GoogleTokens.h"

#include "foundation/Json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace {
std::optional<QJsonObject> object(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}
} // namespace

QByteArray GoogleTokens::toJson() const
{
    return QJsonDocument(QJsonObject{{QStringLiteral("access"), access},
                                     {QStringLiteral("refresh"), refresh},
                                     {QStringLiteral("expiresAt"), expiresAt}})
        .toJson(QJsonDocument::Compact);
}

std::optional<GoogleTokens> GoogleTokens::fromJson(const QByteArray &bytes)
{
    const std::optional<QJsonObject> found = object(bytes);
    if (!found)
        return std::nullopt;
    const QJsonValue access = found->value(QLatin1String("access"));
    const QJsonValue refresh = found->value(QLatin1String("refresh"));
    const std::optional<qint64> expiresAt = Json::toInt64(found->value(QLatin1String("expiresAt")));
    if (!access.isString() || !refresh.isString() || !expiresAt)
        return std::nullopt;
    return GoogleTokens{access.toString(), refresh.toString(), *expiresAt};
}

std::optional<GoogleTokenResponse> GoogleTokenResponse::fromJson(const QByteArray &bytes)
{
    const std::optional<QJsonObject> found = object(bytes);
    if (!found)
        return std::nullopt;
    const QJsonValue access = found->value(QLatin1String("access_token"));
    const std::optional<qint64> expiresIn = Json::toInt64(found->value(QLatin1String("expires_in")));
    const QJsonValue refresh = found->value(QLatin1String("refresh_token"));
    if (!access.isString() || !expiresIn || !(refresh.isUndefined() || refresh.isNull() || refresh.isString()))
        return std::nullopt;
    GoogleTokenResponse response{access.toString(), *expiresIn, std::nullopt};
    if (refresh.isString())
        response.refreshToken = refresh.toString();
    return response;
}

GoogleTokens GoogleTokenResponse::tokens(qint64 nowSeconds, const QString &keptRefresh) const
{
    qint64 expiresAt = 0;
    if (__builtin_add_overflow(nowSeconds, expiresIn, &expiresAt))
        expiresAt = expiresIn > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return GoogleTokens{accessToken, refreshToken.value_or(keptRefresh), expiresAt};
}
