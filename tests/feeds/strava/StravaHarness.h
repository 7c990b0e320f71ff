#pragma once

#include "core/AppSettings.h"
#include "feeds/strava/StravaFeed.h"
#include "foundation/Store.h"
#include "foundation/Timing.h"
#include "support/FakeSignInBrowser.h"
#include "support/LoopbackHttpStub.h"
#include "support/MemorySecretStore.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>

// The paths the Strava tests answer.
namespace StravaPaths {
inline const QString token = QStringLiteral("/oauth/token");
inline const QString revoke = QStringLiteral("/oauth/revoke");
inline const QString activities = QStringLiteral("/api/v3/athlete/activities");
inline const QString stats = QStringLiteral("/api/v3/athletes/42/stats");
} // namespace StravaPaths

// A Strava feed over a loopback stub standing in for Strava's web host, with its secrets in
// memory and a fake browser that answers the sign-in page.
struct StravaHarness {
    LoopbackHttpStub strava;
    QTemporaryDir folder;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    Store store{folder.path() + QStringLiteral("/app"), secrets};
    FakeSignInBrowser browser;
    bool wanted = true;
    AppSettings *settings = nullptr; // the hub's settings, none by default
    // How the feed opens the browser: through the fake browser unless a test says otherwise.
    std::function<bool(const QUrl &)> opener = FakeSignInBrowser::opener();
    std::unique_ptr<StravaFeed> feed;

    StravaFeed &make(std::optional<QUrl> web = std::nullopt)
    {
        FeedContext context;
        context.pageId = QStringLiteral("strava");
        context.pageWanted = [this] { return wanted; };
        context.settings = [this] { return settings; };
        context.openUrl = opener;
        feed = std::make_unique<StravaFeed>(context, &store, nullptr, web.value_or(strava.url(QString())));
        return *feed;
    }

    void storeClient(const QString &id = QStringLiteral("cid"), const QString &secret = QStringLiteral("csecret"))
    {
        store.saveSecret(id, StravaFeed::clientIDName, false);
        store.saveSecret(secret, StravaFeed::clientSecretName, false);
    }
    static StravaTokens tokens(qint64 life, const QString &scope = QStringLiteral("read,activity:read_all"))
    {
        return StravaTokens{QStringLiteral("acc-1"), QStringLiteral("ref-1"), Timing::now().toSecsSinceEpoch() + life, 42, QStringLiteral("Ada"), scope};
    }
    void storeTokens(qint64 life, const QString &scope = QStringLiteral("read,activity:read_all"))
    {
        store.saveSecret(tokens(life, scope).toText(), StravaFeed::tokensName, false);
    }
    // A client and a token set with `life` seconds left, and the feed.
    StravaFeed &connected(qint64 life = 7200)
    {
        storeClient();
        storeTokens(life);
        return make();
    }
    std::optional<StravaTokens> stored() { return StravaTokens::fromText(store.loadSecret(StravaFeed::tokensName).value_or(QString())); }
    // The secret as it reached the backend (none once deleted).
    std::optional<QString> backendTokens() const { return secrets->peek(Store::account(StravaFeed::tokensName)); }

    // The bodies of the requests to `path`, as sent.
    QList<QByteArray> bodies(const QString &path) const
    {
        QList<QByteArray> found;
        for (const LoopbackHttpStub::Request &request : strava.received()) {
            if (request.path() == path)
                found << request.body;
        }
        return found;
    }
    QList<LoopbackHttpStub::Request> requests(const QString &path) const
    {
        QList<LoopbackHttpStub::Request> found;
        for (const LoopbackHttpStub::Request &request : strava.received()) {
            if (request.path() == path)
                found << request;
        }
        return found;
    }
};

// A token answer in Strava's shape.
inline QByteArray stravaTokenAnswer(const QByteArray &access, const QByteArray &refresh, qint64 expiresAt, const QByteArray &athlete = {})
{
    return R"({"token_type":"Bearer","access_token":")" + access + R"(","refresh_token":")" + refresh + R"(","expires_at":)"
           + QByteArray::number(expiresAt) + (athlete.isEmpty() ? QByteArray() : ",\"athlete\":" + athlete) + "}";
}

// A page of `count` activities in Strava's shape, the first starting at `newest` and each
// `step` seconds before the one before it; ids count down from `firstId`.
inline QByteArray stravaActivities(int count, const QDateTime &newest, qint64 step = 3600, qint64 firstId = 1000)
{
    QJsonArray page;
    for (int i = 0; i < count; ++i) {
        const QString start = newest.addSecs(-step * i).toUTC().toString(Qt::ISODate);
        page.append(QJsonObject{{"id", firstId - i},
                                {"name", QStringLiteral("Activity %1").arg(i)},
                                {"distance", 5000.0},
                                {"moving_time", 1500},
                                {"elapsed_time", 1600},
                                {"type", "Run"},
                                {"sport_type", "Run"},
                                {"start_date", start},
                                {"start_date_local", start},
                                {"map", QJsonObject{{"summary_polyline", "_p~iF~ps|U_ulLnnqC_mqNvxq`@"}}}});
    }
    return QJsonDocument(page).toJson(QJsonDocument::Compact);
}

inline QByteArray stravaStats(qint64 runs = 4)
{
    return R"({"ytd_run_totals":{"count":)" + QByteArray::number(runs)
           + R"(,"distance":42195.0,"moving_time":15000,"elevation_gain":120.0},"ytd_ride_totals":{"count":0,"distance":0,"moving_time":0,"elevation_gain":0}})";
}

// An answer with Strava's read rate headers.
inline LoopbackHttpStub::Answer stravaAnswer(const QByteArray &body, int status = 200, const QByteArray &usage = "10,100",
                                             const QByteArray &limit = "100,1000")
{
    LoopbackHttpStub::Answer answer = LoopbackHttpStub::json(body, status);
    answer.headers = {{"X-ReadRateLimit-Usage", usage}, {"X-ReadRateLimit-Limit", limit}};
    return answer;
}
