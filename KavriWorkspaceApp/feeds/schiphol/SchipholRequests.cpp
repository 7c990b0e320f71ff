#include "feeds/schiphol/SchipholRequests.h"

#include "core/AppInfo.h"
#include "feeds/schiphol/SchipholFeed.h"
#include "foundation/FormEncoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace SchipholRequests {

QByteArray userAgent()
{
    return "Quillmor (+" + AppInfo::repositoryAddress().toUtf8() + "/)";
}

QUrl aircraftUrl(const QUrl &base)
{
    QUrl url = base;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QString::asprintf("/v2/point/%.4f/%.4f/20", 52.3086, 4.7639));
    return url;
}

QUrl routeUrl(const QUrl &base, const QString &callsign)
{
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QUrl url = base;
    url.setPath(path + QStringLiteral("/v0/callsign/") + QString::fromLatin1(QUrl::toPercentEncoding(callsign)), QUrl::StrictMode);
    return url;
}

FeedHttp::Request plain(const QUrl &url, qsizetype cap)
{
    FeedHttp::Request request{.url = url, .timeout = SchipholFeed::requestTimeout};
    request.deadline = SchipholFeed::requestDeadline;
    request.cap = cap;
    request.headers = {{"User-Agent", userAgent()}};
    request.redirects = FeedHttp::Redirects::web;
    return request;
}

FeedHttp::Request credentialed(const QUrl &url, qsizetype cap)
{
    FeedHttp::Request request = plain(url, cap);
    request.credential = true;
    request.redirects = FeedHttp::Redirects::sameOrigin;
    return request;
}

std::optional<QList<QJsonObject>> aircraftList(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue ac = document.object().value(QLatin1String("ac"));
    if (!ac.isArray())
        return std::nullopt;
    const QJsonArray array = ac.toArray();
    QList<QJsonObject> list;
    list.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
        list.append(element.toObject());
    }
    return list;
}

Query flightsQuery(const QString &direction, const QDateTime &now, int page)
{
    const QLocale c = QLocale::c();
    const QString pattern = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");
    const auto at = [&](qint64 seconds) { return c.toString(now.addSecs(seconds).toTimeZone(SchipholFeed::amsterdam()), pattern); };
    return {{QStringLiteral("flightDirection"), direction},
            {QStringLiteral("includedelays"), QStringLiteral("false")},
            {QStringLiteral("fromDateTime"), at(-1800)},
            {QStringLiteral("toDateTime"), at(10800)},
            {QStringLiteral("searchDateTimeField"), QStringLiteral("scheduleDateTime")},
            {QStringLiteral("sort"), QStringLiteral("+scheduleDateTime")},
            {QStringLiteral("page"), QString::number(page)}};
}

QString encodedQuery(const Query &query)
{
    return QString::fromLatin1(FormEncoding::encode(query));
}

QByteArray tokenForm(const QString &id, const QString &secret, const QString &audience)
{
    return FormEncoding::encode({{QStringLiteral("grant_type"), QStringLiteral("client_credentials")},
                                 {QStringLiteral("client_id"), id},
                                 {QStringLiteral("client_secret"), secret},
                                 {QStringLiteral("audience"), audience}});
}

} // namespace SchipholRequests
