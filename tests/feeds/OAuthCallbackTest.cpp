#include "feeds/OAuthCallback.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTest>

using Result = OAuthCallback::Result;
using Spec = OAuthCallback::Spec;

Q_DECLARE_METATYPE(std::optional<OAuthCallback::Result>)

namespace {
const QString kOAuthState = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef");
const QByteArray kOAuthPrefix = QByteArrayLiteral(
    "<!doctype html><meta charset=utf-8><title>Quillmor</title>"
    "<body style=\"font:16px -apple-system,sans-serif;margin:3em;color:#222\"><p>");

const Spec &oauthSpecNamed(const QString &name)
{
    if (name == u"google")
        return Spec::google();
    if (name == u"netatmo")
        return Spec::netatmo();
    return Spec::strava();
}

QString oauthGet(const QString &target, const QString &host = QStringLiteral("localhost:8080"))
{
    QString head = QStringLiteral("GET ") + target + QStringLiteral(" HTTP/1.1\r\n");
    if (!host.isNull())
        head += QStringLiteral("Host: ") + host + QStringLiteral("\r\n");
    return head + QStringLiteral("User-Agent: test");
}

// A browser on loopback: sends its bytes and keeps what comes back until the listener hangs up.
struct OAuthBrowser {
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;

    explicit OAuthBrowser(quint16 port, const QHostAddress &address = QHostAddress::LocalHost)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] { closed = true; });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [this] { closed = true; });
        socket.connectToHost(address, port);
    }
    bool connected() { return socket.waitForConnected(2000); }
    void send(const QByteArray &bytes) { socket.write(bytes); socket.flush(); }
    QByteArray statusLine() const { return received.left(received.indexOf("\r\n")); }
};

QByteArray oauthRedirect(quint16 port, const QString &query, const QString &path = QStringLiteral("/strava/callback"))
{
    return QStringLiteral("GET %1?%2 HTTP/1.1\r\nHost: localhost:%3\r\n\r\n").arg(path, query).arg(port).toUtf8();
}
} // namespace

