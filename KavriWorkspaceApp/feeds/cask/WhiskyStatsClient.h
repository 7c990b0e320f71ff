#pragma once

#include "feeds/cask/WhiskyStats.h"
#include "foundation/CancelToken.h"

#include <QJsonValue>
#include <QMap>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

class FeedHttp;

// The Whiskystats data API: four GETs under "/v01", each with the user's key as a bearer
// token, each spending the key's credits at the service. No state, no cache, no retries,
// nothing logged. Failures are thrown as WhiskyStats::Failure (the network's own sentence
// for a transport failure). The key never follows a redirect. Main thread only.
class WhiskyStatsClient
{
public:
    static constexpr double timeoutSeconds = 25;
    static constexpr qsizetype answerCap = 8 * 1024 * 1024;
    // The pricing query's currency member.
    static inline const QString currencyParameter = QStringLiteral("currency");

    // `base` is the API's host (the real one by the user defaults when empty); `http`
    // outlives the client.
    explicit WhiskyStatsClient(FeedHttp *http, QUrl base = {});

    QCoro::Task<WhiskyStats::Credits> credits(QString key, CancelToken cancel = {});
    QCoro::Task<QList<WhiskyStats::Hit>> search(QString text, QString key, CancelToken cancel = {});
    QCoro::Task<WhiskyStats::Pricing> pricing(QString whiskyId, QString key, CancelToken cancel = {});
    QCoro::Task<QList<WhiskyStats::Lot>> lots(QString whiskyId, QString key, CancelToken cancel = {});

    // One GET of `path` (below "/v01") with the query sorted by name; the body's JSON value
    // (an object or an array).
    QCoro::Task<QJsonValue> get(QString path, QMap<QString, QString> query, QString key, CancelToken cancel = {});

private:
    QPointer<FeedHttp> m_http;
    QUrl m_base;
};
