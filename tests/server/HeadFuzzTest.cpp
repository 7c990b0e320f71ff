/*
 * Feeds the server's head parsers random and mutated byte strings and checks properties that must
 * hold for any input, then sends such heads to a live server and checks each answer. HeadMaker
 * draws every choice from one seeded generator, so a seed replays the same heads. random() builds
 * heads from steering pieces and raw bytes, while mutated() edits one of the well-formed seeds.
 * exerciseParsers holds the per-head checks. The live test only accepts the status lines in
 * kStatuses and a Content-Length equal to the body it received.
 */
#include "server/NumericAddress.h"
#include "server/PercentDecoding.h"
#include "server/ServerTestKit.h"
#include "support/TestMain.h"

#include <QTest>

#include <random>

namespace {
// Pieces that steer random heads toward the parsers' corners.
const QList<QByteArray> kPieces = {
    "GET", "HEAD", "POST", "get", " ", "  ", "/", "//", "?", "%", "%2F", "%zz", "%C3%A9", "%FF", "\r\n", "\n", "\r",
    ":", "[", "]", "::", "Host:", "host: ", "X-Quillmor:", "x-quillmor-key:", "action", "localhost", "127.0.0.1",
    "fe80::1%en0", "0x7f", ".", "7432", "\t", QByteArray(1, '\0'), "\x7f", "\xc3", "\xff", "\xe2\x86\x90", "HTTP/1.1",
};
// Well-formed heads that mutated() starts from, so its edits land near input the parsers accept.
const QList<QByteArray> kSeeds = {
    "GET /x/data.json HTTP/1.1\r\nHost: 192.168.1.20:7432\r\nX-Quillmor-Key: k",
    "POST /walk/start HTTP/1.1\r\nHost: [fe80::1%en0]:7432\r\nX-Quillmor: action",
    "HEAD /music/art.jpg?x=1 HTTP/1.1\r\nHost: localhost",
};
// Every status line the live server may give to fuzzed input; any other status, including none,
// fails the check.
const QList<QByteArray> kStatuses = {
    "HTTP/1.1 200 OK", "HTTP/1.1 403 Forbidden", "HTTP/1.1 404 Not Found", "HTTP/1.1 405 Method Not Allowed",
    "HTTP/1.1 421 Misdirected Request",
};

// Produces test heads; the generator state persists across calls, so the order of random() and
// mutated() calls is part of what a seed reproduces.
class HeadMaker
{
public:
    explicit HeadMaker(unsigned seed)
        : m_random(seed)
    {
    }

    // Builds 0 to 39 pieces, so an empty head is possible; each piece is a single raw byte (NUL
    // included) one time in three, otherwise an entry of kPieces.
    QByteArray random()
    {
        QByteArray out;
        const int pieces = pick(40);
        for (int i = 0; i < pieces; ++i)
            out += pick(3) == 0 ? QByteArray(1, char(pick(256))) : kPieces.at(pick(int(kPieces.size())));
        return out;
    }

    QByteArray mutated()
    {
        QByteArray out = kSeeds.at(pick(int(kSeeds.size())));
        // Between 1 and 6 edits per head.
        const int edits = 1 + pick(6);
        for (int i = 0; i < edits; ++i) {
            // Position runs from 0 to size inclusive, so an insert may append at the end.
            const int at = pick(int(out.size()) + 1);
            switch (pick(3)) {
            case 0:
                out.insert(at, kPieces.at(pick(int(kPieces.size()))));
                break;
            case 1:
                out.remove(at, 1 + pick(4));
                break;
            default:
                // Overwriting needs a real byte, and the position may equal the size.
                if (at < out.size())
                    out[at] = char(pick(256));
            }
        }
        return out;
    }

    // Uniform value in [0, bound - 1]; bound must be at least 1, which every caller here meets.
    int pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(m_random); }

private:
    std::mt19937 m_random;
};

