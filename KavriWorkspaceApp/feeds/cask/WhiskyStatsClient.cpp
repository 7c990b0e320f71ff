#include "feeds/cask/WhiskyStatsClient.h"

#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "foundation/Timing.h"
#include "protocol/HttpTransportError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using WhiskyStats::Failure;

WhiskyStatsClient::WhiskyStatsClient(FeedHttp *http, QUrl base)
    : m_http(http)
    , m_base(base.isEmpty() ? FeedHosts::base(FeedHosts::whiskyStatsAPI) : std::move(base))
{
}

QCoro::Task<QJsonValue> WhiskyStatsClient::get(QString path, QMap<QString, QString> query, QString key, CancelToken cancel)
{
    QUrl url = FeedHosts::endpoint(m_base, QStringLiteral("/v01") + path);
    QStringList items;
    // A map walks its names in ascending order: the order the query goes out in.
    for (auto it = query.cbegin(); it != query.cend(); ++it)
        items.append(QString::fromLatin1(QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value())));
    if (!items.isEmpty())
        url.setQuery(items.join(u'&'), QUrl::StrictMode);
    FeedHttp::Request request{.url = url,
                              .headers = {{"Authorization", "Bearer " + key.toUtf8()}, {"Accept", "application/json"}},
                              .timeout = timeoutSeconds,
                              .cap = answerCap,
                              .credential = true};
    if (!m_http)
        throw CancelledError();
    std::optional<FeedHttp::Reply> reply;
    QString transport;
    try {
        auto sending = m_http->send(request, cancel);
        reply = co_await std::move(sending);
    } catch (const HttpTransportError &error) {
        transport = error.text();
    }
    if (!reply)
        throw Failure{Failure::Kind::transport, 0, transport};
    switch (reply->status) {
    case 200:
        break;
    case 401:
    case 403:
        throw Failure{Failure::Kind::key, reply->status, {}};
    case 404:
        throw Failure{Failure::Kind::notFound, 404, {}};
    case 429:
        throw Failure{Failure::Kind::rateLimited, 429, {}};
    default:
        throw Failure{Failure::Kind::http, reply->status, {}};
    }
    if (reply->cut)
        throw Failure{Failure::Kind::unreadable, 200, QStringLiteral("Whiskystats answered with more than 8 MiB.")};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply->body, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        throw Failure{Failure::Kind::unreadable, 200, QStringLiteral("Whiskystats answered with something that is not JSON.")};
    co_return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

QCoro::Task<WhiskyStats::Credits> WhiskyStatsClient::credits(QString key, CancelToken cancel)
{
    auto getting = get(QStringLiteral("/utilities/credit_balance"), {}, key, cancel);
    const QJsonValue answer = co_await std::move(getting);
    co_return WhiskyStats::readCredits(answer, Timing::now());
}

QCoro::Task<QList<WhiskyStats::Hit>> WhiskyStatsClient::search(QString text, QString key, CancelToken cancel)
{
    auto getting = get(QStringLiteral("/whisky/bottle_search"), {{QStringLiteral("page"), QStringLiteral("1")}, {QStringLiteral("query"), text}}, key, cancel);
    const QJsonValue answer = co_await std::move(getting);
    co_return WhiskyStats::readHits(answer);
}

QCoro::Task<WhiskyStats::Pricing> WhiskyStatsClient::pricing(QString whiskyId, QString key, CancelToken cancel)
{
    const QMap<QString, QString> query{{QStringLiteral("bottle_group_fallback"), QStringLiteral("true")},
                                       {currencyParameter, QStringLiteral("EUR")},
                                       {QStringLiteral("whisky_id"), whiskyId}};
    auto getting = get(QStringLiteral("/whisky/auction_pricing"), query, key, cancel);
    const QJsonValue answer = co_await std::move(getting);
    co_return WhiskyStats::readPricing(answer, whiskyId);
}

QCoro::Task<QList<WhiskyStats::Lot>> WhiskyStatsClient::lots(QString whiskyId, QString key, CancelToken cancel)
{
    const QMap<QString, QString> query{{QStringLiteral("bottle_group_fallback"), QStringLiteral("true")}, {QStringLiteral("whisky_id"), whiskyId}};
    auto getting = get(QStringLiteral("/whisky/auction_listings"), query, key, cancel);
    const QJsonValue answer = co_await std::move(getting);
    co_return WhiskyStats::readLots(answer);
}
