#include "StravaHarness.h"
#include "protocol/HttpTransportError.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/WireLogCapture.h"

#include <QTest>

namespace {
const QString kDenied = QStringLiteral("You did not allow Quillmor to read your Strava activities.");
const QString kNoScope = QStringLiteral("Strava gave no access to your activities. Connect again and leave “View data about your activities” ticked.");

// Every message of the process while it lives, whatever its kind.
class MessageCapture
{
public:
    MessageCapture() { s_previous = qInstallMessageHandler(&MessageCapture::handle); }
    ~MessageCapture() { qInstallMessageHandler(s_previous); }
    static QStringList lines() { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) { s_lines.append(message); }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};
} // namespace

// The browser sign-in, the code exchange and the disconnect with its revocation, against our
// own answers in Strava's shape and the real loopback listener.
class StravaSignInTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.05); }
    void cleanup() { m_scale.reset(); }

    void signIn()
    {
        WireLogCapture log;
        StravaHarness h;
        h.storeClient();
        const qint64 expiry = Timing::now().toSecsSinceEpoch() + 86400; // no refresh before the first read
        h.strava.route(StravaPaths::token, LoopbackHttpStub::json(stravaTokenAnswer("acc-9", "ref-9", expiry, R"({"id":42,"username":"x"})")));
        h.strava.route(StravaPaths::activities, stravaAnswer("[]"));
        h.strava.route(StravaPaths::stats, stravaAnswer(stravaStats()));
        h.browser.scope = QStringLiteral("read,activity:read_all");
        StravaFeed &feed = h.make();
        h.wanted = false; // the sign-in reads at once all the same
        feed.start();
        QVERIFY(feed.hasClient());
        feed.connect();
        QVERIFY(feed.connecting());
        QTRY_VERIFY(feed.connected());
        QTRY_VERIFY(!feed.connecting());

        QCOMPARE(h.browser.queryNames.value(0),
                 QStringList({"client_id", "redirect_uri", "response_type", "approval_prompt", "scope", "state"}));
        const QUrlQuery asked(h.browser.opened.first());
        QCOMPARE(h.browser.opened.first().path(), QStringLiteral("/oauth/authorize"));
        QCOMPARE(asked.queryItemValue("client_id"), QStringLiteral("cid"));
        QCOMPARE(asked.queryItemValue("scope", QUrl::FullyDecoded), QStringLiteral("read,activity:read"));
        QCOMPARE(asked.queryItemValue("approval_prompt"), QStringLiteral("auto"));
        const QString redirect = asked.queryItemValue("redirect_uri", QUrl::FullyDecoded);
        QVERIFY(redirect.startsWith(QLatin1String("http://localhost:")) && redirect.endsWith(QLatin1String("/strava/callback")));
        QCOMPARE(asked.queryItemValue("state").size(), 48);
        QTRY_COMPARE(h.browser.redirectStatus, QList<int>{200});

        QCOMPARE(h.bodies(StravaPaths::token), QList<QByteArray>{"client_id=cid&client_secret=csecret&code=browser-code&grant_type=authorization_code"});
        const StravaTokens expected{QStringLiteral("acc-9"), QStringLiteral("ref-9"), expiry, 42, QString(), QStringLiteral("read,activity:read_all")};
        QCOMPARE(feed.tokens(), expected);
        QCOMPARE(h.stored(), expected);
        QVERIFY(log.lines("--").contains(QStringLiteral("strava: connected")));
        // The kick reads at once although the page is not wanted.
        QTRY_COMPARE(h.strava.requests(StravaPaths::activities), 1);
        QTRY_VERIFY(feed.updatedAt().has_value());
        QCOMPARE(h.requests(StravaPaths::activities).first().header("Authorization"), QByteArray("Bearer acc-9"));
        QVERIFY(!feed.kick());
    }

    void signInFailures_data()
    {
        QTest::addColumn<int>("user"); // FakeSignInBrowser::User
        QTest::addColumn<QString>("scope");
        QTest::addColumn<LoopbackHttpStub::Answer>("exchange");
        QTest::addColumn<bool>("earlier"); // a token set was there before
        QTest::addColumn<QString>("error");
        const auto good = LoopbackHttpStub::json(stravaTokenAnswer("acc-9", "ref-9", 1773500000, R"({"id":42})"));
        const QString all = QStringLiteral("read,activity:read_all");
        QTest::newRow("refused in the browser") << int(FakeSignInBrowser::User::refuses) << all << good << true << kDenied;
        QTest::newRow("scope without activities") << int(FakeSignInBrowser::User::approves) << "read" << good << false << kNoScope;
        QTest::newRow("scope of empty pieces") << int(FakeSignInBrowser::User::approves) << ",,activity:read_all,," << good << false << QString();
        QTest::newRow("exchange refused")
            << int(FakeSignInBrowser::User::approves) << all
            << LoopbackHttpStub::json(R"({"message":"Bad Request","errors":[{"resource":"Application","field":"client_id","code":"invalid"}]})", 400)
            << true << "Strava refused the connection (400): Bad Request: Application client_id invalid. Check the Client ID and Secret.";
        QTest::newRow("exchange refused bare") << int(FakeSignInBrowser::User::approves) << all << LoopbackHttpStub::json("<html/>", 503) << false
                                               << "Strava refused the connection (503). Check the Client ID and Secret.";
        QTest::newRow("no athlete") << int(FakeSignInBrowser::User::approves) << all
                                    << LoopbackHttpStub::json(stravaTokenAnswer("acc-9", "ref-9", 1773500000)) << true << "Strava's answer had no athlete.";
        QTest::newRow("unreadable answer") << int(FakeSignInBrowser::User::approves) << all << LoopbackHttpStub::json("<html>200</html>") << true
                                           << "Connecting failed: the token answer is not JSON.";
    }
    void signInFailures()
    {
        QFETCH(int, user);
        QFETCH(QString, scope);
        QFETCH(LoopbackHttpStub::Answer, exchange);
        QFETCH(bool, earlier);
        QFETCH(QString, error);
        StravaHarness h;
        h.storeClient();
        if (earlier)
            h.storeTokens(7200);
        h.strava.route(StravaPaths::token, exchange);
        h.browser.user = FakeSignInBrowser::User(user);
        h.browser.scope = scope;
        StravaFeed &feed = h.make();
        const std::optional<StravaTokens> before = feed.tokens();
        feed.connect();
        QTRY_VERIFY(!feed.connecting());
        if (error.isEmpty()) { // accepted after all
            QVERIFY(!feed.lastError());
            QCOMPARE(feed.tokens()->scope, scope);
            return;
        }
        QCOMPARE(feed.lastError().value_or(QString()), error);
        QCOMPARE(feed.tokens(), before);
        QCOMPARE(h.stored(), before);
    }

    // Nobody completes the page: after ten minutes the sign-in gives up.
    void silence()
    {
        const ScopedTimeScale quick(0.0005);
        StravaHarness h;
        h.storeClient();
        h.browser.user = FakeSignInBrowser::User::ignores;
        StravaFeed &feed = h.make();
        feed.connect();
        QTRY_VERIFY_WITH_TIMEOUT(!feed.connecting(), 10000);
        QCOMPARE(feed.lastError().value_or(QString()), QStringLiteral("No answer from Strava within ten minutes. Press Connect again."));
        QCOMPARE(h.strava.totalRequests(), 0);
    }

    // Cancel ends the wait at once and says nothing; a second connect while one runs does
    // nothing, and connecting again afterwards starts afresh.
    void cancel()
    {
        StravaHarness h;
        h.storeClient();
        h.browser.user = FakeSignInBrowser::User::ignores;
        StravaFeed &feed = h.make();
        feed.connect();
        QTRY_COMPARE(h.browser.opened.size(), 1);
        feed.connect();
        QTest::qWait(20);
        QCOMPARE(h.browser.opened.size(), 1);
        feed.cancelConnect();
        QVERIFY(!feed.connecting());
        QTest::qWait(50);
        QVERIFY(!feed.lastError());
        QVERIFY(!feed.connected());
        feed.connect();
        QTRY_COMPARE(h.browser.opened.size(), 2);
        QVERIFY(QUrlQuery(h.browser.opened.at(0)).queryItemValue("state") != QUrlQuery(h.browser.opened.at(1)).queryItemValue("state"));
        feed.cancelConnect();
        // Without a client nothing starts.
        feed.setClientID(QStringLiteral("  \t"));
        QVERIFY(!feed.hasClient());
        feed.connect();
        QVERIFY(!feed.connecting());
    }

    void disconnect_data()
    {
        QTest::addColumn<int>("status"); // 0: nothing listens
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("told");
        QTest::newRow("confirmed") << 200 << "strava: disconnected (revoke 200)" << true;
        QTest::newRow("refused") << 400 << "strava: disconnected (revoke 400)" << false;
        QTest::newRow("unreachable") << 0 << "strava: disconnected (revoke unreachable)" << false;
    }
    void disconnect()
    {
        QFETCH(int, status);
        QFETCH(QString, line);
        QFETCH(bool, told);
        WireLogCapture log;
        StravaHarness h;
        h.storeClient();
        h.storeTokens(7200);
        h.strava.route(StravaPaths::revoke, LoopbackHttpStub::json("{}", status));
        const QUrl web = status ? h.strava.url(QString()) : QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort()));
        StravaFeed &feed = h.make(web);
        QVERIFY(feed.connected());
        feed.disconnect();
        // The card stops at once, whatever Strava says.
        QVERIFY(!feed.connected());
        QVERIFY(!h.backendTokens());
        QCOMPARE(feed.snapshot(true, true).value("connected"), QJsonValue(false));
        QTRY_VERIFY(log.lines("--").contains(line));
        if (told) {
            QVERIFY(!feed.lastError());
        } else {
            QCOMPARE(feed.lastError().value_or(QString()),
                     QStringLiteral("Forgotten here, but Strava could not be told. Remove Quillmor's app at ") + feed.webDomain()
                         + QStringLiteral("/settings/apps."));
        }
        if (status) {
            const QList<LoopbackHttpStub::Request> revokes = h.requests(StravaPaths::revoke);
            QCOMPARE(revokes.size(), 1);
            QCOMPARE(revokes.first().body, QByteArray("token=ref-1&token_type_hint=refresh_token"));
            QCOMPARE(revokes.first().header("Authorization"), QByteArray("Basic ") + QByteArray("cid:csecret").toBase64());
        }
        // Without tokens nothing is sent.
        const int sent = h.strava.totalRequests();
        feed.disconnect();
        QTest::qWait(20);
        QCOMPARE(h.strava.totalRequests(), sent);
    }

    // No token, code or secret reaches the wire log or any message, through a sign-in, a
    // read, a refused refresh and a disconnect.
    void noLeak()
    {
        WireLogCapture log;
        MessageCapture messages;
        {
            StravaHarness h;
            h.storeClient(QStringLiteral("cid"), QStringLiteral("csecret-xyz"));
            h.browser.code = QStringLiteral("code-xyz");
            h.strava.route(StravaPaths::token, LoopbackHttpStub::json(stravaTokenAnswer("acc-xyz", "ref-xyz", 0, R"({"id":42,"firstname":"Ada"})")));
            h.strava.route(StravaPaths::activities, stravaAnswer("[]"));
            h.strava.route(StravaPaths::stats, stravaAnswer(stravaStats()));
            h.strava.route(StravaPaths::revoke, LoopbackHttpStub::json("{}", 401));
            StravaFeed &feed = h.make();
            feed.connect();
            QTRY_VERIFY(feed.connected());
            h.strava.route(StravaPaths::token, LoopbackHttpStub::json(R"({"message":"Bad Request"})", 400));
            TestTask::finish(feed.refresh());
            QVERIFY(!feed.connected());
            QCOMPARE(feed.lastError().value_or(QString()), QStringLiteral("Strava no longer accepts Quillmor's access. Connect again."));
            h.strava.route(StravaPaths::token, LoopbackHttpStub::json(stravaTokenAnswer("acc-xyz", "ref-xyz", 0, R"({"id":42})")));
            feed.connect();
            QTRY_VERIFY(feed.connected());
            feed.disconnect();
            QTRY_VERIFY(feed.lastError().has_value());
        }
        const QStringList everything = log.lines() + MessageCapture::lines();
        QVERIFY(log.lines("--").contains(QStringLiteral("strava: refresh refused (400); disconnected")));
        for (const QString &line : everything) {
            for (const char *secret : {"xyz", "browser-code"})
                QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
        }
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(StravaSignInTest)
#include "StravaSignInTest.moc"
