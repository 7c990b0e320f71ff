#include "ConnectionHarness.h"
#include "feeds/connection/RouterPin.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QTest>

namespace {
const QString kRouterLogin = QStringLiteral("/login.cgi");
const QString kRouterData = QStringLiteral("/appGet.cgi");
const QByteArray kRouterAnswer = R"({"productid":"RT-AX92U","firmver":"3.0.0.4","buildno":"388","extendno":"",
    "wan0_state_t":"2","get_clientlist":{"a":{"isOnline":"1","isWL":"1"}},"get_cfg_clientlist":{ {"mac":"aa","alias":"Hall"}, }})";

LoopbackHttpStub::Answer setCookieAnswer(QList<QByteArray> setCookies, const QByteArray &body = "<html></html>")
{
    LoopbackHttpStub::Answer answer{200, "text/html", body, false, {}};
    for (const QByteArray &cookie : setCookies)
        answer.headers.append({"Set-Cookie", cookie});
    return answer;
}

// A Connection harness with a router login, reading the router on `stub`.
struct RouterHarness : ConnectionHarness {
    explicit RouterHarness(const LoopbackHttpStub &stub, bool https = false)
    {
        secrets = {{ConnectionFeed::userName, QStringLiteral(" admin\n")}, {ConnectionFeed::passwordName, QStringLiteral("p@ss word")}};
        settings->setRouterAddress(QStringLiteral("127.0.0.1:%1").arg(stub.port()));
        quiet();
        settings->setRouterHTTPS(https);
    }
};
} // namespace

