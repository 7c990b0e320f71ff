#include "feeds/climate/ClimateFeed.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/WireLogCapture.h"
#include "ClimateHarness.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

QByteArray deviceAnswer(const QByteArray &link = "https://login.tado.test/device?user_code=ABCD", const QByteArray &more = ",\"interval\":5")
{
    return R"({"device_code":"dc-secret","user_code":"ABCD","verification_uri_complete":")" + link + "\"" + more + "}";
}

LoopbackHttpStub::Answer withHeader(LoopbackHttpStub::Answer answer, const QByteArray &rateLimit)
{
    answer.headers = {{"RateLimit", rateLimit}};
    return answer;
}
} // namespace

// The tado side against our own answers in tado's shape on the loopback stub, time scaled.
class ClimateTadoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.05); }
    void cleanup() { m_scale.reset(); }

    void signIn()
    {
        WireLogCapture log;
        ClimateHarness h;
        h.tado.route(ClimatePaths::device, LoopbackHttpStub::json(deviceAnswer()));
        h.tado.queue(ClimatePaths::token, LoopbackHttpStub::json(R"({"error":"authorization_pending"})", 400));
        h.tado.route(ClimatePaths::token, LoopbackHttpStub::json(R"({"access_token":"acc-secret","refresh_token":"ref-secret"})"));
        h.tado.route("/api/v2/me", LoopbackHttpStub::json(R"({"homes":[{"id":1,"name":"Home"}]})"));
        h.tado.route("/api/v2/homes/1/zones", LoopbackHttpStub::json(R"([{"id":2,"type":"HEATING","name":"Living"}])"));
        ClimateFeed &feed = h.make();
        feed.connectTado();
        QVERIFY(feed.tadoConnecting());
        feed.connectTado(); // a second press does nothing
        QTRY_COMPARE(feed.tadoUserCode(), OptionalText("ABCD"));
        QCOMPARE(h.opened, QList<QUrl>{QUrl("https://login.tado.test/device?user_code=ABCD")});
        QTRY_VERIFY(feed.tadoConnected());
        QTRY_VERIFY(!feed.tadoConnecting());
        QTRY_COMPARE(feed.homeName(), OptionalText("Home"));
        QCOMPARE(h.tado.requests(ClimatePaths::device), 1);
        QCOMPARE(ClimateHarness::bodies(h.tado, ClimatePaths::device).first(),
                 QByteArray("client_id=7c3e9a52-0d4f-4b81-9e26-5f0a3c8d1b74&scope=offline_access"));
        QCOMPARE(ClimateHarness::bodies(h.tado, ClimatePaths::token).first(),
                 QByteArray("client_id=7c3e9a52-0d4f-4b81-9e26-5f0a3c8d1b74&device_code=dc-secret&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code"));
        QCOMPARE(feed.tadoUserCode(), std::nullopt);
        QCOMPARE(feed.tadoLink(), std::nullopt);
        const std::optional<QJsonObject> stored = h.stored(ClimateFeed::tadoTokensName);
        QVERIFY(stored);
        QCOMPARE(stored->value("refresh").toString(), QStringLiteral("ref-secret"));
        QCOMPARE(stored->value("zone").toInt(), 2);
        // Without "expires_in" the token lives 600 s.
        QVERIFY(qAbs(stored->value("expiresAt").toInteger() - (Timing::now().toSecsSinceEpoch() + 600)) <= 2);
        // Written at once, not debounced.
        QVERIFY(!h.secrets->writes().isEmpty());
        for (const QString &line : log.lines()) {
            for (const char *secret : {"acc-secret", "ref-secret", "dc-secret", "ABCD"})
                QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
        }
        QVERIFY(log.lines("--").contains(QStringLiteral("tado: connected")));
        feed.disconnectTado();
        QVERIFY(!feed.tadoConnected());
        QCOMPARE(h.stored(ClimateFeed::tadoTokensName), std::nullopt);
        QVERIFY(log.lines("--").contains(QStringLiteral("tado: disconnected")));
    }

    void signInOutcomes_data()
    {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<LoopbackHttpStub::Answer>("poll");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("opened");
        const QByteArray good = deviceAnswer();
        QTest::newRow("access denied") << good << LoopbackHttpStub::json(R"({"error":"access_denied"})", 400)
                                       << "You did not allow Quillmor to use your tado account." << true;
        QTest::newRow("expired token") << good << LoopbackHttpStub::json(R"({"error":"expired_token"})", 400)
                                       << "The tado code expired before it was approved. Press Connect again." << true;
        QTest::newRow("other refusal") << good << LoopbackHttpStub::json(R"({"error":"invalid_grant"})", 400) << "tado refused the sign-in (400)." << true;
        QTest::newRow("HTML refusal") << good << LoopbackHttpStub::Answer{502, "text/html", "<html/>", false, {}} << "tado refused the sign-in (502)." << true;
        QTest::newRow("pending past the deadline") << deviceAnswer("https://login.tado.test/d", ",\"expires_in\":7")
                                                   << LoopbackHttpStub::json(R"({"error":"authorization_pending"})", 400)
                                                   << "The tado code expired before it was approved. Press Connect again." << true;
        QTest::newRow("http link") << deviceAnswer("http://login.tado.test/d") << LoopbackHttpStub::json("{}")
                                   << "tado did not start the sign-in (200)." << false;
        QTest::newRow("lookalike domain") << deviceAnswer("https://eviltado.test/d") << LoopbackHttpStub::json("{}")
                                          << "tado did not start the sign-in (200)." << false;
        QTest::newRow("domain itself, any case") << deviceAnswer("https://TADO.test/d")
                                                 << LoopbackHttpStub::json(R"({"error":"access_denied"})", 400)
                                                 << "You did not allow Quillmor to use your tado account." << true;
        QTest::newRow("no device code") << QByteArray("{\"verification_uri_complete\":\"https://login.tado.test/d\"}") << LoopbackHttpStub::json("{}")
                                        << "tado did not start the sign-in (200)." << false;
    }
    void signInOutcomes()
    {
        QFETCH(QByteArray, device);
        QFETCH(LoopbackHttpStub::Answer, poll);
        QFETCH(QString, sentence);
        QFETCH(bool, opened);
        ClimateHarness h;
        h.tado.route(ClimatePaths::device, LoopbackHttpStub::json(device));
        h.tado.route(ClimatePaths::token, poll);
        ClimateFeed &feed = h.make();
        feed.connectTado();
        QTRY_VERIFY(!feed.tadoConnecting());
        QCOMPARE(feed.tadoError(), OptionalText(sentence));
        QCOMPARE(h.opened.isEmpty(), !opened);
        QVERIFY(!feed.tadoConnected());
    }

    // slow_down twice: the third poll waits the interval and 10 s more.
    void slowDown()
    {
        ClimateHarness h;
        h.tado.route(ClimatePaths::device, LoopbackHttpStub::json(deviceAnswer("https://login.tado.test/d", ",\"interval\":2")));
        h.tado.queue(ClimatePaths::token, LoopbackHttpStub::json(R"({"error":"slow_down"})", 400));
        h.tado.queue(ClimatePaths::token, LoopbackHttpStub::json(R"({"error":"slow_down"})", 400));
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json(R"({"error":"authorization_pending"})", 400);
        held.hold = true;
        h.tado.route(ClimatePaths::token, held);
        ClimateFeed &feed = h.make();
        feed.connectTado();
        QTRY_COMPARE(feed.tadoPollInterval(), 5.0); // 2 is raised to 5
        QTRY_COMPARE(h.tado.requests(ClimatePaths::token), 3);
        QCOMPARE(feed.tadoPollInterval(), 15.0);
        feed.cancelTadoConnect();
        QVERIFY(!feed.tadoConnecting());
        QCOMPARE(feed.tadoError(), std::nullopt);
    }

    // A code tado says lives an hour is given up after 900 s, counted on the clock that runs
    // on while the computer sleeps.
    void codeGivesUpAt900Seconds()
    {
        FakeClock clock(FakeClock::Boot::followed);
        ClimateHarness h;
        h.tado.route(ClimatePaths::device, LoopbackHttpStub::json(deviceAnswer("https://login.tado.test/d", ",\"expires_in\":3600")));
        h.tado.route(ClimatePaths::token, LoopbackHttpStub::json(R"({"error":"authorization_pending"})", 400));
        ClimateFeed &feed = h.make();
        feed.connectTado();
        QTRY_VERIFY(h.tado.requests(ClimatePaths::token) >= 1);
        // The boot clock counts in real seconds; the sign-in in scaled ones.
        const auto sleepFor = [&clock](qint64 scaledSeconds) { clock.suspend(qRound64(scaledSeconds * Timing::scale())); };
        sleepFor(700);
        int polls = h.tado.requests(ClimatePaths::token);
        QTRY_VERIFY(h.tado.requests(ClimatePaths::token) >= polls + 2);
        QVERIFY(feed.tadoConnecting());
        QCOMPARE(feed.tadoError(), std::nullopt);
        sleepFor(200); // past 900 s, long before the hour tado named
        QTRY_VERIFY(!feed.tadoConnecting());
        QCOMPARE(feed.tadoError(), OptionalText("The tado code expired before it was approved. Press Connect again."));
        QVERIFY(!feed.tadoConnected());
        polls = h.tado.requests(ClimatePaths::token);
        QTest::qWait(100);
        QCOMPARE(h.tado.requests(ClimatePaths::token), polls); // no poll after giving up
    }

    // Cancel, then connect, asks for a new code; a disconnect during a sign-in leaves it running.
    void cancelAndDisconnectDuringSignIn()
    {
        ClimateHarness h;
        h.storeTado(3600);
        h.tado.route(ClimatePaths::device, LoopbackHttpStub::json(deviceAnswer()));
        h.tado.route(ClimatePaths::token, LoopbackHttpStub::json(R"({"error":"authorization_pending"})", 400));
        ClimateFeed &feed = h.make();
        feed.connectTado();
        QTRY_VERIFY(feed.tadoUserCode());
        feed.cancelTadoConnect();
        QVERIFY(!feed.tadoConnecting());
        feed.connectTado();
        QTRY_COMPARE(h.tado.requests(ClimatePaths::device), 2);
        QTRY_VERIFY(feed.tadoUserCode());
        feed.disconnectTado();
        QVERIFY(feed.tadoConnecting());
        h.tado.route(ClimatePaths::token, LoopbackHttpStub::json(R"({"access_token":"a2","refresh_token":"r2","expires_in":3600})"));
        QTRY_VERIFY(feed.tadoConnected());
        QCOMPARE(feed.tadoTokens()->refresh, QStringLiteral("r2"));
    }

    // The renewal margin and what tado's answers to a renewal do.
    void renewal_data()
    {
        QTest::addColumn<qint64>("life");
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<int>("renewals");
        QTest::addColumn<OptionalText>("error");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("refresh");
        const LoopbackHttpStub::Answer fresh = LoopbackHttpStub::json(R"({"access_token":"a2","refresh_token":"r2","expires_in":3600})");
        QTest::newRow("31 s left") << qint64(31) << fresh << 0 << OptionalText() << true << "r1";
        QTest::newRow("30 s left") << qint64(30) << fresh << 1 << OptionalText() << true << "r2";
        QTest::newRow("expired") << qint64(-100) << fresh << 1 << OptionalText() << true << "r2";
        QTest::newRow("no refresh token keeps it") << qint64(0) << LoopbackHttpStub::json(R"({"access_token":"a2"})") << 1 << OptionalText() << true << "r1";
        QTest::newRow("400 forgets") << qint64(0) << LoopbackHttpStub::json(R"({"error":"invalid_grant"})", 400) << 1
                                     << OptionalText("tado's sign-in has expired. Connect again under Apps → Climate.") << false << "";
        QTest::newRow("401 forgets") << qint64(0) << LoopbackHttpStub::json("{}", 401) << 1
                                     << OptionalText("tado's sign-in has expired. Connect again under Apps → Climate.") << false << "";
        QTest::newRow("200 without access") << qint64(0) << LoopbackHttpStub::json(R"({"refresh_token":"r2"})") << 1
                                            << OptionalText("tado's sign-in answered 200.") << true << "r1";
        QTest::newRow("500") << qint64(0) << LoopbackHttpStub::json("{}", 500) << 1 << OptionalText("tado's sign-in answered 500.") << true << "r1";
        QTest::newRow("2 MiB") << qint64(0) << LoopbackHttpStub::json("{\"access_token\":\"a2\"" + QByteArray(2 * 1024 * 1024, ' ') + "}") << 1
                               << OptionalText("tado's sign-in answered 200.") << true << "r1";
    }
    void renewal()
    {
        QFETCH(qint64, life);
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(int, renewals);
        QFETCH(OptionalText, error);
        QFETCH(bool, connected);
        QFETCH(QString, refresh);
        FakeClock clock; // the margin is counted in whole seconds: the clock must not tick over
        WireLogCapture log;
        ClimateHarness h;
        h.storeTado(life);
        h.tado.route(ClimatePaths::token, answer);
        h.tado.route(ClimatePaths::state, LoopbackHttpStub::json(tadoState()));
        ClimateFeed &feed = h.make();
        feed.start();
        QTRY_VERIFY(feed.tadoError() || feed.heating());
        QCOMPARE(h.tado.requests(ClimatePaths::token), renewals);
        QCOMPARE(feed.tadoError(), error);
        QCOMPARE(feed.tadoConnected(), connected);
        if (connected)
            QCOMPARE(feed.tadoTokens()->refresh, refresh);
        else
            QVERIFY(log.lines("--").contains(QStringLiteral("tado: refresh refused (%1); disconnected").arg(answer.status)));
        if (renewals) {
            QCOMPARE(ClimateHarness::bodies(h.tado, ClimatePaths::token).first(),
                     QByteArray("client_id=7c3e9a52-0d4f-4b81-9e26-5f0a3c8d1b74&grant_type=refresh_token&refresh_token=r1"));
        }
    }

    // Answers to a call: the budget header, refusals and bodies that are not JSON.
    void calls_data()
    {
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<OptionalText>("error");
        QTest::addColumn<std::optional<qint64>>("callsLeft");
        QTest::addColumn<qint64>("resetIn");  // -1: none
        QTest::addColumn<qint64>("retryIn");  // -1: the distant past
        QTest::addColumn<qint64>("expiresAt"); // -1: unchanged
        const auto noJSON = LoopbackHttpStub::Answer{200, "text/html", "<html>portal</html>", false, {}};
        QTest::newRow("budget on 200") << withHeader(LoopbackHttpStub::json(tadoState()), "r=17;t=5400") << OptionalText()
                                       << std::optional<qint64>(17) << qint64(5400) << qint64(-1) << qint64(-1);
        QTest::newRow("budget on 500") << withHeader(LoopbackHttpStub::json("{}", 500), "r=17,t=5400")
                                       << OptionalText("tado answered 500. Quillmor tries again later.") << std::optional<qint64>(17)
                                       << qint64(5400) << qint64(-1) << qint64(-1);
        QTest::newRow("429 without a header") << LoopbackHttpStub::json("{}", 429)
                                              << OptionalText("tado's daily limit is used up. Quillmor waits until it resets.")
                                              << std::optional<qint64>(0) << qint64(-1) << qint64(10800) << qint64(-1);
        QTest::newRow("429 with a reset") << withHeader(LoopbackHttpStub::json("{}", 429), "r=0;t=600")
                                          << OptionalText("tado's daily limit is used up. Quillmor waits until it resets.")
                                          << std::optional<qint64>(0) << qint64(600) << qint64(600) << qint64(-1);
        QTest::newRow("401 marks for renewal") << LoopbackHttpStub::json("{}", 401)
                                               << OptionalText("tado refused the sign-in. Quillmor tries again later.")
                                               << std::optional<qint64>() << qint64(-1) << qint64(-1) << qint64(0);
        QTest::newRow("HTML at 200") << noJSON << OptionalText("tado's answer had no heating state.") << std::optional<qint64>()
                                     << qint64(-1) << qint64(-1) << qint64(-1);
        QTest::newRow("2 MiB") << LoopbackHttpStub::json(tadoState(21, ",\"x\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\""))
                               << OptionalText("tado's answer had no heating state.") << std::optional<qint64>() << qint64(-1) << qint64(-1)
                               << qint64(-1);
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json(tadoState());
        held.hold = true;
        QTest::newRow("held") << held << OptionalText("tado: ") << std::optional<qint64>() << qint64(-1) << qint64(-1) << qint64(-1);
    }
    void calls()
    {
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(OptionalText, error);
        QFETCH(std::optional<qint64>, callsLeft);
        QFETCH(qint64, resetIn);
        QFETCH(qint64, retryIn);
        QFETCH(qint64, expiresAt);
        ClimateHarness h;
        h.storeTado(3600);
        h.tado.route(ClimatePaths::state, answer);
        ClimateFeed &feed = h.make();
        feed.start();
        QTRY_VERIFY(feed.tadoError() || feed.heating());
        const QDateTime now = Timing::now();
        if (error && error->endsWith(QLatin1String(": ")))
            QVERIFY2(feed.tadoError()->startsWith(*error), qPrintable(*feed.tadoError()));
        else
            QCOMPARE(feed.tadoError(), error);
        QCOMPARE(feed.callsLeft(), callsLeft);
        if (resetIn < 0)
            QCOMPARE(feed.callsReset(), std::nullopt);
        else
            QVERIFY(qAbs(now.secsTo(*feed.callsReset()) - resetIn) <= 2);
        if (retryIn < 0)
            QVERIFY(!feed.tadoRetryAt().isValid());
        else
            QVERIFY(qAbs(now.secsTo(feed.tadoRetryAt()) - retryIn) <= 2);
        QVERIFY(feed.tadoConnected());
        if (expiresAt == 0) {
            QCOMPARE(feed.tadoTokens()->expiresAt, qint64(0));
            QCOMPARE(h.stored(ClimateFeed::tadoTokensName)->value("expiresAt").toInteger(), qint64(0));
        }
        // A transport failure tries again in 600 s, a refusal in 1800 s.
        if (!feed.heating())
            QVERIFY(qAbs(now.secsTo(feed.tadoDue()) - (error->startsWith(QLatin1String("tado: ")) ? 600 : 1800)) <= 2);
    }

    // Two calls that find the token near its end make one renewal; both go on with the new
    // token.
    void overlappingCallsShareOneRenewal()
    {
        ClimateHarness h;
        h.storeTado(5);
        LoopbackHttpStub::Answer renewed = LoopbackHttpStub::json(R"({"access_token":"a2","refresh_token":"r2","expires_in":3600})");
        renewed.hold = true;
        h.tado.route(ClimatePaths::token, renewed);
        h.tado.route(ClimatePaths::state, LoopbackHttpStub::json(tadoState()));
        h.tado.route(ClimateHarness::zonePath + QStringLiteral("/overlay"), LoopbackHttpStub::json(R"({"termination":{}})"));
        ClimateFeed &feed = h.make();
        feed.start();
        QTRY_COMPARE(h.tado.requests(ClimatePaths::token), 1);
        auto heating = TestTask::start(feed.heat(21, 60));
        QTest::qWait(30);
        QCOMPARE(h.tado.requests(ClimatePaths::token), 1);
        h.tado.release(ClimatePaths::token);
        QTRY_VERIFY(heating->done);
        QTRY_VERIFY(feed.heatingAt());
        QCOMPARE(h.tado.requests(ClimatePaths::token), 1);
        for (const LoopbackHttpStub::Request &request : h.tado.received()) {
            if (request.path().startsWith(QLatin1String("/api/")))
                QCOMPARE(request.header("Authorization"), QByteArray("Bearer a2"));
        }
        QCOMPARE(feed.actionError(), std::nullopt);
    }

    // A disconnect while a renewal is held: the late answer brings nothing back.
    void disconnectDuringRenewal()
    {
        ClimateHarness h;
        h.storeTado(0);
        LoopbackHttpStub::Answer renewed = LoopbackHttpStub::json(R"({"access_token":"a2","refresh_token":"r2"})");
        renewed.hold = true;
        h.tado.route(ClimatePaths::token, renewed);
        ClimateFeed &feed = h.make();
        feed.start();
        QTRY_COMPARE(h.tado.requests(ClimatePaths::token), 1);
        feed.disconnectTado();
        h.tado.release(ClimatePaths::token);
        QTRY_VERIFY(feed.tadoError());
        QCOMPARE(feed.tadoError(), OptionalText("Connect tado under Apps → Climate."));
        QVERIFY(!feed.tadoConnected());
        QCOMPARE(h.stored(ClimateFeed::tadoTokensName), std::nullopt);
    }

    // The home and zone are looked up once and kept with the tokens.
    void homeLookup_data()
    {
        QTest::addColumn<QByteArray>("me");
        QTest::addColumn<QByteArray>("zones");
        QTest::addColumn<OptionalText>("error");
        QTest::newRow("found") << QByteArray(R"({"homes":[{"id":1,"name":"Home"}]})") << QByteArray(R"([{"id":2,"type":"HEATING"}])") << OptionalText();
        QTest::newRow("no home") << QByteArray(R"({"homes":[]})") << QByteArray("[]") << OptionalText("Your tado account has no home.");
        QTest::newRow("id not whole") << QByteArray(R"({"homes":[{"id":1.5}]})") << QByteArray("[]") << OptionalText("Your tado account has no home.");
        QTest::newRow("no heating zone") << QByteArray(R"({"homes":[{"id":1}]})") << QByteArray(R"([{"id":2,"type":"HOT_WATER"}])")
                                         << OptionalText("Your tado home has no heating zone.");
    }
    void homeLookup()
    {
        QFETCH(QByteArray, me);
        QFETCH(QByteArray, zones);
        QFETCH(OptionalText, error);
        ClimateHarness h;
        h.storeTado(3600, false);
        h.tado.route("/api/v2/me", LoopbackHttpStub::json(me));
        h.tado.route("/api/v2/homes/1/zones", LoopbackHttpStub::json(zones));
        h.tado.route(ClimatePaths::state, LoopbackHttpStub::json(tadoState()));
        ClimateFeed &feed = h.make();
        feed.start();
        QTRY_VERIFY(feed.tadoError() || feed.heating());
        QCOMPARE(feed.tadoError(), error);
        QCOMPARE(h.stored(ClimateFeed::tadoTokensName)->contains("zone"), !error);
        QCOMPARE(feed.homeName(), error ? OptionalText() : OptionalText("Home"));
    }

    // Scripted zone states over a simulated day without taps: one read per 30 minutes and one
    // per change tado makes itself, the look-ups once.
    void budgetOverADay()
    {
        FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(0, 0), Qt::UTC));
        ClimateHarness h;
        h.storeTado(400000, false);
        h.tado.route("/api/v2/me", LoopbackHttpStub::json(R"({"homes":[{"id":1,"name":"Home"}]})"));
        h.tado.route("/api/v2/homes/1/zones", LoopbackHttpStub::json(R"([{"id":2,"type":"HEATING"}])"));
        ClimateFeed &feed = h.make();
        // The schedule changes at 06:00, 08:30, 17:00 and 22:00.
        const QList<QTime> changes{QTime(6, 0), QTime(8, 30), QTime(17, 0), QTime(22, 0)};
        int reads = 0;
        for (int minute = 0; minute < 24 * 60; ++minute) {
            const QDateTime now = clock.now();
            if (now >= feed.tadoDue() || !feed.tadoDue().isValid()) {
                QDateTime next;
                for (const QTime &change : changes) {
                    const QDateTime at(now.date(), change, Qt::UTC);
                    if (at > now) {
                        next = at;
                        break;
                    }
                }
                const QByteArray extra = next.isValid() ? ",\"nextScheduleChange\":{\"start\":\"" + next.toString(Qt::ISODate).toLatin1() + "\"}" : QByteArray();
                h.tado.route(ClimatePaths::state, LoopbackHttpStub::json(tadoState(21, extra)));
                auto reading = TestTask::finish(ClimateFeedTestAccess::refreshTado(feed));
                QVERIFY(reading.done);
                ++reads;
            }
            clock.advance(60);
        }
        QCOMPARE(h.tado.requests("/api/v2/me"), 1);
        QCOMPARE(h.tado.requests("/api/v2/homes/1/zones"), 1);
        QCOMPARE(h.tado.requests(ClimatePaths::state), reads);
        QVERIFY2(reads <= 48 + int(changes.size()), qPrintable(QString::number(reads)));
        QVERIFY(reads >= 48);
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(ClimateTadoTest)
#include "ClimateTadoTest.moc"
