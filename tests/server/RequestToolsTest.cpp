/*
 * Table-driven checks of the request helpers, called directly on strings or QHostAddress values
 * with no sockets opened. They cover request line and header parsing, the Host rule, numeric
 * address tests and percent decoding. They also cover the access decision, key comparison, the
 * action marker, the exact response head, JSON and text bodies, peer address text and the local
 * address lookup.
 */
#include "server/LocalIP.h"
#include "server/MonitorServer.h"
#include "server/NumericAddress.h"
#include "server/PercentDecoding.h"
#include "support/TestMetaTypes.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>


class RequestToolsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The method is the text before the first space, and the target is the next space-separated
    // word with its query cut. Runs of spaces count as one separator, but a tab does not separate,
    // so "GET\t/p" is all method. A missing target becomes "/", leading empty lines are skipped
    // and the method's case is kept.
    void requestLine_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("target");
        QTest::newRow("plain") << "GET /x/data.json HTTP/1.1\r\nHost: a" << "GET" << "/x/data.json";
        QTest::newRow("query cut") << "GET /a%2Fb?x=1 HTTP/1.1" << "GET" << "/a%2Fb";
        QTest::newRow("runs of spaces") << "HEAD    /p   HTTP/1.1" << "HEAD" << "/p";
        QTest::newRow("method only routes /") << "POST" << "POST" << "/";
        QTest::newRow("case kept") << "get /p" << "get" << "/p";
        // The literal is split before c because a hex escape takes every hex digit that follows,
        // and \x7fc would be one escape; the control characters and the tab are removed, giving
        // /abc.
        QTest::newRow("control characters removed") << QStringLiteral("GET /a\x01\tb\x7f" "c") << "GET" << "/abc";
        QTest::newRow("empty lines before") << "\r\n\nGET /late" << "GET" << "/late";
        QTest::newRow("empty head") << "" << "" << "/";
        QTest::newRow("tab is no separator") << "GET\t/p" << "GET\t/p" << "/";
    }
    void requestLine()
    {
        QFETCH(QString, head);
        const MonitorServer::RequestLine line = MonitorServer::requestLine(head);
        QFETCH(QString, method);
        QCOMPARE(line.method, method);
        QFETCH(QString, target);
        QCOMPARE(line.target, target);
    }

    // Header names match whole and in any case, and values are trimmed of spaces and tabs. The
    // first of repeated headers wins, and lines may end in CRLF, bare LF or bare CR. The request
    // line is never read as a header. An empty value is a present, empty string, unlike an absent
    // header, which is nullopt.
    void header_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("head");
        QTest::addColumn<OptionalText>("value");
        QTest::newRow("any case, trimmed") << "X-Quillmor-Key" << "GET /\r\nx-QUILLMOR-key: \t abc \t" << OptionalText(QStringLiteral("abc"));
        QTest::newRow("first wins") << "host" << "GET /\r\nHost: a\r\nHost: b" << OptionalText(QStringLiteral("a"));
        QTest::newRow("not on the request line") << "get /" << "get /: x" << OptionalText();
        QTest::newRow("bare LF and CR") << "host" << "GET /\nA: 1\rHost:h" << OptionalText(QStringLiteral("h"));
        QTest::newRow("empty value") << "host" << "GET /\r\nHost:   " << OptionalText(QString());
        QTest::newRow("prefix of a longer name") << "x-quillmor" << "GET /\r\nx-quillmor-key: k" << OptionalText();
        QTest::newRow("absent") << "host" << "GET /\r\nAccept: */*" << OptionalText();
    }
    void header()
    {
        QFETCH(QString, name);
        QFETCH(QString, head);
        QFETCH(OptionalText, value);
        QCOMPARE(MonitorServer::header(name, head), value);
    }

    // Only numeric hosts pass: dotted IPv4, IPv6 bare or in brackets with an optional zone and
    // port, and localhost in any case; a missing Host is allowed. Names, broken or empty brackets,
    // an empty value, a port alone, IPv4 forms other than four plain decimal parts and a NUL
    // inside the value are refused.
    void hostRule_data()
    {
        QTest::addColumn<QString>("host"); // header line, or none
        QTest::addColumn<bool>("allowed");
        QTest::newRow("no Host header") << QString() << true;
        QTest::newRow("IPv4 with port") << "Host: 192.168.1.20:7432" << true;
        QTest::newRow("IPv4") << "Host: 10.0.0.1" << true;
        QTest::newRow("bracketed zone and port") << "Host: [fe80::1%en0]:7432" << true;
        // Without brackets, the colons of an IPv6 value are not read as a port separator.
        QTest::newRow("bare IPv6 taken whole") << "Host: fe80::1" << true;
        QTest::newRow("bare IPv6 with zone") << "Host: fe80::1%eth0" << true;
        QTest::newRow("localhost with port") << "Host: localhost:7432" << true;
        QTest::newRow("localhost any case") << "Host: LocalHost" << true;
        QTest::newRow("machine name") << "Host: studio.local:7432" << false;
        QTest::newRow("no closing bracket") << "Host: [fe80::1" << false;
        QTest::newRow("empty value") << "Host:" << false;
        QTest::newRow("empty brackets") << "Host: []:80" << false;
        QTest::newRow("port only") << "Host: :7432" << false;
        QTest::newRow("short IPv4") << "Host: 127.1" << false;
        QTest::newRow("hex IPv4") << "Host: 0x7f.0.0.1" << false;
        QTest::newRow("leading zero") << "Host: 010.0.0.1" << false;
        QTest::newRow("IPv4 in brackets") << "Host: [127.0.0.1]" << true;
        QTest::newRow("NUL after address") << QStringLiteral("Host: 1.2.3.4") + QChar(0) + QStringLiteral("x") << false;
    }
    void hostRule()
    {
        QFETCH(QString, host);
        QString head = QStringLiteral("GET / HTTP/1.1");
        // A null host column means no Host line at all, which is allowed, while "Host:" adds a
        // line with an empty value, which is refused.
        if (!host.isNull())
            head += QStringLiteral("\r\n") + host;
        QFETCH(bool, allowed);
        QCOMPARE(MonitorServer::hostIsAllowed(head), allowed);
    }

    // isIPv4 wants exactly four dot-separated ASCII decimal parts, each at most 255, with nothing
    // around them; 127.1, hex, spaces and 256 all fail. isIPv6 accepts the loopback and the
    // IPv4-mapped form, which isIPv4 rejects.
    void numericAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("v4");
        QTest::addColumn<bool>("v6");
        QTest::newRow("dotted") << "192.168.1.20" << true << false;
        QTest::newRow("short") << "127.1" << false << false;
        QTest::newRow("hex") << "0x7f.0.0.1" << false << false;
        QTest::newRow("leading space") << " 1.2.3.4" << false << false;
        QTest::newRow("trailing space") << "1.2.3.4 " << false << false;
        QTest::newRow("octet too big") << "1.2.3.256" << false << false;
        QTest::newRow("loopback v6") << "::1" << false << true;
        QTest::newRow("mapped") << "::ffff:127.0.0.1" << false << true;
        QTest::newRow("name") << "bar.local" << false << false;
        // A digit outside ASCII fails even though it is a decimal digit.
        QTest::newRow("non-ASCII digit") << QStringLiteral("1.2.3.\u0664") << false << false;
        QTest::newRow("empty") << "" << false << false;
    }
    void numericAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, v4);
        QCOMPARE(NumericAddress::isIPv4(text), v4);
        QFETCH(bool, v6);
        QCOMPARE(NumericAddress::isIPv6(text), v6);
    }

    // Escapes take hex digits of either case, and %2F turns into a real slash. The decoded bytes
    // must be valid UTF-8, or the result is nullopt. A bad or truncated escape, a lone percent or
    // a cut multibyte sequence also gives nullopt, so a failed decode is told apart from an empty
    // result. A leading byte order mark is kept.
    void percentDecoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptionalText>("decoded");
        QTest::newRow("slash") << "/a%2Fb" << OptionalText(QStringLiteral("/a/b"));
        QTest::newRow("space") << "a%20b" << OptionalText(QStringLiteral("a b"));
        QTest::newRow("UTF-8") << "/caf%C3%a9" << OptionalText(QStringLiteral("/caf\u00e9"));
        QTest::newRow("nothing to do") << "/plain" << OptionalText(QStringLiteral("/plain"));
        QTest::newRow("bad digits") << "/a%zz" << OptionalText();
        QTest::newRow("one digit at the end") << "/a%2" << OptionalText();
        QTest::newRow("lone percent") << "%" << OptionalText();
        QTest::newRow("not UTF-8") << "/%FF" << OptionalText();
        QTest::newRow("cut sequence") << "/%C3" << OptionalText();
        QTest::newRow("byte order mark kept") << "%EF%BB%BFx" << OptionalText(QStringLiteral("\ufeffx"));
    }
    void percentDecoding()
    {
        QFETCH(QString, text);
        QFETCH(OptionalText, decoded);
        QCOMPARE(PercentDecoding::decode(text), decoded);
    }

    // Columns are the caller's address, the X-Quillmor-Key header value (null for no header), the
    // allowed remote addresses, the configured key, the ownership check's answer and the expected
    // decision. A loopback caller passes only when the check says the socket is ours, and a
    // correct key does not change that. Any other caller must be in the set, with the IPv4-mapped
    // form matching the plain one, and must send exactly the configured key. No configured key or
    // no address refuses.
    void accessRules_data()
    {
        QTest::addColumn<OptionalText>("peer");
        QTest::addColumn<QString>("keyHeader");
        QTest::addColumn<QStringList>("peers");
        QTest::addColumn<OptionalText>("key");
        QTest::addColumn<bool>("ours");
        QTest::addColumn<bool>("allowed");
        const OptionalText k(QStringLiteral("k3y-value"));
        const QStringList bar{QStringLiteral("192.168.1.20")};
        QTest::newRow("own loopback, nothing else") << OptionalText(QStringLiteral("127.0.0.1")) << QString() << QStringList() << OptionalText() << true << true;
        QTest::newRow("own mapped loopback") << OptionalText(QStringLiteral("::ffff:127.0.0.1")) << QString() << QStringList() << OptionalText() << true << true;
        QTest::newRow("own IPv6 loopback") << OptionalText(QStringLiteral("::1")) << QString() << QStringList() << OptionalText() << true << true;
        QTest::newRow("another user's loopback") << OptionalText(QStringLiteral("127.0.0.1")) << QString() << QStringList() << k << false << false;
        QTest::newRow("another user's loopback with the key") << OptionalText(QStringLiteral("127.0.0.1")) << "k3y-value" << QStringList() << k << false << false;
        QTest::newRow("bar with key") << OptionalText(QStringLiteral("192.168.1.20")) << "k3y-value" << bar << k << true << true;
        QTest::newRow("mapped bar with key") << OptionalText(QStringLiteral("::ffff:192.168.1.20")) << "k3y-value" << bar << k << true << true;
        QTest::newRow("mapped bar without key") << OptionalText(QStringLiteral("::ffff:192.168.1.20")) << QString() << bar << k << true << false;
        QTest::newRow("no key set") << OptionalText(QStringLiteral("192.168.1.20")) << "k3y-value" << bar << OptionalText() << true << false;
        // Same length with one byte changed, then one byte more: both are refused, so the
        // comparison covers every byte and the length.
        QTest::newRow("last byte differs") << OptionalText(QStringLiteral("192.168.1.20")) << "k3y-valuf" << bar << k << true << false;
        QTest::newRow("one byte longer") << OptionalText(QStringLiteral("192.168.1.20")) << "k3y-value!" << bar << k << true << false;
        QTest::newRow("other address with key") << OptionalText(QStringLiteral("192.168.1.21")) << "k3y-value" << bar << k << true << false;
        QTest::newRow("no peer address") << OptionalText() << "k3y-value" << bar << k << true << false;
    }
    void accessRules()
    {
        QFETCH(OptionalText, peer);
        QFETCH(QString, keyHeader);
        QFETCH(QStringList, peers);
        QFETCH(bool, ours);
        QString head = QStringLiteral("GET /x/data.json HTTP/1.1");
        if (!keyHeader.isNull())
            head += QStringLiteral("\r\nX-Quillmor-Key: ") + keyHeader;
        // asked records whether requestIsAllowed called the ownership check at all, so the last
        // comparison can tell which callers it is consulted for.
        bool asked = false;
        const auto isOurs = [&] {
            asked = true;
            return ours;
        };
        const QSet<QString> peerSet(peers.begin(), peers.end());
        QFETCH(OptionalText, key);
        QFETCH(bool, allowed);
        QCOMPARE(MonitorServer::requestIsAllowed(peer, head, peerSet, key, isOurs), allowed);
        // The socket tables are read only for loopback callers.
        QCOMPARE(asked, peer && MonitorServer::isLoopback(*peer));
    }

    // keysMatch is true only for equal byte strings, two empty ones included; a difference at the
    // first byte, the last byte or in length gives false.
    void keysMatchOnlyWhenEqual()
    {
        QVERIFY(MonitorServer::keysMatch("abc", "abc"));
        QVERIFY(MonitorServer::keysMatch("", ""));
        QVERIFY(!MonitorServer::keysMatch("abd", "abc"));
        QVERIFY(!MonitorServer::keysMatch("xbc", "abc"));
        QVERIFY(!MonitorServer::keysMatch("ab", "abc"));
    }

    // The X-Quillmor header must read ACTION; a longer value such as "actions", or a head without
    // the header, has no marker.
    void actionMarker()
    {
        QVERIFY(MonitorServer::hasActionMarker(QStringLiteral("POST /a\r\nX-Quillmor: ACTION")));
        QVERIFY(!MonitorServer::hasActionMarker(QStringLiteral("POST /a\r\nX-Quillmor: actions")));
        QVERIFY(!MonitorServer::hasActionMarker(QStringLiteral("POST /a")));
    }

    // The head is compared byte for byte: status, type, length, the fixed caching and framing
    // headers, Connection: close and the empty line that ends it.
    void responseHeadIsExact()
    {
        QCOMPARE(MonitorServer::responseHead(QStringLiteral("200 OK"), QStringLiteral("application/json"), 17),
                 QByteArray("HTTP/1.1 200 OK\r\n"
                            "Content-Type: application/json\r\n"
                            "Content-Length: 17\r\n"
                            "Cache-Control: no-store\r\n"
                            "X-Content-Type-Options: nosniff\r\n"
                            "Referrer-Policy: no-referrer\r\n"
                            "X-Frame-Options: DENY\r\n"
                            "Connection: close\r\n"
                            "\r\n"));
    }

    // Bodies are compact JSON without spaces, a bare string becomes a quoted JSON string and an
    // undefined value becomes an empty object; text() encodes as UTF-8, so "café" gives five
    // bytes.
    void jsonAnswers()
    {
        using R = MonitorServer::Response;
        QCOMPARE(R::json(QJsonObject{{QStringLiteral("a"), 1}}).body, QByteArray("{\"a\":1}"));
        QCOMPARE(R::json(QJsonArray{1, 2}).body, QByteArray("[1,2]"));
        QCOMPARE(R::json(QStringLiteral("x")).body, QByteArray("\"x\""));
        QCOMPARE(R::json(QJsonValue(QJsonValue::Undefined)).body, QByteArray("{}"));
        const R answer = R::json(QJsonObject());
        QCOMPARE(answer.status, QStringLiteral("200 OK"));
        QCOMPARE(answer.type, QStringLiteral("application/json"));
        QCOMPARE(R::text(QStringLiteral("caf\u00e9"), QStringLiteral("text/plain")).body, QByteArray("caf\xc3\xa9"));
    }

    // The zone id of a link-local address is dropped, an IPv4-mapped address keeps its mapped text
    // and a null address yields nullopt.
    void peerAddressForms()
    {
        QCOMPARE(MonitorServer::peerAddress(QHostAddress(QStringLiteral("192.168.1.20"))), OptionalText(QStringLiteral("192.168.1.20")));
        QCOMPARE(MonitorServer::peerAddress(QHostAddress(QStringLiteral("fe80::1%lo"))), OptionalText(QStringLiteral("fe80::1")));
        QCOMPARE(MonitorServer::peerAddress(QHostAddress(QStringLiteral("::ffff:127.0.0.1"))), OptionalText(QStringLiteral("::ffff:127.0.0.1")));
        QCOMPARE(MonitorServer::peerAddress(QHostAddress()), OptionalText());
    }

    // Only the full loopback text resolves here; the short IPv4 form, the IPv6 loopback and a name
    // all yield nullopt.
    void localAddressTowardAHost()
    {
        QCOMPARE(LocalIP::address(QStringLiteral("127.0.0.1")), OptionalText(QStringLiteral("127.0.0.1")));
        QCOMPARE(LocalIP::address(QStringLiteral("127.1")), OptionalText());
        QCOMPARE(LocalIP::address(QStringLiteral("::1")), OptionalText());
        QCOMPARE(LocalIP::address(QStringLiteral("bar.local")), OptionalText());
    }
};

QUILLMOR_TEST(RequestToolsTest)
#include "RequestToolsTest.moc"
