#include "SiteFeedHarness.h"

#include "feeds/FeedHttp.h"
#include "foundation/FormEncoding.h"
#include "protocol/HttpTransportError.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/WireLogCapture.h"

#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

namespace {
const QByteArray kExchanged = R"({"access_token":"a1","expires_in":3600,"refresh_token":"r1","token_type":"Bearer"})";

// The browser's side of a sign-in: follows the redirect back with the state and a code.
struct FakeBrowser {
    FeedHttp http;
    QString code = QStringLiteral("the-code");
    std::shared_ptr<TestTask::Outcome<FeedHttp::Reply>> visit;

    void approve(const QUrl &authorization)
    {
        const QUrlQuery query(authorization);
        QUrl back(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        back.setQuery(QStringLiteral("state=") + query.queryItemValue(QStringLiteral("state")) + QStringLiteral("&code=") + code
                      + QStringLiteral("&scope=openid%20https://www.googleapis.com/auth/webmasters.readonly"));
        visit = TestTask::start(http.send({.url = back}));
    }
};

std::optional<QString> failureOf(const TestTask::Outcome<QString> &outcome)
{
    try {
        if (outcome.otherError)
            std::rethrow_exception(outcome.otherError);
    } catch (const SiteFeed::Failure &failure) {
        return failure.kind == SiteFeed::Failure::Kind::revoked ? QStringLiteral("revoked")
                                                                : QStringLiteral("http ") + QString::number(failure.status) + u' '
                                                                      + failure.message.value_or(QString());
    } catch (...) {
        return QStringLiteral("other");
    }
    return std::nullopt;
}
} // namespace

// The Google sign-in of the website feed with a fake browser behind the opener, the token
// endpoint on the stub: the authorization address, the exchange, refreshes, sign-out, and
// answers that arrive for a grant the user has already dropped.
class SiteSignInTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.01); }
    void cleanup() { m_scale.reset(); }

    void signInEndToEnd()
    {
        WireLogCapture log;
        SiteFeedHarness h;
        FakeBrowser browser;
        h.onOpen = [&browser](const QUrl &url) { browser.approve(url); };
        h.google.route(SiteFeedHarness::tokenPath, LoopbackHttpStub::json(kExchanged));
        h.feed->connectGoogle();
        QVERIFY(h.feed->connecting());
        h.feed->connectGoogle(); // a second press starts nothing
        QTRY_VERIFY(h.feed->tokens());
        QCOMPARE(h.opened.size(), 1);
        QVERIFY(!h.feed->connecting());
        QCOMPARE(h.feed->gscError(), std::nullopt);

        // Nine parameters in order.
        const QUrl authorization = h.opened.first();
        QCOMPARE(authorization.path(), QStringLiteral("/o/oauth2/v2/auth"));
        const auto items = QUrlQuery(authorization).queryItems(QUrl::FullyDecoded);
        QStringList names;
        for (const auto &[name, value] : items)
            names << name;
        QCOMPARE(names, (QStringList{"client_id", "redirect_uri", "response_type", "scope", "access_type", "prompt", "state", "code_challenge",
                                     "code_challenge_method"}));
        const QUrlQuery query(authorization);
        QCOMPARE(query.queryItemValue("client_id"), QStringLiteral("id.apps.example"));
        QVERIFY(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+/google/callback$")).match(query.queryItemValue("redirect_uri", QUrl::FullyDecoded)).hasMatch());
        QCOMPARE(query.queryItemValue("scope", QUrl::FullyDecoded), QStringLiteral("openid https://www.googleapis.com/auth/webmasters.readonly"));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{48}$")).match(query.queryItemValue("state")).hasMatch());

        // The exchange: the sorted form, with the verifier whose challenge went to the browser.
        const LoopbackHttpStub::Request exchange = h.asked(SiteFeedHarness::tokenPath).first();
        QCOMPARE(exchange.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        const QUrlQuery form(QString::fromLatin1(exchange.body));
        const QString verifier = form.queryItemValue("code_verifier");
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{96}$")).match(verifier).hasMatch());
        QCOMPARE(SiteFeed::codeChallenge(verifier), query.queryItemValue("code_challenge"));
        QCOMPARE(exchange.body, FormEncoding::encode({{"client_id", "id.apps.example"},
                                                      {"client_secret", "shh"},
                                                      {"code", "the-code"},
                                                      {"code_verifier", verifier},
                                                      {"grant_type", "authorization_code"},
                                                      {"redirect_uri", query.queryItemValue("redirect_uri", QUrl::FullyDecoded)}}));

        QCOMPARE(h.feed->tokens()->refresh, QStringLiteral("r1"));
        QCOMPARE(GoogleTokens::fromJson(h.secrets.value(SiteFeed::tokensName).toUtf8()), h.feed->tokens());
        QVERIFY(h.writtenNow.contains(SiteFeed::tokensName));
        QVERIFY(log.lines(QStringLiteral("--")).contains(QStringLiteral("google: connected")));
        QTRY_VERIFY(browser.visit->done);
        QCOMPARE(browser.visit->value->status, 200);
    }

    void exchangeRefusals_data()
    {
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("browser");
        QTest::newRow("200 without a refresh token") << LoopbackHttpStub::json(R"({"access_token":"a","expires_in":3600})")
                                                     << "Google refused the connection (200). Check the Client ID and Secret." << true;
        QTest::newRow("401 with a description") << LoopbackHttpStub::json(R"({"error":"invalid_client","error_description":"The OAuth client was not found"})", 401)
                                                << "Google refused the connection (401): The OAuth client was not found. Check the Client ID and Secret." << true;
        // No browser to open: the address waits in the pane, and the user opens it by hand.
        QTest::newRow("opened by hand") << LoopbackHttpStub::json("nonsense")
                                        << "Google refused the connection (200). Check the Client ID and Secret." << false;
    }
    void exchangeRefusals()
    {
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(QString, sentence);
        QFETCH(bool, browser);
        SiteFeedHarness h;
        h.browser = browser;
        h.google.route(SiteFeedHarness::tokenPath, answer);
        FakeBrowser fake;
        h.feed->connectGoogle();
        QTRY_COMPARE(h.opened.size(), 1);
        QCOMPARE(h.feed->unopenedAddress(), browser ? std::nullopt : std::optional<QUrl>(h.opened.first()));
        fake.approve(h.opened.first());
        QTRY_VERIFY(!h.feed->connecting());
        QCOMPARE(h.feed->gscError().value_or(QStringLiteral("none")), sentence);
        QCOMPARE(h.feed->unopenedAddress(), std::nullopt);
        QCOMPARE(h.feed->tokens(), std::nullopt);
    }

    void cancelWhileWaiting()
    {
        SiteFeedHarness h;
        h.feed->connectGoogle();
        QTRY_COMPARE(h.opened.size(), 1);
        h.feed->cancelConnect();
        QVERIFY(!h.feed->connecting());
        QTest::qWait(50);
        QCOMPARE(h.feed->gscError(), std::nullopt);
        // Without a client nothing starts.
        h.secrets.insert(SiteFeed::clientSecretName, QStringLiteral(" \t"));
        h.feed->connectGoogle();
        QVERIFY(!h.feed->connecting());
        QCOMPARE(h.opened.size(), 1);
    }

    void noAnswerWithinTenMinutes()
    {
        ScopedTimeScale fast(0.0001);
        SiteFeedHarness h;
        h.feed->connectGoogle();
        QTRY_COMPARE(h.feed->gscError(), OptionalText("No answer from Google within ten minutes. Press Connect again."));
        QVERIFY(!h.feed->connecting());
    }

    // A sign-in the user dropped while its answer was on the way brings nothing back.
    void droppedGrantsStayDropped()
    {
        {
            SiteFeedHarness h;
            LoopbackHttpStub::Answer held = LoopbackHttpStub::json(kExchanged);
            held.hold = true;
            h.google.route(SiteFeedHarness::tokenPath, held);
            FakeBrowser browser;
            h.onOpen = [&browser](const QUrl &url) { browser.approve(url); };
            h.feed->connectGoogle();
            QTRY_COMPARE(h.google.requests(SiteFeedHarness::tokenPath), 1);
            h.feed->cancelConnect();
            h.google.release(SiteFeedHarness::tokenPath);
            QTest::qWait(50);
            QCOMPARE(h.feed->tokens(), std::nullopt);
            QVERIFY(!h.secrets.contains(SiteFeed::tokensName));
        }
        {
            FakeClock clock;
            SiteFeedHarness h(true);
            h.feed->saveTokens(GoogleTokens{"a0", "r0", clock.now().toSecsSinceEpoch() + 60});
            LoopbackHttpStub::Answer held = LoopbackHttpStub::json(R"({"access_token":"a1","expires_in":3600})");
            held.hold = true;
            h.google.route(SiteFeedHarness::tokenPath, held);
            h.google.route(SiteFeedHarness::revokePath, LoopbackHttpStub::json("{}"));
            const auto refreshing = TestTask::start(h.feed->accessToken());
            QTRY_COMPARE(h.google.requests(SiteFeedHarness::tokenPath), 1);
            h.feed->disconnectGoogle();
            h.google.release(SiteFeedHarness::tokenPath);
            QTRY_VERIFY(refreshing->done);
            QCOMPARE(failureOf(*refreshing), OptionalText("revoked"));
            QCOMPARE(h.feed->tokens(), std::nullopt);
            QCOMPARE(h.secrets.value(SiteFeed::tokensName), QString());
        }
    }

    void tokenRefresh_data()
    {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("connected");
        const auto fresh = LoopbackHttpStub::json(R"({"access_token":"a1","expires_in":3600})");
        QTest::newRow("121 s left: used as it is") << qint64(121) << fresh << "a0" << true;
        QTest::newRow("120 s left: refreshed") << qint64(120) << fresh << "a1" << true;
        QTest::newRow("400: disconnected") << qint64(0) << LoopbackHttpStub::json(R"({"error":"invalid_grant"})", 400) << "revoked" << false;
        QTest::newRow("500: kept") << qint64(0) << LoopbackHttpStub::json(R"({"error":{"message":"Backend"}})", 500) << "http 500 Backend" << true;
        QTest::newRow("200 unreadable: kept") << qint64(0) << LoopbackHttpStub::json("{}") << "http 200 " << true;
    }
    void tokenRefresh()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(QString, outcome);
        QFETCH(bool, connected);
        WireLogCapture log;
        FakeClock clock;
        SiteFeedHarness h(true);
        h.feed->saveTokens(GoogleTokens{"a0", "r0", clock.now().toSecsSinceEpoch() + secondsLeft});
        h.google.route(SiteFeedHarness::tokenPath, answer);
        const auto asked = TestTask::finish(h.feed->accessToken());
        QCOMPARE(asked.value ? OptionalText(*asked.value) : failureOf(asked), OptionalText(outcome));
        QCOMPARE(h.feed->tokens().has_value(), connected);
        if (secondsLeft > SiteFeed::tokenMargin)
            QCOMPARE(h.google.totalRequests(), 0);
        else
            QCOMPARE(h.asked(SiteFeedHarness::tokenPath).first().body, QByteArray("client_id=id.apps.example&client_secret=shh&grant_type=refresh_token&refresh_token=r0"));
        if (!connected) {
            QCOMPARE(h.secrets.value(SiteFeed::tokensName), QString());
            QVERIFY(log.lines(QStringLiteral("--")).contains(QStringLiteral("google: refresh refused (400); disconnected")));
        }
        if (outcome == u"a1")
            QCOMPARE(h.feed->tokens(), std::optional<GoogleTokens>(GoogleTokens{"a1", "r0", clock.now().toSecsSinceEpoch() + 3600}));
    }

    void signOut_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<OptionalText>("sentence");
        QTest::newRow("revoked") << true << "google: disconnected (revoke 200)" << OptionalText();
        QTest::newRow("unreachable") << false << "google: disconnected (revoke unreachable)"
                                     << OptionalText("Forgotten here, but Google could not be told. Remove Quillmor at https://myaccount.google.com/permissions.");
    }
    void signOut()
    {
        QFETCH(bool, reachable);
        QFETCH(QString, logged);
        QFETCH(OptionalText, sentence);
        WireLogCapture log;
        SiteFeedHarness h(true);
        h.google.route(SiteFeedHarness::revokePath, LoopbackHttpStub::json("{}"));
        if (!reachable) {
            h.feed.reset();
            SiteFeed::Seams closed;
            closed.base = [](const FeedHosts::Host &host) {
                return QByteArray(host.key) == FeedHosts::googlePermissions.key ? QUrl(QLatin1String(host.standard))
                                                                                 : QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort()));
            };
            FeedContext context;
            context.secret = [&h](const QString &name) { return h.secrets.value(name); };
            context.setSecretNow = [&h](const QString &name, const QString &value) { h.secrets.insert(name, value); };
            h.feed = std::make_unique<SiteFeed>(context, closed);
        }
        QVERIFY(h.feed->tokens());
        h.feed->disconnectGoogle();
        QCOMPARE(h.feed->tokens(), std::nullopt);
        QCOMPARE(h.secrets.value(SiteFeed::tokensName), QString());
        QTRY_VERIFY(log.lines(QStringLiteral("--")).contains(logged));
        QTRY_COMPARE(h.feed->gscError(), sentence);
        if (reachable)
            QCOMPARE(h.asked(SiteFeedHarness::revokePath).first().body, QByteArray("token=r0"));
    }

    void challengeOfTheStandardsVector()
    {
        QCOMPARE(SiteFeed::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(SiteSignInTest)
#include "SiteSignInTest.moc"
