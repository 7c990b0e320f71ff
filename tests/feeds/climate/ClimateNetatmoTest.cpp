#include "feeds/climate/ClimateFeed.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/WireLogCapture.h"
#include "ClimateHarness.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

namespace {

// Sends the browser's redirect to the listener, as a GET.
int sendRedirect(const QUrl &to)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(to));
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000))
        return 0;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

QUrl callbackFor(const QUrl &authorize, const QString &query)
{
    const QUrlQuery asked(authorize);
    QUrl back(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    back.setQuery(query.arg(asked.queryItemValue(QStringLiteral("state"))));
    return back;
}
} // namespace

// The Netatmo side against our own answers in Netatmo's shape on the loopback stub.
class ClimateNetatmoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.05); }
    void cleanup() { m_scale.reset(); }

    void browserSignIn()
    {
        WireLogCapture log;
        ClimateHarness h;
        h.store.saveSecret(QStringLiteral("cs"), ClimateFeed::netatmoClientSecretName, false);
        h.netatmo.route(ClimatePaths::token, LoopbackHttpStub::json(R"({"access_token":"acc-secret","refresh_token":"ref-secret"})"));
        ClimateFeed &feed = h.make();
        feed.setNetatmoClientID(QStringLiteral(" cid\n")); // sent trimmed, shown as typed
        feed.connectNetatmo();
        QVERIFY(feed.netatmoConnecting());
        QTRY_COMPARE(h.opened.size(), 1);
        const QUrl authorize = h.opened.first();
        QCOMPARE(authorize.path(), QStringLiteral("/oauth2/authorize"));
        const QUrlQuery asked(authorize);
        QCOMPARE(asked.queryItemValue("client_id"), QStringLiteral("cid"));
        QCOMPARE(asked.queryItemValue("scope"), QStringLiteral("read_station"));
        QVERIFY(asked.queryItemValue("redirect_uri", QUrl::FullyDecoded).startsWith(QLatin1String("http://localhost:")));
        QCOMPARE(asked.queryItemValue("state").size(), 48);
        // A wrong state is not taken; a code without a scope is.
        QCOMPARE(sendRedirect(callbackFor(authorize, QStringLiteral("state=nope&code=c"))), 400);
        QVERIFY(feed.netatmoConnecting());
        QCOMPARE(sendRedirect(callbackFor(authorize, QStringLiteral("state=%1&code=code-secret"))), 200);
        QTRY_VERIFY(feed.netatmoConnected());
        QVERIFY(!feed.netatmoConnecting());
        const QList<QByteArray> exchange = ClimateHarness::bodies(h.netatmo, ClimatePaths::token);
        QCOMPARE(exchange.size(), 1);
        QCOMPARE(exchange.first(), "client_id=cid&client_secret=cs&code=code-secret&grant_type=authorization_code&redirect_uri="
                                       + QUrl::toPercentEncoding(asked.queryItemValue("redirect_uri", QUrl::FullyDecoded))
                                       + "&scope=read_station");
        // Without "expires_in" the token lives three hours.
        QVERIFY(qAbs(feed.netatmoTokens()->expiresAt - (Timing::now().toSecsSinceEpoch() + 10800)) <= 2);
        QVERIFY(h.stored(ClimateFeed::netatmoTokensName));
        QVERIFY(log.lines("--").contains(QStringLiteral("netatmo: connected")));
        for (const QString &line : log.lines()) {
            for (const char *secret : {"acc-secret", "ref-secret", "code-secret"})
                QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
        }
        feed.disconnectNetatmo();
        QVERIFY(!feed.netatmoConnected());
        QCOMPARE(feed.netatmoClientID(), QStringLiteral(" cid\n"));
        QVERIFY(log.lines("--").contains(QStringLiteral("netatmo: disconnected")));
    }

    void signInRefusals_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<LoopbackHttpStub::Answer>("exchange");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("access denied") << "state=%1&error=access_denied" << LoopbackHttpStub::json("{}")
                                       << "You did not allow Quillmor to read your Netatmo weather station.";
        QTest::newRow("no refresh token") << "state=%1&code=c" << LoopbackHttpStub::json(R"({"access_token":"a"})")
                                          << "Netatmo refused the connection (200). Check the Client ID and secret, and leave the app's Redirect URI empty.";
        QTest::newRow("400") << "state=%1&code=c" << LoopbackHttpStub::json(R"({"error":"invalid_client"})", 400)
                             << "Netatmo refused the connection (400). Check the Client ID and secret, and leave the app's Redirect URI empty.";
    }
    void signInRefusals()
    {
        QFETCH(QString, query);
        QFETCH(LoopbackHttpStub::Answer, exchange);
        QFETCH(QString, sentence);
        ClimateHarness h;
        h.storeNetatmo(3600);
        h.netatmo.route(ClimatePaths::token, exchange);
        ClimateFeed &feed = h.make();
        feed.connectNetatmo();
        QTRY_COMPARE(h.opened.size(), 1);
        sendRedirect(callbackFor(h.opened.first(), query));
        QTRY_VERIFY(!feed.netatmoConnecting());
        QCOMPARE(feed.netatmoError(), OptionalText(sentence));
        QCOMPARE(feed.netatmoTokens()->refresh, QStringLiteral("nr1")); // the earlier sign-in stays
    }

    void connectNeedsClientAndCancelGivesNewState()
    {
        ClimateHarness h;
        h.store.saveSecret(QStringLiteral("cid"), ClimateFeed::netatmoClientIDName, false);
        ClimateFeed &feed = h.make();
        feed.setNetatmoClientSecret(QStringLiteral(" \t "));
        feed.connectNetatmo();
        QVERIFY(!feed.netatmoConnecting());
        feed.setNetatmoClientSecret(QStringLiteral("cs\n"));
        QVERIFY(feed.netatmoHasClient());
        feed.connectNetatmo();
        QTRY_COMPARE(h.opened.size(), 1);
        feed.cancelNetatmoConnect();
        QVERIFY(!feed.netatmoConnecting());
        feed.connectNetatmo();
        QTRY_COMPARE(h.opened.size(), 2);
        QVERIFY(QUrlQuery(h.opened.at(0)).queryItemValue("state") != QUrlQuery(h.opened.at(1)).queryItemValue("state"));
        feed.cancelNetatmoConnect();
        QCOMPARE(feed.netatmoError(), std::nullopt);
        // The secret is stored trimmed, after the debounce.
        h.store.flushPendingSecrets();
        QCOMPARE(h.store.loadSecret(ClimateFeed::netatmoClientSecretName), std::optional<QString>("cs"));
    }

    // Cancelling while the code is being exchanged aborts the request: the sentence names the
    // cancelled request, and the answer that comes later stores nothing.
    void cancelDuringTheTokenRequest()
    {
        ClimateHarness h;
        h.storeNetatmo(3600);
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json(R"({"access_token":"late","refresh_token":"late-refresh"})");
        held.hold = true;
        h.netatmo.route(ClimatePaths::token, held);
        ClimateFeed &feed = h.make();
        feed.connectNetatmo();
        QTRY_COMPARE(h.opened.size(), 1);
        QCOMPARE(sendRedirect(callbackFor(h.opened.first(), QStringLiteral("state=%1&code=c"))), 200);
        QTRY_COMPARE(h.netatmo.requests(ClimatePaths::token), 1);
        QVERIFY(feed.netatmoConnecting());
        feed.cancelNetatmoConnect();
        QVERIFY(!feed.netatmoConnecting());
        QTRY_COMPARE(feed.netatmoError(), OptionalText("Connecting failed: The operation was cancelled."));
        h.netatmo.release(ClimatePaths::token);
        QTest::qWait(50);
        QVERIFY(!feed.netatmoConnecting());
        QCOMPARE(feed.netatmoTokens()->refresh, QStringLiteral("nr1")); // the earlier sign-in stays
        QCOMPARE(h.stored(ClimateFeed::netatmoTokensName)->value("refresh").toString(), QStringLiteral("nr1"));
        // A fresh connect after it starts over.
        feed.connectNetatmo();
        QVERIFY(feed.netatmoConnecting());
        QCOMPARE(feed.netatmoError(), std::nullopt);
        QTRY_COMPARE(h.opened.size(), 2);
        feed.cancelNetatmoConnect();
    }

    // A pasted token with blanks is stored trimmed and refreshed before the first read.
    void pastedTokenRefreshesFirst()
    {
        ClimateHarness h;
        h.store.saveSecret(QStringLiteral("cid"), ClimateFeed::netatmoClientIDName, false);
        h.store.saveSecret(QStringLiteral("cs"), ClimateFeed::netatmoClientSecretName, false);
        h.netatmo.route(ClimatePaths::token, LoopbackHttpStub::json(R"({"access_token":"na2","expires_in":10800})"));
        h.netatmo.route(ClimatePaths::stations, LoopbackHttpStub::json(netatmoStations()));
        h.netatmo.route(ClimatePaths::measure, LoopbackHttpStub::json(R"({"body":{"1":[1],"2":[2]}})"));
        ClimateFeed &feed = h.make();
        feed.useNetatmoRefreshToken(QStringLiteral(" \t"));
        QVERIFY(!feed.netatmoConnected());
        feed.start();
        feed.useNetatmoRefreshToken(QStringLiteral("  pasted\n"));
        QVERIFY(feed.netatmoConnected());
        QTRY_VERIFY(feed.updatedAt());
        QCOMPARE(h.netatmo.received().first().path(), ClimatePaths::token);
        QCOMPARE(ClimateHarness::bodies(h.netatmo, ClimatePaths::token).first(), QByteArray("client_id=cid&client_secret=cs&grant_type=refresh_token&refresh_token=pasted"));
        QCOMPARE(feed.netatmoTokens()->refresh, QStringLiteral("pasted")); // none in the answer: kept
        QCOMPARE(h.netatmo.received().at(1).header("Authorization"), QByteArray("Bearer na2"));
        QCOMPARE(feed.stationName(), OptionalText("Home"));
        QCOMPARE(feed.modules().size(), 2);
        QTRY_COMPARE(feed.chart().keys().size(), 2);
        // The outdoor series names its module; the indoor one does not.
        QStringList asked;
        for (const LoopbackHttpStub::Request &request : h.netatmo.received()) {
            if (request.path() == ClimatePaths::measure)
                asked << QString::fromLatin1(request.target.mid(request.target.indexOf('?') + 1));
        }
        QCOMPARE(asked.size(), 2);
        QVERIFY(asked.at(0).startsWith(QLatin1String("device_id=70%3Aee&scale=30min&type=temperature&optimize=false&real_time=true&date_begin=")));
        QVERIFY(!asked.at(0).contains(QLatin1String("module_id")));
        QVERIFY(asked.at(1).endsWith(QLatin1String("&module_id=02%3A00")));
    }

    // How the calls answer: refusals, slowing down and bodies that are not JSON.
    void calls_data()
    {
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<OptionalText>("error");
        QTest::addColumn<bool>("marked");
        QTest::newRow("401") << LoopbackHttpStub::json("{}", 401) << OptionalText("Netatmo refused the access. Quillmor tries again in a few minutes.") << true;
        QTest::newRow("403 as 401") << LoopbackHttpStub::json("{}", 403) << OptionalText("Netatmo refused the access. Quillmor tries again in a few minutes.") << true;
        QTest::newRow("429") << LoopbackHttpStub::json("{}", 429) << OptionalText("Netatmo asked Quillmor to slow down.") << false;
        QTest::newRow("500") << LoopbackHttpStub::json("{}", 500) << OptionalText("Netatmo answered 500.") << false;
        QTest::newRow("not JSON") << LoopbackHttpStub::Answer{200, "text/html", "<html/>", false, {}}
                                  << OptionalText("Your Netatmo account has no weather station.") << false;
    }
    void calls()
    {
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(OptionalText, error);
        QFETCH(bool, marked);
        ClimateHarness h;
        h.storeNetatmo(3600);
        h.netatmo.route(ClimatePaths::stations, answer);
        ClimateFeed &feed = h.make();
        feed.start();
        QTRY_VERIFY(feed.netatmoError());
        QCOMPARE(feed.netatmoError(), error);
        QVERIFY(feed.netatmoConnected());
        QCOMPARE(feed.netatmoTokens()->expiresAt == 0, marked);
        QCOMPARE(h.netatmo.requests(ClimatePaths::token), 0);
        if (marked) {
            // The next call refreshes first.
            h.netatmo.route(ClimatePaths::token, LoopbackHttpStub::json(R"({"access_token":"na2","refresh_token":"nr2"})"));
            h.netatmo.route(ClimatePaths::stations, LoopbackHttpStub::json(netatmoStations()));
            feed.refreshNow();
            QTRY_VERIFY(feed.updatedAt());
            QCOMPARE(h.netatmo.requests(ClimatePaths::token), 1);
        }
        QVERIFY(qAbs(Timing::now().secsTo(feed.stationsDue()) - (error->startsWith(QLatin1String("Your")) ? 630 : feed.updatedAt() ? 530 : 600)) <= 3);
    }

    // A refresh Netatmo refuses forgets the sign-in and empties what was read.
    void refusedRefresh_data()
    {
        QTest::addColumn<qint64>("life");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("121 s left") << qint64(121) << 400 << 0;
        QTest::newRow("120 s left, 400") << qint64(120) << 400 << 1;
        QTest::newRow("expired, 401") << qint64(-5) << 401 << 1;
    }
    void refusedRefresh()
    {
        QFETCH(qint64, life);
        QFETCH(int, status);
        QFETCH(int, refreshes);
        FakeClock clock;
        WireLogCapture log;
        ClimateHarness h;
        h.storeNetatmo(life);
        h.netatmo.route(ClimatePaths::token, LoopbackHttpStub::json(R"({"error":"invalid_grant"})", status));
        h.netatmo.route(ClimatePaths::stations, LoopbackHttpStub::json(netatmoStations()));
        ClimateFeed &feed = h.make();
        ClimateFeedTestAccess::setModules(feed, Climate::modules(QJsonDocument::fromJson(netatmoStations()).object()));
        auto reading = TestTask::finish(ClimateFeedTestAccess::refreshStations(feed));
        QVERIFY(reading.done);
        QCOMPARE(h.netatmo.requests(ClimatePaths::token), refreshes);
        QCOMPARE(feed.netatmoConnected(), refreshes == 0);
        if (refreshes) {
            QCOMPARE(feed.netatmoError(), OptionalText("Netatmo's access has expired. Connect again under Apps → Climate."));
            QVERIFY(feed.modules().isEmpty());
            QCOMPARE(h.stored(ClimateFeed::netatmoTokensName), std::nullopt);
            QVERIFY(log.lines("--").contains(QStringLiteral("netatmo: refresh refused (%1); disconnected").arg(status)));
        }
    }

    // The chart: a kind with a single point is left out, and an empty read keeps the last.
    void chart()
    {
        ClimateHarness h;
        h.storeNetatmo(3600);
        h.netatmo.queue(ClimatePaths::measure, LoopbackHttpStub::json(R"({"body":{"1800":[19.5],"600":[18]}})"));
        h.netatmo.queue(ClimatePaths::measure, LoopbackHttpStub::json(R"({"body":{"600":[5]}})"));
        ClimateFeed &feed = h.make();
        ClimateFeedTestAccess::setModules(feed, Climate::modules(QJsonDocument::fromJson(netatmoStations()).object()));
        const QDateTime before = Timing::now();
        QVERIFY(TestTask::finish(ClimateFeedTestAccess::refreshChart(feed)).done);
        QCOMPARE(feed.chart().value("indoor"), (QList<double>{18, 19.5}));
        QVERIFY(!feed.chart().contains("outdoor"));
        QVERIFY(qAbs(before.secsTo(*feed.chartFrom()) + 86400) <= 2);
        QVERIFY(qAbs(before.secsTo(feed.chartDue()) - 1800) <= 2);
        h.netatmo.route(ClimatePaths::measure, LoopbackHttpStub::json("{}", 500));
        QVERIFY(TestTask::finish(ClimateFeedTestAccess::refreshChart(feed)).done);
        QCOMPARE(feed.chart().value("indoor"), (QList<double>{18, 19.5}));
        QCOMPARE(feed.netatmoError(), std::nullopt);
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(ClimateNetatmoTest)
#include "ClimateNetatmoTest.moc"
