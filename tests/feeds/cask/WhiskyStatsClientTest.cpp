#include "feeds/FeedHttp.h"
#include "feeds/cask/WhiskyStatsClient.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QTest>

namespace {
using WhiskyFailure = WhiskyStats::Failure;

template<typename T>
std::optional<WhiskyFailure> whiskyFailureOf(const TestTask::Outcome<T> &outcome)
{
    try {
        if (outcome.otherError)
            std::rethrow_exception(outcome.otherError);
    } catch (const WhiskyFailure &failure) {
        return failure;
    } catch (...) {
    }
    return std::nullopt;
}
} // namespace

// The Whiskystats client against the stub: exact requests, statuses, and a key that never
// follows a redirect.
class WhiskyStatsClientTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requestsAsSent()
    {
        LoopbackHttpStub stub;
        stub.route(QStringLiteral("/v01/whisky/auction_pricing"), LoopbackHttpStub::json(R"({"market_value":80})"));
        stub.route(QStringLiteral("/v01/whisky/bottle_search"), LoopbackHttpStub::json(R"({"results":[]})"));
        stub.route(QStringLiteral("/v01/whisky/auction_listings"), LoopbackHttpStub::json(R"({"listings":[]})"));
        stub.route(QStringLiteral("/v01/utilities/credit_balance"), LoopbackHttpStub::json(R"({"credit_usage":1})"));
        FeedHttp http;
        WhiskyStatsClient client(&http, stub.url(QString()));
        const auto priced = TestTask::finish(client.pricing(QStringLiteral("WB12"), QStringLiteral("k-1")));
        QCOMPARE(priced.value->marketValue, std::optional<double>(80));
        QCOMPARE(priced.value->whiskyId, QStringLiteral("WB12"));
        TestTask::finish(client.search(QStringLiteral("Lagavulin 16 & co+"), QStringLiteral("k-1")));
        TestTask::finish(client.lots(QStringLiteral("BG3"), QStringLiteral("k-1")));
        TestTask::finish(client.credits(QStringLiteral("k-1")));
        QStringList targets;
        for (const LoopbackHttpStub::Request &request : stub.received()) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer k-1"));
            QCOMPARE(request.header("Accept"), QByteArray("application/json"));
            targets.append(QString::fromLatin1(request.target));
        }
        QCOMPARE(targets, (QStringList{"/v01/whisky/auction_pricing?bottle_group_fallback=true&currency=EUR&whisky_id=WB12",
                                       "/v01/whisky/bottle_search?page=1&query=Lagavulin%2016%20%26%20co%2B",
                                       "/v01/whisky/auction_listings?bottle_group_fallback=true&whisky_id=BG3",
                                       "/v01/utilities/credit_balance"}));
    }

    void statuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("sentence");
        using Kind = WhiskyFailure::Kind;
        QTest::newRow("204") << 204 << QByteArray() << int(Kind::http) << "Whiskystats answered HTTP 204.";
        QTest::newRow("401") << 401 << QByteArray("{}") << int(Kind::key) << "Whiskystats refused the key.";
        QTest::newRow("403") << 403 << QByteArray("{}") << int(Kind::key) << "Whiskystats refused the key.";
        QTest::newRow("404") << 404 << QByteArray("{}") << int(Kind::notFound) << "Whiskystats does not know this Whisky ID.";
        QTest::newRow("429") << 429 << QByteArray("{}") << int(Kind::rateLimited) << "Whiskystats: too many requests, trying later.";
        QTest::newRow("500") << 500 << QByteArray("{}") << int(Kind::http) << "Whiskystats answered HTTP 500.";
        QTest::newRow("200 not JSON") << 200 << QByteArray("<html>") << int(Kind::unreadable)
                                      << "Whiskystats answered with something that is not JSON.";
        QTest::newRow("200 a bare number") << 200 << QByteArray("12") << int(Kind::unreadable)
                                           << "Whiskystats answered with something that is not JSON.";
    }
    void statuses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, sentence);
        LoopbackHttpStub stub;
        stub.route(QStringLiteral("/v01/whisky/auction_pricing"), LoopbackHttpStub::json(body, status));
        FeedHttp http;
        WhiskyStatsClient client(&http, stub.url(QString()));
        const auto outcome = TestTask::finish(client.pricing(QStringLiteral("WB1"), QStringLiteral("k")));
        const std::optional<WhiskyFailure> failure = whiskyFailureOf(outcome);
        QVERIFY(failure);
        QCOMPARE(int(failure->kind), kind);
        QCOMPARE(failure->sentence(), sentence);
    }

    // An array where an object belongs: no hits, no lots, a zero balance.
    void arrayBodies()
    {
        LoopbackHttpStub stub;
        for (const char *path : {"/v01/whisky/bottle_search", "/v01/whisky/auction_listings", "/v01/utilities/credit_balance"})
            stub.route(QLatin1String(path), LoopbackHttpStub::json("[]"));
        FeedHttp http;
        WhiskyStatsClient client(&http, stub.url(QString()));
        QVERIFY(TestTask::finish(client.search(QStringLiteral("x"), QStringLiteral("k"))).value->isEmpty());
        QVERIFY(TestTask::finish(client.lots(QStringLiteral("WB1"), QStringLiteral("k"))).value->isEmpty());
        const auto credits = TestTask::finish(client.credits(QStringLiteral("k")));
        QCOMPARE(credits.value->usage, 0);
        QCOMPARE(credits.value->limit, 0);
    }

    // A redirect is the answer: the key never reaches where it points.
    void redirectKeepsTheKey()
    {
        LoopbackHttpStub stub;
        LoopbackHttpStub elsewhere;
        elsewhere.route(QStringLiteral("/v01/utilities/credit_balance"), LoopbackHttpStub::json(R"({"credit_limit":9})"));
        LoopbackHttpStub::Answer moved = LoopbackHttpStub::json("{}", 302);
        moved.headers = {{"Location", elsewhere.url(QStringLiteral("/v01/utilities/credit_balance")).toEncoded()}};
        stub.route(QStringLiteral("/v01/utilities/credit_balance"), moved);
        FeedHttp http;
        WhiskyStatsClient client(&http, stub.url(QString()));
        const auto outcome = TestTask::finish(client.credits(QStringLiteral("k")));
        const std::optional<WhiskyFailure> failure = whiskyFailureOf(outcome);
        QVERIFY(failure);
        QCOMPARE(failure->status, 302);
        QCOMPARE(elsewhere.totalRequests(), 0);
    }

    // No answer at all: the network's own sentence.
    void transport()
    {
        FeedHttp http;
        WhiskyStatsClient client(&http, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort())));
        const std::optional<WhiskyFailure> failure = whiskyFailureOf(TestTask::finish(client.credits(QStringLiteral("k"))));
        QVERIFY(failure);
        QCOMPARE(failure->kind, WhiskyFailure::Kind::transport);
        QVERIFY(!failure->sentence().isEmpty());
    }
};

QUILLMOR_TEST(WhiskyStatsClientTest)
#include "WhiskyStatsClientTest.moc"