// The sign-ins' loopback listener: how a redirect is judged, and the listener's sockets.
class OAuthCallbackTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void handle_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<Result>>("result");
        const QString s = QStringLiteral("state=") + kOAuthState;
        const QString strava = QStringLiteral("/strava/callback?");
        const QString google = QStringLiteral("/google/callback?");
        const QString netatmo = QStringLiteral("/netatmo/callback?");
        const QString notFound = QStringLiteral("Not found.");
        const QString wrongHost = QStringLiteral("Wrong host.");
        const QString foreign = QStringLiteral("This link does not belong to the connection Quillmor started. Press Connect in Quillmor again.");
        const QString connected = QStringLiteral("Quillmor is connected to Strava. You can close this tab.");
        const std::optional<Result> none;
        const auto ok = [](const QString &code, const QString &scope) { return std::optional<Result>(Result::success(code, scope)); };
        const auto no = [](const QString &message) { return std::optional<Result>(Result::failure(message)); };

        QTest::newRow("icon") << "strava" << oauthGet("/favicon.ico") << QByteArray("404 Not Found") << notFound << none;
        QTest::newRow("POST") << "strava" << QString(oauthGet(strava + s + "&code=c").replace("GET", "POST")) << QByteArray("404 Not Found") << notFound << none;
        QTest::newRow("no target") << "strava" << QStringLiteral("GET\r\nHost: localhost") << QByteArray("404 Not Found") << notFound << none;
        QTest::newRow("lower-case get") << "strava" << QString(oauthGet(strava + s).replace("GET", "get")) << QByteArray("404 Not Found") << notFound << none;
        QTest::newRow("another provider's path") << "strava" << oauthGet(google + s + "&code=c") << QByteArray("404 Not Found") << notFound << none;
        QTest::newRow("path with a slash more") << "strava" << oauthGet("/strava/callback/?" + s + "&code=c") << QByteArray("404 Not Found") << notFound << none;
        QTest::newRow("broken escape") << "strava" << oauthGet(strava + s + "&code=%zz") << QByteArray("404 Not Found") << notFound << none;
        QTest::newRow("empty lines first") << "strava" << "\r\n\r\n" + oauthGet(strava + s + "&code=c&scope=activity:read")
                                           << QByteArray("200 OK") << connected << ok("c", "activity:read");
        QTest::newRow("evil.test") << "strava" << oauthGet(strava + s + "&code=c", "evil.test") << QByteArray("421 Misdirected Request") << wrongHost << none;
        QTest::newRow("no Host") << "strava" << oauthGet(strava + s + "&code=c", QString()) << QByteArray("421 Misdirected Request") << wrongHost << none;
        QTest::newRow("localhost.evil.test") << "strava" << oauthGet(strava + s + "&code=c", "localhost.evil.test:80") << QByteArray("421 Misdirected Request") << wrongHost << none;
        QTest::newRow("[::1]:9") << "strava" << oauthGet(strava + s + "&code=c&scope=activity:read", "[::1]:9") << QByteArray("200 OK") << connected << ok("c", "activity:read");
        QTest::newRow("LOCALHOST:8080") << "strava" << oauthGet(strava + s + "&code=c&scope=activity:read", "LOCALHOST:8080") << QByteArray("200 OK") << connected << ok("c", "activity:read");
        QTest::newRow("127.0.0.1:9") << "strava" << oauthGet(strava + s + "&code=c&scope=activity:read", "127.0.0.1:9") << QByteArray("200 OK") << connected << ok("c", "activity:read");
        QTest::newRow("[::2]") << "strava" << oauthGet(strava + s + "&code=c", "[::2]:9") << QByteArray("421 Misdirected Request") << wrongHost << none;
        QTest::newRow("no state") << "strava" << oauthGet(strava + "code=c") << QByteArray("400 Bad Request") << foreign << none;
        QTest::newRow("state one short") << "strava" << oauthGet(strava + "state=" + kOAuthState.chopped(1) + "&code=c") << QByteArray("400 Bad Request") << foreign << none;
        QTest::newRow("state one long") << "strava" << oauthGet(strava + s + "0&code=c") << QByteArray("400 Bad Request") << foreign << none;
        QTest::newRow("second state ignored") << "strava" << oauthGet(strava + "state=x&" + s + "&code=c") << QByteArray("400 Bad Request") << foreign << none;
        QTest::newRow("denied") << "strava" << oauthGet(strava + s + "&error=access_denied") << QByteArray("200 OK")
                                << Spec::strava().denied + " You can close this tab." << no(Spec::strava().denied);
        QTest::newRow("server_error") << "strava" << oauthGet(strava + s + "&error=server_error") << QByteArray("200 OK")
                                      << "Strava said: server_error You can close this tab." << no("Strava said: server_error");
        QTest::newRow("error wins over code") << "strava" << oauthGet(strava + "code=c&" + s + "&error=access_denied") << QByteArray("200 OK")
                                              << Spec::strava().denied + " You can close this tab." << no(Spec::strava().denied);
        QTest::newRow("empty code") << "strava" << oauthGet(strava + s + "&code=") << QByteArray("400 Bad Request") << "No code from Strava." << none;
        QTest::newRow("no code") << "strava" << oauthGet(strava + s) << QByteArray("400 Bad Request") << "No code from Strava." << none;
        QTest::newRow("strava read_all") << "strava" << oauthGet(strava + s + "&code=c&scope=read,activity:read_all") << QByteArray("200 OK") << connected
                                         << ok("c", "read,activity:read_all");
        QTest::newRow("strava write only") << "strava" << oauthGet(strava + s + "&code=c&scope=read,activity:write") << QByteArray("200 OK")
                                           << Spec::strava().missingScope << no(Spec::strava().missingScope);
        QTest::newRow("strava comma space") << "strava" << oauthGet(strava + s + "&code=c&scope=read,%20activity:read") << QByteArray("200 OK")
                                            << Spec::strava().missingScope << no(Spec::strava().missingScope);
        QTest::newRow("strava comma plus") << "strava" << oauthGet(strava + s + "&code=c&scope=read,+activity:read") << QByteArray("200 OK")
                                           << Spec::strava().missingScope << no(Spec::strava().missingScope);
        const QString gOk = QStringLiteral("Quillmor is connected to Google. You can close this tab.");
        const QString wm = QStringLiteral("https://www.googleapis.com/auth/webmasters.readonly");
        QTest::newRow("google %20") << "google" << oauthGet(google + s + "&code=4%2F0A&scope=openid%20https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fwebmasters.readonly")
                                    << QByteArray("200 OK") << gOk << ok("4/0A", "openid " + wm);
        QTest::newRow("google +") << "google" << oauthGet(google + s + "&code=c&scope=https://www.googleapis.com/auth/webmasters.readonly+openid")
                                  << QByteArray("200 OK") << gOk << ok("c", wm + " openid");
        QTest::newRow("google comma space") << "google" << oauthGet(google + s + "&code=c&scope=openid,%20" + wm)
                                            << QByteArray("200 OK") << gOk << ok("c", "openid, " + wm);
        QTest::newRow("google full scope") << "google" << oauthGet(google + s + "&code=c&scope=email+https://www.googleapis.com/auth/webmasters")
                                           << QByteArray("200 OK") << gOk << ok("c", "email https://www.googleapis.com/auth/webmasters");
        QTest::newRow("google openid email") << "google" << oauthGet(google + s + "&code=c&scope=openid+email") << QByteArray("200 OK")
                                             << Spec::google().missingScope << no(Spec::google().missingScope);
        QTest::newRow("google comma glued") << "google" << oauthGet(google + s + "&code=c&scope=openid," + wm) << QByteArray("200 OK")
                                            << gOk << ok("c", "openid," + wm);
        QTest::newRow("netatmo no scope") << "netatmo" << oauthGet(netatmo + s + "&code=c") << QByteArray("200 OK")
                                          << "Quillmor is connected to Netatmo. You can close this tab." << ok("c", "");
        QTest::newRow("netatmo invalid_scope") << "netatmo" << oauthGet(netatmo + s + "&error=invalid_scope") << QByteArray("200 OK")
                                               << "Netatmo said: invalid_scope You can close this tab." << no("Netatmo said: invalid_scope");
        QTest::newRow("state without a value") << "netatmo" << oauthGet(netatmo + "state&code=c") << QByteArray("400 Bad Request") << foreign << none;
    }
    void handle()
    {
        QFETCH(QString, spec);
        QFETCH(QString, head);
        QFETCH(QByteArray, status);
        QFETCH(QString, text);
        QFETCH(std::optional<Result>, result);
        const OAuthCallback::Answer answer = OAuthCallback::handle(head, kOAuthState, oauthSpecNamed(spec));
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.text, text);
        QCOMPARE(answer.result, result);
    }

    void pageEscapesAmpersandAndLessThan()
    {
        QCOMPARE(OAuthCallback::page(QStringLiteral("a<b>&c")), kOAuthPrefix + "a&lt;b>&amp;c</p>");
        const QByteArray whole = OAuthCallback::response({"200 OK", QStringLiteral("Hi"), std::nullopt});
        QVERIFY(whole.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                                 + QByteArray::number(kOAuthPrefix.size() + 6)
                                 + "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
                                   "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n"));
        QVERIFY(whole.endsWith(kOAuthPrefix + "Hi</p>"));
    }

    void randomState()
    {
        const QString a = OAuthCallback::randomState();
        QCOMPARE(a.size(), 48);
        QVERIFY(QRegularExpression(QRegularExpression::anchoredPattern("[0-9a-f]{48}")).match(a).hasMatch());
        QVERIFY(a != OAuthCallback::randomState());
    }

    // Heads made from likely and unlikely pieces: no outcome without the exact state, and the
    // page is always the fixed prefix, escaped text and the end.
    void fuzzedHeads()
    {
        QRandomGenerator random(20261214);
        const QStringList methods{"GET", "POST", "get", "", "GET GET"};
        const QStringList paths{"/strava/callback", "/google/callback", "/netatmo/callback", "/favicon.ico", "http://evil.test/strava/callback",
                                "/strava/callback/..", "/%73trava/callback", ""};
        const QStringList hosts{"localhost", "LOCALHOST:1", "127.0.0.1", "[::1]:2", "evil.test", "[::1", "", "localhost:abc"};
        const QStringList items{"state=" + kOAuthState, "state=" + kOAuthState.toUpper(), "state=" + kOAuthState + "%00", "state=", "code=c", "code=",
                                "error=access_denied", "error=<script>&amp;", "scope=activity:read", "scope=%zz", "scope=a+b", "%", "=",
                                "state", "code=%3Cb%3E", "state=" + kOAuthState.left(10)};
        const QList<const Spec *> specs{&Spec::strava(), &Spec::google(), &Spec::netatmo()};
        for (int round = 0; round < 4000; ++round) {
            QStringList query;
            for (int i = int(random.bounded(5)); i > 0; --i)
                query.append(items.at(random.bounded(items.size())));
            QString target = paths.at(random.bounded(paths.size()));
            if (!query.isEmpty())
                target += QLatin1Char('?') + query.join(QLatin1Char('&'));
            QString head = methods.at(random.bounded(methods.size())) + QLatin1Char(' ') + target + QStringLiteral(" HTTP/1.1\r\n");
            if (random.bounded(4) != 0)
                head += QStringLiteral("Host: ") + hosts.at(random.bounded(hosts.size())) + QStringLiteral("\r\n");
            if (random.bounded(8) == 0)
                head += QString(QChar(char16_t(random.bounded(0x20, 0x7f))));
            const OAuthCallback::Answer answer = OAuthCallback::handle(head, kOAuthState, *specs.at(random.bounded(specs.size())));
            if (answer.result) {
                const QString firstState = [&] {
                    for (const QString &item : query) {
                        if (item.startsWith(QLatin1String("state=")) || item == u"state")
                            return item.mid(6);
                    }
                    return QString();
                }();
                QVERIFY2(firstState == kOAuthState, qPrintable(head));
            }
            const QByteArray page = OAuthCallback::page(answer.text);
            QVERIFY(page.startsWith(kOAuthPrefix));
            QVERIFY(page.endsWith("</p>"));
            QVERIFY(!page.mid(kOAuthPrefix.size()).chopped(4).contains('<'));
        }
    }

    // The whole road: the favicon request first, then the redirect; the waiter gets the code.
    void redirectOverLoopback()
    {
        OAuthCallback callback(kOAuthState, Spec::strava());
        const std::optional<quint16> port = callback.start();
        QVERIFY(port && *port > 0);
        auto waiting = TestTask::start(callback.wait(600));

        OAuthBrowser icon(*port);
        QVERIFY(icon.connected());
        icon.send(QStringLiteral("GET /favicon.ico HTTP/1.1\r\nHost: localhost:%1\r\n\r\n").arg(*port).toUtf8());
        QTRY_VERIFY(icon.closed);
        QCOMPARE(icon.statusLine(), QByteArray("HTTP/1.1 404 Not Found"));
        QVERIFY(callback.isListening());

        // Accepted before the first outcome: it still gets its own page.
        OAuthBrowser second(*port);
        QVERIFY(second.connected());
        OAuthBrowser first(*port);
        QVERIFY(first.connected());
        first.send(oauthRedirect(*port, "state=" + kOAuthState + "&code=first&scope=activity:read"));
        QTRY_VERIFY(waiting->done);
        QCOMPARE(*waiting->value, std::optional<Result>(Result::success("first", "activity:read")));
        QTRY_VERIFY(first.closed);
        QCOMPARE(first.statusLine(), QByteArray("HTTP/1.1 200 OK"));
        QVERIFY(first.received.endsWith(kOAuthPrefix + "Quillmor is connected to Strava. You can close this tab.</p>"));
        second.send(oauthRedirect(*port, "state=" + kOAuthState + "&code=second&scope=activity:read"));
        QTRY_VERIFY(second.closed);
        QCOMPARE(second.statusLine(), QByteArray("HTTP/1.1 200 OK"));
        QVERIFY(!callback.isListening());
        // The first outcome stays; every later wait gets it at once, the second as the first.
        for (int wait = 0; wait < 2; ++wait)
            QCOMPARE(TestTask::finish(callback.wait(600)).value, std::optional<std::optional<Result>>(Result::success("first", "activity:read")));
        OAuthBrowser late(*port);
        QTRY_VERIFY(late.closed);
        QVERIFY(late.received.isEmpty());
    }

    void headSizeLimit_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("answered");
        QTest::newRow("16384 bytes") << 16384 << true;
        QTest::newRow("16385 bytes") << 16385 << false;
    }
    void headSizeLimit()
    {
        QFETCH(int, total);
        QFETCH(bool, answered);
        OAuthCallback callback(kOAuthState, Spec::strava());
        const quint16 port = *callback.start();
        QByteArray head = QStringLiteral("GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\nX-Pad: ").toUtf8();
        head += QByteArray(total - head.size() - 4, 'p') + "\r\n\r\n";
        QCOMPARE(head.size(), total);
        OAuthBrowser browser(port);
        QVERIFY(browser.connected());
        browser.send(head);
        QTRY_VERIFY(browser.closed);
        QCOMPARE(browser.statusLine(), answered ? QByteArray("HTTP/1.1 404 Not Found") : QByteArray());
    }

    void waitAfterCancelAndTimeOut()
    {
        OAuthCallback never(kOAuthState, Spec::google());
        const auto neverStarted = TestTask::finish(never.wait(600));
        QVERIFY(neverStarted.value && !*neverStarted.value);

        OAuthCallback cancelled(kOAuthState, Spec::google());
        QVERIFY(cancelled.start());
        auto waiting = TestTask::start(cancelled.wait(600));
        cancelled.finish();
        QTRY_VERIFY(waiting->done);
        QCOMPARE(*waiting->value, std::nullopt);
        const auto afterCancel = TestTask::finish(cancelled.wait(600));
        QVERIFY(afterCancel.value && !*afterCancel.value);

        // 600 s, scaled: afterwards the port is closed and a late redirect reaches nothing.
        ScopedTimeScale fast(0.0005);
        OAuthCallback timed(kOAuthState, Spec::netatmo());
        const quint16 port = *timed.start();
        const auto timedOut = TestTask::finish(timed.wait(600));
        QVERIFY(timedOut.value && !*timedOut.value);
        QVERIFY(!timed.isListening());
        OAuthBrowser late(port);
        QTRY_VERIFY(late.closed);
        QVERIFY(late.received.isEmpty());
    }

    // A peer that says nothing is dropped after 10 s (scaled); past 16 open connections a
    // new one is closed at once while the others stay.
    void idlePeers()
    {
        ScopedTimeScale fast(0.02);
        OAuthCallback callback(kOAuthState, Spec::strava());
        const quint16 port = *callback.start();
        std::vector<std::unique_ptr<OAuthBrowser>> browsers;
        for (int i = 0; i < OAuthCallback::maxConnections; ++i) {
            browsers.push_back(std::make_unique<OAuthBrowser>(port));
            QVERIFY(browsers.back()->connected());
        }
        QTest::qWait(20);
        OAuthBrowser seventeenth(port);
        QTRY_VERIFY_WITH_TIMEOUT(seventeenth.closed, 150);
        QVERIFY(std::none_of(browsers.begin(), browsers.end(), [](const auto &b) { return b->closed; }));
        QTRY_VERIFY(std::all_of(browsers.begin(), browsers.end(), [](const auto &b) { return b->closed; }));
        for (const auto &b : browsers)
            QVERIFY(b->received.isEmpty());
        // Room again once they are gone.
        OAuthBrowser again(port);
        QVERIFY(again.connected());
        again.send(oauthRedirect(port, "state=" + kOAuthState + "&code=c&scope=activity:read"));
        QTRY_VERIFY(again.closed);
        QCOMPARE(again.statusLine(), QByteArray("HTTP/1.1 200 OK"));
    }

    void notOnOtherAddresses()
    {
        OAuthCallback callback(kOAuthState, Spec::strava());
        const quint16 port = *callback.start();
        QHostAddress outside;
        for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
            if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
                outside = address;
        }
        if (outside.isNull())
            QSKIP("this machine has no address but loopback");
        OAuthBrowser browser(port, outside);
        QTRY_VERIFY(browser.closed);
        QVERIFY(browser.received.isEmpty());
    }
};

QUILLMOR_TEST(OAuthCallbackTest)
#include "OAuthCallbackTest.moc"
