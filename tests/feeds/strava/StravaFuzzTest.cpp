#include "feeds/strava/StravaActivity.h"
#include "feeds/strava/StravaData.h"
#include "feeds/strava/StravaFeed.h"
#include "feeds/strava/StravaStats.h"
#include "feeds/strava/StravaTokenResponse.h"
#include "feeds/strava/StravaTokens.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

namespace {
// Bytes drawn mostly from what the readers look at, with the odd stranger.
QByteArray noise(QRandomGenerator &random, const QByteArray &alphabet, int longest)
{
    QByteArray out;
    const int length = int(random.bounded(longest + 1));
    for (int i = 0; i < length; ++i) {
        if (random.bounded(20) == 0)
            out.append(char(random.bounded(256)));
        else
            out.append(alphabet.at(random.bounded(alphabet.size())));
    }
    return out;
}

// A known good text with a few bytes changed, cut or repeated.
QByteArray mutated(QRandomGenerator &random, QByteArray text)
{
    const int edits = int(random.bounded(1, 6));
    for (int i = 0; i < edits && !text.isEmpty(); ++i) {
        const qsizetype at = random.bounded(text.size());
        switch (random.bounded(4)) {
        case 0:
            text[at] = char(random.bounded(256));
            break;
        case 1:
            text.truncate(at);
            break;
        case 2:
            text.insert(at, text.mid(at, random.bounded(1, 12)));
            break;
        default:
            text.insert(at, QByteArray::number(random.bounded(1000000)) + ".5e300");
            break;
        }
    }
    return text;
}

const QByteArray kActivity = R"({"id":12,"name":"Ride","distance":20000.5,"moving_time":3600,"elapsed_time":3700,"total_elevation_gain":120,"type":"Ride","sport_type":"GravelRide","start_date":"2026-03-14T07:00:00Z","start_date_local":"2026-03-14T08:00:00Z","average_speed":5.5,"max_speed":12,"average_heartrate":140.2,"kudos_count":3,"pr_count":1,"kilojoules":600.4,"trainer":false,"map":{"summary_polyline":"_p~iF~ps|U_ulLnnqC_mqNvxq`@"}})";
const QByteArray kTokens = R"({"access_token":"a","refresh_token":"r","expires_at":1773500000,"athlete":{"id":7,"firstname":"Ada"}})";
const QByteArray kStats = R"({"ytd_run_totals":{"count":3,"distance":1200.5,"moving_time":600,"elevation_gain":12},"recent_ride_totals":{"count":1,"distance":1,"moving_time":1,"elevation_gain":1}})";
const QByteArray kError = R"({"message":"Bad Request","errors":[{"resource":"Activity","field":"id","code":"invalid"}]})";
} // namespace

// Seeded noise through the pure readers: nothing may crash or loop, and what comes out
// keeps its promises (routes in the unit square and within their limit, one error line).
class StravaFuzzTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void polylines_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 52u, 4711u, 20260314u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void polylines()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const QByteArray alphabet = "?@_`~|^ABCDEFabcdefghijklmnopqrstuvwxyz{}[]\\0123456789";
        for (int round = 0; round < 400; ++round) {
            const QString text = QString::fromLatin1(noise(random, alphabet, 300));
            const QList<std::pair<double, double>> points = StravaData::decodePolyline(text);
            QVERIFY(points.size() <= text.toUtf8().size() / 2);
            const int limit = int(random.bounded(1, 120));
            const QJsonArray route = StravaData::routeShape(text, limit);
            QVERIFY(route.size() <= limit + 1);
            QVERIFY(route.isEmpty() || points.size() >= 2);
            for (const QJsonValue &point : route) {
                for (const QJsonValue &coordinate : point.toArray())
                    QVERIFY(coordinate.toDouble() >= 0 && coordinate.toDouble() <= 1);
            }
        }
    }

    void readers_data() { polylines_data(); }
    void readers()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        for (int round = 0; round < 300; ++round) {
            const QJsonValue activity = QJsonDocument::fromJson("[" + mutated(random, kActivity) + "]").array().at(0);
            const StravaRead<StravaActivity> read = StravaActivity::fromJson(activity);
            QCOMPARE(read.error.isEmpty(), bool(read));
            if (read)
                StravaData::activityRow(*read, QDateTime::currentDateTimeUtc(), {}, {});
            const StravaRead<StravaTokenResponse> tokens = StravaTokenResponse::fromJson(QJsonDocument::fromJson(mutated(random, kTokens)).object());
            if (tokens)
                QVERIFY(StravaFields::headerSafe(tokens->access_token) && StravaFields::headerSafe(tokens->refresh_token));
            StravaStats::fromJson(QJsonDocument::fromJson(mutated(random, kStats)).object());
            const std::optional<QString> line = StravaData::errorMessage(mutated(random, kError));
            QVERIFY(!line || !line->isEmpty());
            const std::optional<std::pair<qint64, qint64>> pair = StravaFeed::pair(noise(random, "0123456789,+- \ta", 30));
            Q_UNUSED(pair)
        }
    }
};

QUILLMOR_TEST(StravaFuzzTest)
#include "StravaFuzzTest.moc"