void exerciseParsers(const QByteArray &bytes)
{
    // Invalid UTF-8 turns into replacement characters, so the parsers always see a valid QString.
    const QString head = QString::fromUtf8(bytes);
    const MonitorServer::RequestLine line = MonitorServer::requestLine(head);
    // Whatever bytes arrive, the parsed target holds no C0 control character and no DEL.
    for (QChar c : line.target)
        QVERIFY(c.unicode() >= 32 && c.unicode() != 127);
    // The query part is always cut from the target.
    QVERIFY(!line.target.contains(QLatin1Char('?')));
    // These results are not checked; the calls only have to return on any input.
    MonitorServer::hostIsAllowed(head);
    MonitorServer::hasActionMarker(head);
    const std::optional<QString> host = MonitorServer::header(QStringLiteral("host"), head);
    if (host) {
        // A found header value is trimmed: no leading space and no trailing tab.
        QVERIFY(!host->startsWith(QLatin1Char(' ')) && !host->endsWith(QLatin1Char('\t')));
        NumericAddress::isIPv4(*host);
        NumericAddress::isIPv6(*host);
    }
    // Without '%' decoding is the identity; with escapes, a successful decode never grows the
    // text, since each escape shrinks to fewer characters.
    const std::optional<QString> decoded = PercentDecoding::decode(line.target);
    if (!line.target.contains(QLatin1Char('%')))
        QCOMPARE(decoded, std::optional<QString>(line.target));
    else if (decoded)
        QVERIFY(decoded->size() <= line.target.size());
}
} // namespace

class HeadFuzzTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // 20 seeds times 2000 rounds times two heads makes 80,000 heads.
    void parsersTakeAnything()
    {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            HeadMaker maker(seed);
            for (int i = 0; i < 2000; ++i) {
                exerciseParsers(maker.random());
                // QVERIFY only returns from exerciseParsers, so the failure must be checked here
                // to stop at the first bad head.
                if (QTest::currentTestFailed())
                    return;
                exerciseParsers(maker.mutated());
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    void serverAnswersOnlyItsOwnAnswers()
    {
        MonitorFixture f;
        // Pages echo their path; the action hook declines odd-length paths, so both 200 and 404
        // answers occur.
        f.server->setRoute([](const QString &path) { return MonitorServer::Response::text(path, QStringLiteral("text/plain")); });
        f.server->setActionRoute([](const QString &path) -> std::optional<MonitorServer::Response> {
            if (path.size() % 2)
                return std::nullopt;
            return MonitorServer::Response::text(path, QStringLiteral("text/plain"));
        });
        // 4 seeds times 150 exchanges, with even rounds mutated and odd rounds random.
        for (unsigned seed = 1; seed <= 4; ++seed) {
            HeadMaker maker(seed);
            for (int i = 0; i < 150; ++i) {
                // The blank line makes every head complete, so the server answers instead of
                // waiting.
                const QByteArray head = (i % 2 ? maker.random() : maker.mutated()) + "\r\n\r\n";
                const QByteArray answer = Wire::exchange(f.port(), head);
                const QByteArray status = Wire::statusLine(answer);
                // The message names the seed and round to replay, and percent-encodes the answer
                // so raw bytes print.
                QVERIFY2(kStatuses.contains(status), qPrintable(QStringLiteral("seed %1 request %2: %3").arg(seed).arg(i).arg(QString::fromLatin1(answer.toPercentEncoding()))));
                // The method is read with the server's own parser, matching what the server
                // decided.
                const QByteArray method = MonitorServer::requestLine(QString::fromUtf8(head)).method.toUtf8();
                // HEAD answers carry the length but no body, so the length check would not hold
                // for them.
                if (method != "HEAD") {
                    const QByteArray length = "Content-Length: " + QByteArray::number(Wire::body(answer).size()) + "\r\n";
                    QVERIFY(answer.contains(length));
                }
            }
        }
    }
};

QUILLMOR_TEST(HeadFuzzTest)
#include "HeadFuzzTest.moc"