// The router reading against the plain and the TLS stub.
class ConnectionRouterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A fifth: the router's 10-s time-out is 2 s, room for its handshakes on a busy machine.
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.2); }
    void cleanup() { m_scale.reset(); }

    void tokenFromJson()
    {
        LoopbackHttpStub router;
        router.route(kRouterLogin, LoopbackHttpStub::json(R"({"asus_token":"tok123"})"));
        router.route(kRouterData, LoopbackHttpStub::json(kRouterAnswer));
        RouterHarness h(router);
        h.firstStep();
        QCOMPARE(h.feed->routerError(), std::nullopt);
        QCOMPARE(h.feed->routerName(), OptionalText("RT-AX92U"));
        QCOMPARE(h.feed->router()->nodes.size(), 1);

        const LoopbackHttpStub::Request &login = router.received().at(0);
        QCOMPARE(login.method, QByteArray("POST"));
        QCOMPARE(login.body, "login_authorization=" + QByteArray("admin:p@ss word").toBase64().replace("=", "%3D").replace("+", "%2B").replace("/", "%2F"));
        QCOMPARE(login.header("Referer"), QStringLiteral("http://127.0.0.1:%1/Main_Login.asp").arg(router.port()).toUtf8());
        QCOMPARE(login.header("User-Agent"), QByteArray("Quillmor"));
        const LoopbackHttpStub::Request &data = router.received().at(1);
        QCOMPARE(data.header("Cookie"), QByteArray("asus_token=tok123"));
        // Every character but letters and digits escaped.
        QCOMPARE(data.body, QByteArray("hook=nvram%5Fget%28productid%29%3Bnvram%5Fget%28firmver%29%3Bnvram%5Fget%28buildno%29%3B"
                                       "nvram%5Fget%28extendno%29%3Bnvram%5Fget%28wan0%5Fstate%5Ft%29%3Bcpu%5Fusage%28appobj%29%3B"
                                       "memory%5Fusage%28appobj%29%3Bget%5Fclientlist%28%29%3Bget%5Fcfg%5Fclientlist%28%29"));

        const QJsonObject card = h.feed->snapshot();
        QCOMPARE(card.value("routerLogin").toBool(), true);
        QCOMPARE(card.value("router").toObject().value("wanUp").toBool(), true);
        QVERIFY(!card.contains("routerError"));
        // The sites never see the router's cookie.
        for (const LoopbackHttpStub::Request &request : h.sites.received())
            QVERIFY(request.header("Cookie").isEmpty());
    }

    // Qt joins repeated Set-Cookie headers; the secure cookie wins and is sent back by name.
    void twoSetCookies()
    {
        LoopbackHttpStub router;
        router.route(kRouterLogin, setCookieAnswer({"asus_token=plain; HttpOnly", "asus_s_token=secure; Secure"}));
        router.route(kRouterData, LoopbackHttpStub::json(kRouterAnswer));
        RouterHarness h(router);
        h.firstStep();
        QCOMPARE(router.received().at(1).header("Cookie"), QByteArray("asus_s_token=secure"));
    }

    void refusals_data()
    {
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("deleted") << setCookieAnswer({"asus_token=deleted; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}, "oops")
                                 << "The router did not let Quillmor log in (200: oops; cookies: asus_token 01 Jan 1970 00:00:00 GMT).";
        QTest::newRow("3 as text") << LoopbackHttpStub::json(R"({"error_status":"3"})")
                                   << "The router didn't accept the user name and password.";
        QTest::newRow("3 as number") << LoopbackHttpStub::json(R"({"error_status":3})")
                                     << "The router didn't accept the user name and password.";
        QTest::newRow("8 locked") << LoopbackHttpStub::json(R"({"error_status":8})")
                                  << "The router has locked logins for a while after failed attempts. Try again later.";
        QTest::newRow("9 someone else") << LoopbackHttpStub::json(R"({"error_status":9})")
                                        << "Someone else is logged in to the router's web page. Log out there and press Try Again.";
        QTest::newRow("login page") << LoopbackHttpStub::Answer{200, "text/html", "<script>location='Main_Login.asp'</script>", false, {}}
                                    << "The router sent Quillmor back to its login page: check the user name and password (as on the router's "
                                       "web page), log out of that page if it is open, and press Try Again.";
        QTest::newRow("2, long value") << LoopbackHttpStub::json(R"({"error_status":2,"why":"a very long reason"})", 401)
                                       << "The router did not let Quillmor log in (401: error_status=2, why=…).";
        QTest::newRow("token masked") << LoopbackHttpStub::Answer{500, "text/plain", "key AAAABBBBCCCCDDDD1234\n\n end", false, {}}
                                      << "The router did not let Quillmor log in (500: key … end).";
        QTest::newRow("empty") << LoopbackHttpStub::Answer{200, "text/plain", {}, false, {}}
                               << "The router did not let Quillmor log in (200: empty answer).";
    }
    void refusals()
    {
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(QString, sentence);
        LoopbackHttpStub router;
        router.route(kRouterLogin, answer);
        RouterHarness h(router);
        h.firstStep();
        QCOMPARE(h.feed->routerError(), OptionalText(sentence));
        QVERIFY(h.feed->routerRejected());
        QCOMPARE(router.requests(kRouterData), 0);
        // A refused login is not tried again by itself; Try Again does.
        const OptionalTime first = h.feed->updatedAt();
        QTRY_VERIFY(h.feed->updatedAt() != first);
        QCOMPARE(router.requests(kRouterLogin), 1);
        h.feed->retryRouter();
        QTRY_COMPARE(router.requests(kRouterLogin), 2);
    }

    // A stale session (the login page instead of data) logs in again once, in the same read.
    void oneRelogin()
    {
        LoopbackHttpStub router;
        router.route(kRouterLogin, LoopbackHttpStub::json(R"({"asus_token":"t"})"));
        router.queue(kRouterData, LoopbackHttpStub::Answer{200, "text/html", "<a href=Main_Login.asp>", false, {}});
        router.route(kRouterData, LoopbackHttpStub::json(kRouterAnswer));
        RouterHarness h(router);
        h.firstStep();
        QCOMPARE(router.requests(kRouterLogin), 2);
        QCOMPARE(router.requests(kRouterData), 2);
        QCOMPARE(h.feed->routerName(), OptionalText("RT-AX92U"));
    }

    void answersNotUnderstood_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("no key read") << QByteArray(R"({"x":1})") << "The router's answer had nothing Quillmor understands (7 characters).";
        QTest::newRow("html") << QByteArray("<html>hi</html>") << "The router's answer had nothing Quillmor understands (at 0 of 15: …<html>hi</html>…).";
        // Forty characters either side of the byte where reading stopped, none of them cut
        // in half (a euro sign is three bytes).
        const QString euros(45, QChar(0x20AC));
        QTest::newRow("cut between characters")
            << (QStringLiteral("[\"") + euros + QStringLiteral("\", x,\"") + euros + QStringLiteral("\"]")).toUtf8()
            << QStringLiteral("The router's answer had nothing Quillmor understands (at 139 of 280: …") + euros.last(38)
                   + QStringLiteral("\", x,\"") + euros.first(36) + QStringLiteral("…).");
    }
    void answersNotUnderstood()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, sentence);
        LoopbackHttpStub router;
        router.route(kRouterLogin, LoopbackHttpStub::json(R"({"asus_token":"t"})"));
        router.route(kRouterData, LoopbackHttpStub::Answer{200, "text/html", body, false, {}});
        RouterHarness h(router);
        h.firstStep();
        QVERIFY2(h.feed->routerError() == OptionalText(sentence), qPrintable(h.feed->routerError().value_or("none")));
        QVERIFY(!h.feed->routerRejected());
    }

    // An empty address falls back to the gateway only when it is a private address.
    void gatewayFallback()
    {
        LoopbackHttpStub router;
        RouterHarness h(router);
        h.settings->setRouterAddress(QString());
        h.tools.route(FakeNetTools::defaultRoute(QStringLiteral("eth0"), QStringLiteral("8.8.8.8")));
        h.firstStep();
        QCOMPARE(h.feed->routerError(), OptionalText("Enter the router's address as 192.168.50.1 or 192.168.50.1:8443."));
        QCOMPARE(router.totalRequests(), 0);
    }

    void noLoginNoRead()
    {
        LoopbackHttpStub router;
        RouterHarness h(router);
        h.secrets.clear();
        h.firstStep();
        QCOMPARE(h.feed->routerUser(), QStringLiteral("admin"));
        QVERIFY(!h.feed->hasRouterLogin());
        QCOMPARE(router.totalRequests(), 0);
        QCOMPARE(h.feed->routerError(), std::nullopt);
    }

    // A cleared user name stays cleared: no login, no read, nothing stored; "admin" stands
    // in only when a feed finds no name stored. A typed name is kept as typed, stored trimmed.
    void clearedUserName()
    {
        LoopbackHttpStub router;
        router.route(kRouterLogin, LoopbackHttpStub::json(R"({"asus_token":"t"})"));
        router.route(kRouterData, LoopbackHttpStub::json(kRouterAnswer));
        RouterHarness h(router);
        h.firstStep();
        QCOMPARE(router.requests(kRouterLogin), 1);

        h.feed->setRouterUser(QString());
        QCOMPARE(h.feed->routerUser(), QString());
        QVERIFY(!h.feed->hasRouterLogin());
        QCOMPARE(h.secrets.value(ConnectionFeed::userName), QString());
        const OptionalTime before = h.feed->updatedAt();
        QTRY_VERIFY(h.feed->updatedAt() != before); // the forced step ran
        QCOMPARE(router.totalRequests(), 2);
        QCOMPARE(h.feed->routerError(), std::nullopt);

        h.feed->setRouterUser(QStringLiteral(" root\n"));
        QCOMPARE(h.feed->routerUser(), QStringLiteral(" root\n"));
        QCOMPARE(h.secrets.value(ConnectionFeed::userName), QStringLiteral("root"));
        QVERIFY(h.feed->hasRouterLogin());

        h.secrets.remove(ConnectionFeed::userName);
        QCOMPARE(h.make().routerUser(), QStringLiteral("admin"));
    }

    // The first contact pins the router's certificate; another certificate later fails the
    // read without counting as a refused login.
    void pinnedCertificate()
    {
        LoopbackHttpStub router(TestCertificates::barA());
        router.route(kRouterLogin, LoopbackHttpStub::json(R"({"asus_token":"t"})"));
        router.route(kRouterData, LoopbackHttpStub::json(kRouterAnswer));
        RouterHarness h(router, true);
        h.firstStep();
        QCOMPARE(h.feed->routerError(), std::nullopt);
        const QString name = QStringLiteral("asus-cert-127.0.0.1:%1").arg(router.port());
        QCOMPARE(h.pins.value(name), RouterPin::pinOf(TestCertificates::barA().certificate));
        QCOMPARE(h.pins.value(name), TestCertificates::barA().fingerprint.toLower());

        LoopbackHttpStub swapped(TestCertificates::barB());
        swapped.route(kRouterLogin, LoopbackHttpStub::json(R"({"asus_token":"t"})"));
        RouterHarness s(swapped, true);
        s.pins.insert(QStringLiteral("asus-cert-127.0.0.1:%1").arg(swapped.port()), RouterPin::pinOf(TestCertificates::barA().certificate));
        s.firstStep();
        QVERIFY2(s.feed->routerError() && s.feed->routerError()->startsWith(QLatin1String("Router: ")), qPrintable(s.feed->routerError().value_or("none")));
        QVERIFY(!s.feed->routerRejected());
        QCOMPARE(swapped.totalRequests(), 0);
    }

    void pinName()
    {
        QCOMPARE(RouterPin(QStringLiteral("192.168.50.1"), 8443, {}, {}).secretName(), QStringLiteral("asus-cert-192.168.50.1"));
        QCOMPARE(RouterPin(QStringLiteral("192.168.50.1"), 443, {}, {}).secretName(), QStringLiteral("asus-cert-192.168.50.1:443"));
        QVERIFY(!RouterPin::applies(QStringLiteral("router.example.com")));
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(ConnectionRouterTest)
#include "ConnectionRouterTest.moc"
