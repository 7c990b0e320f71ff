#pragma once

#include "feeds/FeedHttp.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

// The requests of the Schiphol page as values: their addresses, headers, limits and forms,
// and the first reading of their answers. No state and no network.
namespace SchipholRequests {

using Query = QList<std::pair<QString, QString>>;

// "Quillmor (+<the project's address>/)", sent on every request of the page.
QByteArray userAgent();

// The point query for 20 NM around the airport reference point.
QUrl aircraftUrl(const QUrl &base);
// The route of one callsign, the callsign one encoded path segment.
QUrl routeUrl(const QUrl &base, const QString &callsign);
// A keyless GET: the page's limits and its User-Agent.
FeedHttp::Request plain(const QUrl &url, qsizetype cap);
// A request that carries the user's credentials: never sent on to another origin.
FeedHttp::Request credentialed(const QUrl &url, qsizetype cap);

// The aircraft of an answer: an object whose "ac" is a list of objects only; none for
// anything else.
std::optional<QList<QJsonObject>> aircraftList(const QByteArray &body);

// The query of one "/flights" page; `now` is written in Amsterdam time.
Query flightsQuery(const QString &direction, const QDateTime &now, int page);
// A query as sent: form-encoded in order, so no "+" stays a space.
QString encodedQuery(const Query &query);
// The token request's form, in the order the sign-in service documents.
QByteArray tokenForm(const QString &id, const QString &secret, const QString &audience);

} // namespace SchipholRequests
