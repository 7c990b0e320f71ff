#include "feeds/FeedHttp.h"
#include "protocol/HttpTransportError.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

Q_DECLARE_METATYPE(FeedHttp::Redirects)

namespace {
LoopbackHttpStub::Answer httpText(QByteArray body, int status = 200)
{
    return {status, "text/plain", std::move(body), false, {}};
}

LoopbackHttpStub::Answer httpRedirectTo(const QUrl &to, int status = 302)
{
    LoopbackHttpStub::Answer a = httpText("moved", status);
    a.headers.append({"Location", to.toEncoded()});
    return a;
}

TestTask::Outcome<FeedHttp::Reply> httpFetch(FeedHttp &http, FeedHttp::Request request)
{
    return TestTask::finish(http.send(std::move(request)));
}
} // namespace

// The feeds' HTTP client against the loopback stub: caps, time limits, redirects, TLS.
class FeedHttpTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answerWithHeaders()
    {
        LoopbackHttpStub stub;
        LoopbackHttpStub::Answer a = httpText("hello", 404);
        a.headers = {{"ETag", "\"abc\""}, {"X-RateLimit-Remaining", "0"}};
        stub.route("/a", a);
        FeedHttp http;
        const auto outcome = httpFetch(http, {.url = stub.url("/a"), .headers = {{"Accept", "application/json"}}});
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->status, 404);
        QCOMPARE(outcome.value->body, QByteArray("hello"));
        QVERIFY(!outcome.value->cut);
        QCOMPARE(outcome.value->header("etag"), std::optional<QByteArray>("\"abc\""));
        QCOMPARE(outcome.value->header("x-ratelimit-remaining"), std::optional<QByteArray>("0"));
        QCOMPARE(outcome.value->header("Retry-After"), std::nullopt);
        QCOMPARE(stub.received().last().header("Accept"), QByteArray("application/json"));
    }

    // Past the cap the transfer stops; what came before it is kept and marked cut.
    void capAndCutMark_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qsizetype>("cap");
        QTest::addColumn<bool>("cut");
        QTest::newRow("under") << qsizetype(100) << qsizetype(1000) << false;
        QTest::newRow("at the cap") << qsizetype(1000) << qsizetype(1000) << false;
        QTest::newRow("over") << qsizetype(1001) << qsizetype(1000) << true;
        QTest::newRow("10 MiB, the default cap") << qsizetype(10 * 1024 * 1024) << FeedHttp::defaultCap << true;
    }
    void capAndCutMark()
    {
        QFETCH(qsizetype, size);
        QFETCH(qsizetype, cap);
        QFETCH(bool, cut);
        LoopbackHttpStub stub;
        stub.route("/big", httpText(QByteArray(size, 'x')));
        FeedHttp http;
        const auto outcome = httpFetch(http, {.url = stub.url("/big"), .cap = cap});
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->cut, cut);
        QCOMPARE(outcome.value->body.size(), std::min(size, cap));
        QCOMPARE(outcome.value->status, 200);
    }

    void endlessBodyIsCut()
    {
        LoopbackHttpStub stub;
        LoopbackHttpStub::Answer a = httpText("start");
        a.endless = true;
        stub.route("/endless", a);
        FeedHttp http;
        const auto outcome = httpFetch(http, {.url = stub.url("/endless"), .cap = 256 * 1024});
        QVERIFY(outcome.value);
        QVERIFY(outcome.value->cut);
        QVERIFY(outcome.value->body.startsWith("start"));
    }

    // A held answer ends at the deadline; a short trickle is fine within the time-out between
    // bytes but not past a deadline the request names. A long trickle ends by its pace.
    void deadlineAndTimeout()
    {
        LoopbackHttpStub stub;
        LoopbackHttpStub::Answer held = httpText("late");
        held.hold = true;
        stub.route("/held", held);
        LoopbackHttpStub::Answer trickled = httpText(QByteArray(40, 'y'));
        trickled.trickle = 4;
        trickled.trickleMs = 20;
        stub.route("/trickle", trickled);
        LoopbackHttpStub::Answer dripping = httpText(QByteArray(1000, 'd'));
        dripping.trickle = 1;
        dripping.trickleMs = 10;
        stub.route("/drip", dripping);
        FeedHttp http;

        auto outcome = httpFetch(http, {.url = stub.url("/held"), .timeout = 20, .deadline = 0.15});
        QVERIFY(outcome.threw<HttpTransportError>());
        outcome = httpFetch(http, {.url = stub.url("/held"), .timeout = 0.15});
        QVERIFY(outcome.threw<HttpTransportError>());
        outcome = httpFetch(http, {.url = stub.url("/trickle"), .timeout = 1});
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->body, QByteArray(40, 'y'));
        outcome = httpFetch(http, {.url = stub.url("/trickle"), .timeout = 1, .deadline = 0.06});
        QVERIFY(outcome.threw<HttpTransportError>());

        // A steady answer is read whole however far past its time-out it goes: 8 KiB every
        // 10 ms for 0.5 s against a time-out of 30 s at a hundredth (0.3 s).
        const ScopedTimeScale scale(0.01);
        LoopbackHttpStub::Answer steady = httpText(QByteArray(400 * 1024, 's'));
        steady.trickle = 8 * 1024;
        steady.trickleMs = 10;
        stub.route("/steady", steady);
        const auto slowButWhole = TestTask::finish(http.send({.url = stub.url("/steady"), .timeout = 30}));
        QVERIFY(slowButWhole.value);
        QCOMPARE(slowButWhole.value->body.size(), 400 * 1024);

        // A byte every 10 ms never trips the time-out between bytes; the ten seconds of it
        // end within a stretch or two of the time-out all the same, with its sentence.
        QElapsedTimer clock;
        clock.start();
        const auto dripped = TestTask::finish(http.send({.url = stub.url("/drip"), .timeout = 30}));
        QVERIFY(dripped.threw<HttpTransportError>());
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        try {
            std::rethrow_exception(dripped.otherError);
        } catch (const HttpTransportError &error) {
            QCOMPARE(error.code(), QNetworkReply::TimeoutError);
            QCOMPARE(error.text(), QStringLiteral("The request timed out after 30 seconds."));
        }
    }

    // An answer that the connection or Qt's decoding ended early is an error, never a
    // complete answer with a short body; one that says what went wrong in a whole body is
    // an answer.
    void cutShortIsAnError_data()
    {
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<qsizetype>("cap");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QByteArray>("inflated"); // the body of a 200 that comes whole
        LoopbackHttpStub::Answer reset = httpText(QByteArray(64 * 1024, 'z'));
        reset.cutAt = 1000;
        LoopbackHttpStub::Answer closed = reset;
        closed.closeAtCut = true;
        QTest::newRow("reset mid-body") << reset << FeedHttp::defaultCap << true << QByteArray();
        QTest::newRow("closed before its length") << closed << FeedHttp::defaultCap << true << QByteArray();
        // Qt stops inflating past its own bound, long before a cap this large.
        QTest::newRow("gzip past Qt's bound") << LoopbackHttpStub::gzipOfZeros(32 * 1024 * 1024) << qsizetype(64 * 1024 * 1024) << true
                                              << QByteArray();
        const QByteArray zeros(1024 * 1024, '\0');
        QTest::newRow("gzip within it") << LoopbackHttpStub::gzipOfZeros(zeros.size()) << FeedHttp::defaultCap << false << zeros;
        // Barely compressible: more on the wire than a reply may hold unread, read whole.
        QByteArray noise(2 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(1).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        QTest::newRow("gzip past the read buffer") << LoopbackHttpStub::gzipped(noise) << FeedHttp::defaultCap << false << noise;
        QTest::newRow("404 with a body") << httpText("no such page", 404) << FeedHttp::defaultCap << false << QByteArray();
        QTest::newRow("500 with a body") << httpText("broken", 500) << FeedHttp::defaultCap << false << QByteArray();
        QTest::newRow("401 with a body") << httpText("who are you", 401) << FeedHttp::defaultCap << false << QByteArray();
    }
    void cutShortIsAnError()
    {
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(qsizetype, cap);
        QFETCH(bool, fails);
        QFETCH(QByteArray, inflated);
        LoopbackHttpStub stub;
        stub.route("/a", answer);
        FeedHttp http;
        const auto outcome = httpFetch(http, {.url = stub.url("/a"), .cap = cap});
        QCOMPARE(outcome.threw<HttpTransportError>(), fails);
        if (!fails) {
            QVERIFY(outcome.value);
            QCOMPARE(outcome.value->status, answer.status);
            QVERIFY(!outcome.value->cut);
            if (answer.status == 200)
                QCOMPARE(outcome.value->body, inflated);
        }
    }

    void refusedAndReset()
    {
        FeedHttp http;
        QUrl refused(QStringLiteral("http://127.0.0.1/"));
        refused.setPort(LoopbackHttpStub::closedPort());
        QVERIFY(httpFetch(http, {.url = refused}).threw<HttpTransportError>());

        LoopbackHttpStub stub;
        LoopbackHttpStub::Answer reset = httpText(QByteArray(64 * 1024, 'z'));
        reset.cutAt = 1000;
        stub.route("/reset", reset);
        QVERIFY(httpFetch(http, {.url = stub.url("/reset")}).threw<HttpTransportError>());
    }

    // Queued answers come first, one a request, then the route's own answer.
    void queuedAnswers()
    {
        LoopbackHttpStub stub;
        stub.route("/q", httpText("ok"));
        stub.queue("/q", httpText("slow down", 429));
        stub.queue("/q", httpText("moved on", 500));
        FeedHttp http;
        QList<int> statuses;
        for (int i = 0; i < 3; ++i)
            statuses.append(httpFetch(http, {.url = stub.url("/q")}).value->status);
        QCOMPARE(statuses, (QList<int>{429, 500, 200}));
    }

    void redirects_data()
    {
        QTest::addColumn<FeedHttp::Redirects>("policy");
        QTest::addColumn<bool>("otherPort");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("status");
        QTest::newRow("none") << FeedHttp::Redirects::none << false << false << 302;
        QTest::newRow("same origin, same port") << FeedHttp::Redirects::sameOrigin << false << false << 200;
        QTest::newRow("same origin, other port") << FeedHttp::Redirects::sameOrigin << true << false << 302;
        QTest::newRow("web, other port") << FeedHttp::Redirects::web << true << false << 200;
        // A credential never reaches a second origin, whatever the request asked for.
        QTest::newRow("web with a token, other port") << FeedHttp::Redirects::web << true << true << 302;
        QTest::newRow("web with a token, same port") << FeedHttp::Redirects::web << false << true << 200;
        QTest::newRow("any web, other port") << FeedHttp::Redirects::anyWeb << true << false << 200;
        QTest::newRow("any web with a token, other port") << FeedHttp::Redirects::anyWeb << true << true << 302;
    }
    void redirects()
    {
        QFETCH(FeedHttp::Redirects, policy);
        QFETCH(bool, otherPort);
        QFETCH(bool, withToken);
        QFETCH(int, status);
        LoopbackHttpStub first;
        LoopbackHttpStub second;
        first.route("/end", httpText("here"));
        second.route("/end", httpText("there"));
        first.route("/start", httpRedirectTo((otherPort ? second : first).url("/end")));
        FeedHttp::Request request{.url = first.url("/start"), .redirects = policy};
        if (withToken)
            request.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer secret"));
        FeedHttp http;
        const auto outcome = httpFetch(http, request);
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->status, status);
        if (!otherPort || status != 200)
            QCOMPARE(second.totalRequests(), 0);
        if (withToken && second.totalRequests() > 0)
            QCOMPARE(second.received().last().header("Authorization"), QByteArray());
    }

    void redirectLimitAndSchemes()
    {
        LoopbackHttpStub stub;
        stub.route("/loop", httpRedirectTo(stub.url("/loop"), 307));
        stub.route("/ftp", httpRedirectTo(QUrl(QStringLiteral("ftp://127.0.0.1/x"))));
        FeedHttp http;
        auto outcome = httpFetch(http, {.url = stub.url("/loop"), .redirects = FeedHttp::Redirects::web, .maxRedirects = 3});
        QCOMPARE(outcome.value->status, 307);
        QCOMPARE(stub.requests("/loop"), 4);
        outcome = httpFetch(http, {.url = stub.url("/ftp"), .redirects = FeedHttp::Redirects::web});
        QCOMPARE(outcome.value->status, 302);
        // A browser's rule still opens nothing but the web.
        outcome = httpFetch(http, {.url = stub.url("/ftp"), .redirects = FeedHttp::Redirects::anyWeb});
        QCOMPARE(outcome.value->status, 302);
    }

    // HTTPS to a stub whose certificate only the test's own roots vouch for.
    void testCertificateAuthority()
    {
        const TestIdentity &identity = TestCertificates::loopbackServer();
        LoopbackHttpStub stub(identity);
        stub.route("/tls", httpText("secure"));
        FeedHttp http;
        QVERIFY(httpFetch(http, {.url = stub.url("/tls")}).threw<HttpTransportError>());

        // A manager of its own: Qt keeps a host's connection with the set-up it was made with.
        FeedHttp trusting;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({identity.certificate});
        auto outcome = httpFetch(trusting, {.url = stub.url("/tls"), .tls = tls});
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->body, QByteArray("secure"));
        QCOMPARE(outcome.value->peerChain.value(0), identity.certificate);

        FeedHttp::Request refusing{.url = stub.url("/tls"), .tls = tls};
        refusing.acceptChain = [](const QList<QSslCertificate> &) { return false; };
        FeedHttp refusingClient;
        outcome = httpFetch(refusingClient, refusing);
        QVERIFY(outcome.threw<HttpTransportError>());
    }

    void cancelled()
    {
        LoopbackHttpStub stub;
        LoopbackHttpStub::Answer held = httpText("late");
        held.hold = true;
        stub.route("/held", held);
        FeedHttp http;
        CancelToken cancel;
        auto running = TestTask::start(http.send({.url = stub.url("/held")}, cancel));
        QTRY_COMPARE(stub.requests("/held"), 1);
        cancel.cancel();
        QTRY_VERIFY(running->done);
        QVERIFY(running->threw<CancelledError>());
    }

    // The client (and the manager that owns the reply) goes while an answer is held, with
    // or without its feed cancelling first: the exchange ends cancelled and touches no reply.
    void clientGoesFirst_data()
    {
        QTest::addColumn<bool>("cancelFirst");
        QTest::newRow("not cancelled") << false;
        QTest::newRow("cancelled, then gone") << true;
    }

    void clientGoesFirst()
    {
        QFETCH(bool, cancelFirst);
        LoopbackHttpStub stub;
        LoopbackHttpStub::Answer held = httpText("late");
        held.hold = true;
        stub.route("/held", held);
        auto http = std::make_unique<FeedHttp>();
        CancelToken cancel;
        auto running = TestTask::start(http->send({.url = stub.url("/held")}, cancel));
        QTRY_COMPARE(stub.requests("/held"), 1);
        if (cancelFirst)
            cancel.cancel();
        http.reset();
        QTRY_VERIFY(running->done);
        QVERIFY(running->threw<CancelledError>());
    }
};

QUILLMOR_TEST(FeedHttpTest)
#include "FeedHttpTest.moc"
