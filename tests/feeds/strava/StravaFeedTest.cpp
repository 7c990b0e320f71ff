#include "StravaHarness.h"
#include "core/AppSettings.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/WireLogCapture.h"

#include <QTest>

#include <limits>

Q_DECLARE_METATYPE(std::optional<StravaFeed::Usage>)

namespace {
const QString kRevoked = QStringLiteral("Strava no longer accepts Quillmor's access. Connect again.");

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

FeedHttp::Reply replyWith(FeedHttp::Headers headers)
{
    FeedHttp::Reply reply;
    reply.status = 200;
    reply.headers = std::move(headers);
    return reply;
}
} // namespace

// The access token, the reads and their rate limits, bad answers, races with a sign-out or
// a new sign-in, the loop and the card, against our own answers in Strava's shape.
class StravaFeedTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.05); }
    void cleanup() { m_scale.reset(); }

    // A token is used unchanged with more than 3600 s left, refreshed with 3600 or less; an
    // absurd expiry counts as "refresh".
    void accessToken_data()
    {
        QTest::addColumn<qint64>("life");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("3601 s") << qint64(3601) << false;
        QTest::newRow("3600 s") << qint64(3600) << true;
        QTest::newRow("expired") << qint64(-10) << true;
        QTest::newRow("far past") << std::numeric_limits<qint64>::min() << true;
    }
    void accessToken()
    {
        QFETCH(qint64, life);
        QFETCH(bool, refreshed);
        const FakeClock clock;
        StravaHarness h;
        h.storeClient();
        StravaTokens tokens = StravaHarness::tokens(0);
        tokens.expiresAt = life == std::numeric_limits<qint64>::min() ? life : Timing::now().toSecsSinceEpoch() + life;
        h.store.saveSecret(tokens.toText(), StravaFeed::tokensName, false);
        h.strava.route(StravaPaths::token, LoopbackHttpStub::json(stravaTokenAnswer("acc-2", "ref-2", 1773600000, R"({"id":99,"firstname":"Other"})")));
        StravaFeed &feed = h.make();
        const auto outcome = TestTask::finish(feed.accessToken());
        QCOMPARE(outcome.value.value_or(QString()), refreshed ? QStringLiteral("acc-2") : QStringLiteral("acc-1"));
        QCOMPARE(h.strava.requests(StravaPaths::token), refreshed ? 1 : 0);
        if (!refreshed)
            return;
        QCOMPARE(h.bodies(StravaPaths::token).first(), QByteArray("client_id=cid&client_secret=csecret&grant_type=refresh_token&refresh_token=ref-1"));
        // The athlete and scope are kept; the answer's athlete is ignored.
        const StravaTokens expected{QStringLiteral("acc-2"), QStringLiteral("ref-2"), 1773600000, 42, QStringLiteral("Ada"), tokens.scope};
        QCOMPARE(feed.tokens(), expected);
        QCOMPARE(h.stored(), expected);
    }

    // The client values: only spaces and tabs make no client; a line break does, while the
    // store and the requests get the value trimmed of it (an empty id).
    void clientValues()
    {
        StravaHarness h;
        h.storeClient();
        StravaFeed &feed = h.make();
        feed.setClientID(QStringLiteral(" \t "));
        QVERIFY(!feed.hasClient());
        feed.setClientID(QStringLiteral("\n"));
        QVERIFY(feed.hasClient());
        QCOMPARE(feed.clientID(), QStringLiteral("\n"));
        QCOMPARE(h.store.loadSecret(StravaFeed::clientIDName), std::nullopt);
        feed.setClientSecret(QStringLiteral(" cs\r\n"));
        QCOMPARE(feed.tokenRequest({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}, {QStringLiteral("refresh_token"), QStringLiteral("a+b/c é")}}).body,
                 QByteArray("client_id=&client_secret=cs&grant_type=refresh_token&refresh_token=a%2Bb%2Fc%20%C3%A9"));
    }

    void refreshRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("disconnects");
        QTest::newRow("400") << 400 << true;
        QTest::newRow("401") << 401 << true;
        QTest::newRow("500") << 500 << false;
    }
    void refreshRefused()
    {
        QFETCH(int, status);
        QFETCH(bool, disconnects);
        const FakeClock clock;
        WireLogCapture log;
        StravaHarness h;
        StravaFeed &feed = h.connected(60);
        h.strava.route(StravaPaths::token, LoopbackHttpStub::json(R"({"message":"Bad Request"})", status));
        h.strava.route(StravaPaths::activities, stravaAnswer(stravaActivities(2, Timing::now())));
        TestTask::finish(feed.refresh());
        QCOMPARE(h.strava.requests(StravaPaths::activities), 0);
        if (disconnects) {
            QVERIFY(!feed.connected());
            QVERIFY(!h.backendTokens());
            QVERIFY(log.lines("--").contains(QStringLiteral("strava: refresh refused (%1); disconnected").arg(status)));
            QCOMPARE(feed.lastError().value_or(QString()), kRevoked);
        } else {
            QCOMPARE(feed.tokens(), StravaHarness::tokens(60));
            QCOMPARE(h.stored(), StravaHarness::tokens(60));
            QVERIFY(log.lines("--").filter(QStringLiteral("strava:")).isEmpty());
            QCOMPARE(feed.lastError().value_or(QString()), QStringLiteral("Strava answered 500: Bad Request"));
        }
    }

    // Pages are read while full and recent, never past the third; the totals when missing,
    // an hour old, or when the newest activity changed.
    void pages_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<bool>("old"); // the first page reaches back before last week
        QTest::addColumn<int>("read");
        QTest::newRow("short page") << QList<int>{29, 30} << false << 1;
        QTest::newRow("full and old") << QList<int>{30, 30} << true << 1;
        QTest::newRow("two pages") << QList<int>{30, 3} << false << 2;
        QTest::newRow("never a fourth") << QList<int>{30, 30, 30, 30} << false << 3;
    }
    void pages()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(bool, old);
        QFETCH(int, read);
        const FakeClock clock;
        StravaHarness h;
        StravaFeed &feed = h.connected();
        const QDateTime now = Timing::now();
        h.strava.respond(StravaPaths::activities, [&](const LoopbackHttpStub::Request &request) {
            const int page = QUrlQuery(QString::fromLatin1(request.target.mid(request.target.indexOf('?') + 1))).queryItemValue("page").toInt();
            // Page 1 holds the newest ids; one page is at most 30 minutes of activities unless old.
            return stravaAnswer(stravaActivities(sizes.value(page - 1), now.addSecs(-1800 * 30 * (page - 1)), old ? 86400 : 60, 1000 - 100 * page));
        });
        h.strava.route(StravaPaths::stats, stravaAnswer(stravaStats()));
        TestTask::finish(feed.refresh());
        QVERIFY(!feed.lastError());
        QCOMPARE(h.strava.requests(StravaPaths::activities), read);
        QStringList asked;
        for (const auto &request : h.requests(StravaPaths::activities))
            asked << QString::fromLatin1(request.target.mid(request.target.indexOf('?')));
        QCOMPARE(asked.first(), QStringLiteral("?per_page=30&page=1"));
        int total = 0;
        for (int i = 0; i < read; ++i)
            total += sizes.at(i);
        QCOMPARE(feed.activities().size(), total);
        QCOMPARE(feed.latestID(), std::optional<qint64>(900));
        QCOMPARE(h.strava.requests(StravaPaths::stats), 1);
        QCOMPARE(feed.statsForLatest(), std::optional<qint64>(900));
        QCOMPARE(feed.updatedAt(), std::optional<QDateTime>(now));
    }

    void statsWhenStale()
    {
        FakeClock clock;
        StravaHarness h;
        StravaFeed &feed = h.connected(86400);
        h.strava.route(StravaPaths::activities, stravaAnswer(stravaActivities(2, Timing::now())));
        h.strava.route(StravaPaths::stats, stravaAnswer(stravaStats()));
        TestTask::finish(feed.refresh());
        TestTask::finish(feed.refresh());
        QCOMPARE(h.strava.requests(StravaPaths::stats), 1); // fresh, and the same newest activity
        clock.advance(3601);
        TestTask::finish(feed.refresh());
        QCOMPARE(h.strava.requests(StravaPaths::stats), 2);
        // A newer activity (first in the list or not) makes them stale at once.
        QByteArray newer = stravaActivities(1, Timing::now().addSecs(-7200), 60, 5);
        newer.chop(1);
        newer += "," + stravaActivities(1, Timing::now().addSecs(-60), 60, 6).mid(1);
        h.strava.route(StravaPaths::activities, stravaAnswer(newer));
        TestTask::finish(feed.refresh());
        QCOMPARE(feed.latestID(), std::optional<qint64>(6));
        QCOMPARE(h.strava.requests(StravaPaths::stats), 3);
        // A failing totals read keeps the new activities and the old totals.
        h.strava.route(StravaPaths::activities, stravaAnswer(stravaActivities(1, Timing::now(), 60, 7)));
        h.strava.route(StravaPaths::stats, stravaAnswer(R"({"message":"Record Not Found"})", 404));
        TestTask::finish(feed.refresh());
        QCOMPARE(feed.latestID(), std::optional<qint64>(7));
        QCOMPARE(feed.statsForLatest(), std::optional<qint64>(6));
        QVERIFY(feed.stats().has_value());
        QCOMPARE(feed.lastError().value_or(QString()), QStringLiteral("Strava answered 404: Record Not Found"));
        // Dates that do not read give no newest activity: against a stored one that forces a
        // totals read, none against none does not.
        h.strava.route(StravaPaths::stats, stravaAnswer(stravaStats()));
        h.strava.route(StravaPaths::activities, stravaAnswer(stravaActivities(2, Timing::now(), 60, 8).replace("Z\"", "\"")));
        TestTask::finish(feed.refresh());
        QCOMPARE(feed.latestID(), std::nullopt);
        QCOMPARE(h.strava.requests(StravaPaths::stats), 5);
        TestTask::finish(feed.refresh());
        QCOMPARE(h.strava.requests(StravaPaths::stats), 5);
        QVERIFY(!feed.lastError());
    }

    // A first 401 expires the token and retries once after a refresh; a second one gives up
    // and keeps the tokens.
    void unauthorized()
    {
        StravaHarness h;
        StravaFeed &feed = h.connected(86400);
        h.strava.route(StravaPaths::token, LoopbackHttpStub::json(stravaTokenAnswer("acc-2", "ref-2", Timing::now().toSecsSinceEpoch() + 86400)));
        h.strava.queue(StravaPaths::activities, stravaAnswer(R"({"message":"Authorization Error"})", 401));
        h.strava.route(StravaPaths::activities, stravaAnswer("[]"));
        h.strava.route(StravaPaths::stats, stravaAnswer(stravaStats()));
        TestTask::finish(feed.refresh());
        QVERIFY(!feed.lastError());
        const QList<LoopbackHttpStub::Request> asked = h.requests(StravaPaths::activities);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.at(0).header("Authorization"), QByteArray("Bearer acc-1"));
        QCOMPARE(asked.at(1).header("Authorization"), QByteArray("Bearer acc-2"));
        QCOMPARE(h.stored()->access, QStringLiteral("acc-2"));

        h.strava.route(StravaPaths::activities, stravaAnswer(R"({"message":"Authorization Error"})", 401));
        TestTask::finish(feed.refresh());
        QCOMPARE(feed.lastError().value_or(QString()), kRevoked);
        QVERIFY(feed.connected());
        QCOMPARE(h.stored()->refresh, QStringLiteral("ref-2"));
        QCOMPARE(h.strava.requests(StravaPaths::token), 2);
    }

    void tooManyRequests_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("paused");
        QTest::newRow("12:07:30") << at("2026-03-14T12:07:30Z") << at("2026-03-14T12:15:05Z");
        QTest::newRow("12:15:00") << at("2026-03-14T12:15:00Z") << at("2026-03-14T12:30:05Z");
    }
    void tooManyRequests()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, paused);
        const FakeClock clock(now);
        StravaHarness h;
        StravaFeed &feed = h.connected(86400);
        h.strava.route(StravaPaths::activities, LoopbackHttpStub::json("{}", 429));
        TestTask::finish(feed.refresh());
        QCOMPARE(feed.pausedUntil(), paused);
        QCOMPARE(feed.lastError().value_or(QString()), QStringLiteral("Strava's request limit is reached; Quillmor waits for the next window."));
        QVERIFY(!feed.usage());
    }

    void rateHeaders_data()
    {
        QTest::addColumn<FeedHttp::Headers>("headers");
        QTest::addColumn<std::optional<StravaFeed::Usage>>("usage");
        QTest::addColumn<QDateTime>("pause"); // invalid: none
        const QDateTime quarter = at("2026-03-14T12:15:05Z");
        const QDateTime midnight = at("2026-03-15T00:00:05Z");
        using U = StravaFeed::Usage;
        QTest::newRow("near the 15-minute limit") << FeedHttp::Headers{{"X-ReadRateLimit-Usage", "95,900"}, {"X-ReadRateLimit-Limit", "100,1000"}}
                                                  << std::optional<U>(U{95, 100, 900, 1000}) << quarter;
        QTest::newRow("near the daily limit") << FeedHttp::Headers{{"X-ReadRateLimit-Usage", "95,990"}, {"X-ReadRateLimit-Limit", "100,1000"}}
                                              << std::optional<U>(U{95, 100, 990, 1000}) << midnight;
        QTest::newRow("room left") << FeedHttp::Headers{{"X-ReadRateLimit-Usage", "94,989"}, {"X-ReadRateLimit-Limit", "100,1000"}}
                                   << std::optional<U>(U{94, 100, 989, 1000}) << QDateTime();
        QTest::newRow("three numbers") << FeedHttp::Headers{{"X-ReadRateLimit-Usage", "1,2,3"}, {"X-ReadRateLimit-Limit", "100,1000"}}
                                       << std::optional<U>() << QDateTime();
        QTest::newRow("not numbers") << FeedHttp::Headers{{"X-ReadRateLimit-Usage", "a,b"}, {"X-ReadRateLimit-Limit", "100,1000"}}
                                     << std::optional<U>() << QDateTime();
        QTest::newRow("sign and blanks") << FeedHttp::Headers{{"X-ReadRateLimit-Usage", "+1,\t 2"}, {"X-ReadRateLimit-Limit", "100,,1000"}}
                                         << std::optional<U>(U{1, 100, 2, 1000}) << QDateTime();
        QTest::newRow("2^63") << FeedHttp::Headers{{"X-ReadRateLimit-Usage", "9223372036854775808,1"}, {"X-ReadRateLimit-Limit", "100,1000"}}
                              << std::optional<U>() << QDateTime();
        QTest::newRow("limit at the range's end") << FeedHttp::Headers{{"X-ReadRateLimit-Usage", "0,0"}, {"X-ReadRateLimit-Limit", "-9223372036854775808,-9223372036854775808"}}
                                                  << std::optional<U>(U{0, std::numeric_limits<qint64>::min(), 0, std::numeric_limits<qint64>::min()})
                                                  << midnight;
        QTest::newRow("fallback headers") << FeedHttp::Headers{{"X-RateLimit-Usage", "1,2"}, {"X-RateLimit-Limit", "200,2000"}}
                                          << std::optional<U>(U{1, 200, 2, 2000}) << QDateTime();
        QTest::newRow("read usage, general limits") << FeedHttp::Headers{{"X-ReadRateLimit-Usage", "a"}, {"X-RateLimit-Usage", "3,4"}, {"X-RateLimit-Limit", "200,2000"}}
                                                    << std::optional<U>(U{3, 200, 4, 2000}) << QDateTime();
        QTest::newRow("no limits") << FeedHttp::Headers{{"X-ReadRateLimit-Usage", "1,2"}} << std::optional<U>() << QDateTime();
    }
    void rateHeaders()
    {
        QFETCH(FeedHttp::Headers, headers);
        QFETCH(std::optional<StravaFeed::Usage>, usage);
        QFETCH(QDateTime, pause);
        const std::optional<StravaFeed::Usage> read = StravaFeed::rate(replyWith(headers));
        QCOMPARE(read, usage);
        const std::optional<QDateTime> paused = read ? StravaFeed::pauseFor(*read, at("2026-03-14T12:07:30Z")) : std::nullopt;
        QCOMPARE(paused.value_or(QDateTime()), pause);
    }

    // The headers of every answer reach the feed: usage and the pause.
    void rateFromAnswers()
    {
        const FakeClock clock(at("2026-03-14T12:07:30Z"));
        StravaHarness h;
        StravaFeed &feed = h.connected(86400);
        h.strava.route(StravaPaths::activities, stravaAnswer("[]", 200, "95,900", "100,1000"));
        h.strava.route(StravaPaths::stats, stravaAnswer(stravaStats(), 200, "96,901", "100,1000"));
        TestTask::finish(feed.refresh());
        QCOMPARE(feed.usage(), std::optional<StravaFeed::Usage>(StravaFeed::Usage{96, 100, 901, 1000}));
        QCOMPARE(feed.pausedUntil(), at("2026-03-14T12:15:05Z"));
        QVERIFY(!feed.lastError());
    }

    void badAnswers_data()
    {
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<QString>("error"); // the start of the sentence
        QTest::newRow("HTML under 200") << LoopbackHttpStub::Answer{200, "text/html", "<html><body>Maintenance</body></html>"}
                                        << "Could not read Strava's answer: ";
        LoopbackHttpStub::Answer cut = stravaAnswer(stravaActivities(20, QDateTime::currentDateTimeUtc()));
        cut.cutAt = 100;
        QTest::newRow("cut body") << cut << "Strava: ";
        QTest::newRow("10 MB") << LoopbackHttpStub::json("[" + QByteArray(10 * 1024 * 1024, ' ') + "]") << "Could not read Strava's answer: the answer is larger than 8 MiB.";
        LoopbackHttpStub::Answer held = stravaAnswer("[]");
        held.hold = true;
        QTest::newRow("held answer") << held << "Strava: ";
        LoopbackHttpStub::Answer elsewhere{302, "text/plain", "moved"};
        QTest::newRow("302 to another port") << elsewhere << "Strava answered 302";
        QTest::newRow("refused port") << LoopbackHttpStub::Answer() << "Strava: ";
    }
    void badAnswers()
    {
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(QString, error);
        StravaHarness h;
        LoopbackHttpStub other;
        h.storeClient();
        h.storeTokens(86400);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // The held answer waits out the 20 s between bytes, scaled short; the others may take
        // their time on a loaded machine.
        std::optional<ScopedTimeScale> quick;
        if (tag == u"held answer")
            quick.emplace(0.01);
        if (tag == u"302 to another port")
            answer.headers = {{"Location", other.url(StravaPaths::activities).toString().toLatin1()}};
        h.strava.route(StravaPaths::activities, answer);
        StravaFeed &feed = tag == u"refused port" ? h.make(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort()))) : h.make();
        TestTask::finish(feed.refresh(), 30000);
        QVERIFY2(feed.lastError().value_or(QString()).startsWith(error), qPrintable(feed.lastError().value_or(QStringLiteral("none"))));
        QVERIFY(feed.activities().isEmpty());
        QVERIFY(!feed.updatedAt());
        QCOMPARE(other.totalRequests(), 0);
        QVERIFY(feed.connected());
    }

    // A disconnect or a new sign-in while a refresh waits at Strava: when the answer comes,
    // nothing of the old set is written back.
    void races_data()
    {
        QTest::addColumn<QString>("heldAt");
        QTest::addColumn<bool>("signInAgain");
        QTest::newRow("token refresh, disconnect") << StravaPaths::token << false;
        QTest::newRow("activities, disconnect") << StravaPaths::activities << false;
        QTest::newRow("token refresh, new sign-in") << StravaPaths::token << true;
        QTest::newRow("activities, new sign-in") << StravaPaths::activities << true;
    }
    void races()
    {
        QFETCH(QString, heldAt);
        QFETCH(bool, signInAgain);
        StravaHarness h;
        StravaFeed &feed = h.connected(heldAt == StravaPaths::token ? 60 : 86400);
        LoopbackHttpStub::Answer refreshed = LoopbackHttpStub::json(stravaTokenAnswer("acc-old", "ref-old", Timing::now().toSecsSinceEpoch() + 86400));
        LoopbackHttpStub::Answer page = stravaAnswer(stravaActivities(3, Timing::now()), 200, "99,999", "100,1000");
        (heldAt == StravaPaths::token ? refreshed : page).hold = true;
        if (heldAt == StravaPaths::token)
            h.strava.queue(StravaPaths::token, refreshed);
        h.strava.route(StravaPaths::activities, page);
        h.strava.route(StravaPaths::revoke, LoopbackHttpStub::json("{}"));
        const auto running = TestTask::start(feed.refresh());
        QTRY_COMPARE(h.strava.requests(heldAt), 1);

        std::optional<StravaTokens> expected;
        if (signInAgain) {
            h.strava.route(StravaPaths::token, LoopbackHttpStub::json(stravaTokenAnswer("acc-new", "ref-new", 1773600000, R"({"id":77,"firstname":"Bo"})")));
            feed.connect();
            QTRY_VERIFY(!feed.connecting());
            expected = StravaTokens{QStringLiteral("acc-new"), QStringLiteral("ref-new"), 1773600000, 77, QStringLiteral("Bo"), h.browser.scope};
            QCOMPARE(feed.tokens(), expected);
        } else {
            feed.disconnect();
            QTRY_COMPARE(h.strava.requests(StravaPaths::revoke), 1);
        }
        h.strava.release(heldAt);
        QTRY_VERIFY(running->done);
        QCOMPARE(feed.tokens(), expected);
        QCOMPARE(h.stored(), expected);
        QCOMPARE(h.backendTokens().has_value(), signInAgain);
        QVERIFY(feed.activities().isEmpty());
        QVERIFY(!feed.latestID());
        QVERIFY(!feed.usage());
        QVERIFY(!feed.lastError());
        QCOMPARE(feed.updatedAt().has_value(), false);
    }

    void loopRules_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("kick");
        QTest::addColumn<qint64>("sinceFetch");
        QTest::addColumn<qint64>("pausedFor"); // seconds from now; negative: over
        QTest::addColumn<bool>("due");
        QTest::addColumn<double>("wait");
        QTest::addColumn<bool>("wakes"); // a poke ends the wait
        QTest::newRow("idle, not connected") << false << true << false << qint64(10000) << qint64(-1) << false << 600.0 << false;
        QTest::newRow("not wanted") << true << false << false << qint64(10000) << qint64(-1) << false << 600.0 << false;
        QTest::newRow("kick while not wanted") << true << false << true << qint64(0) << qint64(-1) << true << 600.0 << true;
        QTest::newRow("due at 720 s") << true << true << false << qint64(720) << qint64(-1) << true << 5.0 << true;
        QTest::newRow("719 s") << true << true << false << qint64(719) << qint64(-1) << false << 5.0 << false;
        QTest::newRow("just read") << true << true << false << qint64(0) << qint64(-1) << false << 720.0 << false;
        QTest::newRow("paused") << true << true << false << qint64(10000) << qint64(300) << false << 300.0 << false;
        QTest::newRow("kick waits for the pause") << true << true << true << qint64(10000) << qint64(1000) << false << 720.0 << true;
    }
    void loopRules()
    {
        QFETCH(bool, connected);
        QFETCH(bool, wanted);
        QFETCH(bool, kick);
        QFETCH(qint64, sinceFetch);
        QFETCH(qint64, pausedFor);
        QFETCH(bool, due);
        QFETCH(double, wait);
        QFETCH(bool, wakes);
        const QDateTime now = at("2026-03-14T12:00:00Z");
        const StravaFeed::Pace pace{connected, true, wanted, kick, now, now.addSecs(-sinceFetch), now.addSecs(pausedFor)};
        QCOMPARE(StravaFeed::due(pace), due);
        QCOMPARE(StravaFeed::waitAfter(pace), wait);
        QCOMPARE(StravaFeed::wakeEnds(pace), wakes);
    }

    // Not connected, the loop naps 600 s at a time and a poke does not end the nap; a
    // sign-in wakes it and reads at once, then waits for the next 720 s.
    void loopWakesOnSignIn()
    {
        StravaHarness h;
        h.storeClient();
        h.strava.route(StravaPaths::activities, stravaAnswer("[]"));
        h.strava.route(StravaPaths::stats, stravaAnswer(stravaStats()));
        h.strava.route(StravaPaths::token, LoopbackHttpStub::json(stravaTokenAnswer("acc-2", "ref-2", Timing::now().toSecsSinceEpoch() + 86400, R"({"id":42})")));
        StravaFeed &feed = h.make();
        feed.start();
        QTRY_COMPARE(feed.lastWait(), 600.0);
        feed.wake()->signal();
        QTest::qWait(30);
        QCOMPARE(h.strava.totalRequests(), 0);
        feed.connect();
        QTRY_COMPARE(h.strava.requests(StravaPaths::activities), 1);
        QTRY_VERIFY(feed.updatedAt().has_value());
        QTRY_VERIFY(feed.lastWait() > 700 && feed.lastWait() <= 720);
        QCOMPARE(h.strava.requests(StravaPaths::activities), 1);
    }

    // The card: only the feed's own entries before a read, the scope sentence, the failure
    // sentence in its place.
    void card()
    {
        const FakeClock clock;
        StravaHarness h;
        h.storeClient();
        h.storeTokens(86400, QStringLiteral("read"));
        StravaFeed &feed = h.make();
        const qint64 now = Timing::now().toSecsSinceEpoch();
        QCOMPARE(feed.snapshot(true, true),
                 QJsonObject({{"hasClient", true},
                              {"connected", true},
                              {"at", now},
                              {"athlete", "Ada"},
                              {"error", "Strava access without activities: connect again and tick “View data about your activities”."}}));
        h.strava.route(StravaPaths::activities, stravaAnswer(stravaActivities(2, Timing::now())));
        h.strava.route(StravaPaths::stats, stravaAnswer(stravaStats()));
        TestTask::finish(feed.refresh());
        QJsonObject card = feed.snapshot(false, false);
        QCOMPARE(card.value("updated"), QJsonValue(now));
        QCOMPARE(card.value("latest").toArray().size(), 2);
        QCOMPARE(card.value("weeks").toArray().first()["this"]["dist"].toString(), "6.2 mi");
        QCOMPARE(card.value("hasStats"), QJsonValue(true));
        // The hub's snapshot takes the units and the clock from the settings.
        SettingsSecrets none{[] { return std::optional<QString>(); }, [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        AppSettings settings(none, h.folder.path());
        h.settings = &settings;
        QCOMPARE(feed.snapshot().value("weeks").toArray().first()["this"]["dist"].toString(), "10.0 km");
        settings.setUnits(AppSettings::Units::imperial);
        settings.setClock24h(false);
        QCOMPARE(feed.snapshot(), feed.snapshot(false, false));
        h.settings = nullptr;
        h.strava.route(StravaPaths::activities, LoopbackHttpStub::json("{}", 500));
        TestTask::finish(feed.refresh());
        card = feed.snapshot(true, true);
        QCOMPARE(card.value("error").toString(), QStringLiteral("Strava answered 500"));
        QCOMPARE(card.value("latest").toArray().size(), 2); // the old data stays
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(StravaFeedTest)
#include "StravaFeedTest.moc"
