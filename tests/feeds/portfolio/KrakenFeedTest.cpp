#include "feeds/portfolio/KrakenFeed.h"
#include "feeds/portfolio/KrakenSign.h"
#include "KrakenHarness.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/WireLogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace KrakenFixture;

namespace {
// Every private request in the stub's log is one the feed may send: the body exactly
// "nonce=<n>", the signature recomputed here, the three headers, nonces strictly growing.
void checkPrivateRequests(const Harness &h)
{
    qint64 last = 0;
    for (const LoopbackHttpStub::Request &request : h.asked(kBalance)) {
        QCOMPARE(request.method, QByteArray("POST"));
        QVERIFY2(request.body.startsWith("nonce="), request.body.constData());
        const QByteArray nonce = request.body.mid(6);
        bool ok = false;
        const qint64 n = nonce.toLongLong(&ok);
        QVERIFY(ok && QByteArray::number(n) == nonce);
        QVERIFY2(n > last, nonce.constData());
        last = n;
        const std::optional<QString> expected =
            KrakenSign::sign(kBalance, QString::fromLatin1(nonce), QString::fromLatin1(request.body), kSecret);
        QCOMPARE(request.header("API-Sign"), expected.value_or(QString()).toLatin1());
        QCOMPARE(request.header("API-Key"), kKey.toLatin1());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded; charset=utf-8"));
    }
}

} // namespace

// The portfolio feed against our own answers on the loopback stub, time scaled.
class KrakenFeedTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.01); }
    void cleanup() { m_scale.reset(); }

    // The first pass asks for the lists, the balances, one ticker request and the candles of
    // each shown coin per period; later passes only the tickers.
    void firstPassThenTickersOnly()
    {
        FakeClock clock;
        Harness h;
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.feed->lastError(), std::nullopt);
        // ETH (0.001 × 2000) is under the minimum of 10: only BTC has candles.
        QCOMPARE(h.paths(), (QStringList{kPairs, kAssets, kBalance, kTicker, kOHLC, kOHLC, kOHLC, kOHLC}));
        checkPrivateRequests(h);
        QCOMPARE(queryValue(h.asked(kTicker).first(), "pair"), QStringLiteral("XXBTZEUR,XETHZEUR"));
        QStringList intervals;
        for (const LoopbackHttpStub::Request &request : h.asked(kOHLC)) {
            QCOMPARE(queryValue(request, "pair"), QStringLiteral("XXBTZEUR"));
            intervals.append(queryValue(request, "interval"));
        }
        QCOMPARE(intervals, (QStringList{"15", "60", "240", "1440"}));
        const qint64 now = clock.now().toSecsSinceEpoch();
        QCOMPARE(queryValue(h.asked(kOHLC).first(), "since"), QString::number(now - 15 * 60 * 97));
        QCOMPARE(h.feed->coinCount(), 2);
        QCOMPARE(h.feed->lastWait(), 30.0);

        const int before = h.stub.totalRequests();
        clock.advance(30);
        QTRY_COMPARE(h.stub.requests(kTicker), 2);
        QTest::qWait(20);
        QCOMPARE(h.stub.totalRequests(), before + 1);

        // Five minutes on: the balances and the day's candles again, the rest not yet.
        clock.advance(300);
        QTRY_COMPARE(h.stub.requests(kBalance), 2);
        QTRY_COMPARE(h.stub.requests(kOHLC), 5);
        QCOMPARE(queryValue(h.asked(kOHLC).last(), "interval"), QStringLiteral("15"));
        QCOMPARE(h.stub.requests(kPairs), 1);
        checkPrivateRequests(h);
    }

    // Without a key, or while the page is not wanted, nothing is asked whatever the pokes.
    void nothingAskedWhenIdle_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("wanted");
        QTest::newRow("no key") << QString() << QString() << true;
        QTest::newRow("only the API key") << kKey << QString() << true;
        QTest::newRow("blank private key") << kKey << QStringLiteral(" \t\u00a0") << true;
        QTest::newRow("page not wanted") << kKey << kSecret << false;
    }
    void nothingAskedWhenIdle()
    {
        QFETCH(QString, key);
        QFETCH(QString, secret);
        QFETCH(bool, wanted);
        Harness h(key, secret);
        h.wanted = wanted;
        h.feed->start();
        QTRY_COMPARE(h.feed->lastWait(), 600.0);
        for (int i = 0; i < 5; ++i) {
            h.feed->wake()->signal();
            h.feed->refreshNow();
            QTest::qWait(2);
        }
        QTest::qWait(30);
        QCOMPARE(h.stub.totalRequests(), 0);
        const QJsonObject card = h.feed->snapshot();
        QCOMPARE(card.keys(), (QStringList{"at", "currency", "hasKey"}));
        QCOMPARE(card.value("hasKey").toBool(), !key.trimmed().isEmpty() && !secret.trimmed().isEmpty());
    }

    // The balance answer, normalised: codes of one asset meet, earn is kept apart, amounts
    // that are zero or do not read are skipped.
    void balancesNormalised()
    {
        FakeClock clock;
        Harness h;
        h.stub.route(kBalance, LoopbackHttpStub::json(balanceAnswer(
                                   R"("XXBT":"0.5","XBT.M":"0.25","ZEUR":"100","XETH":"0","DOT":"nan","XXDG":"1e999","ADA":"inf",)"
                                   R"("SOL":" 1","USDT":true,"XTZ":-5,"KSM":2.5)")));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        using Amount = KrakenFeed::Amount;
        const QMap<QString, Amount> expected{{"BTC", Amount{0.75, 0.25}}, {"EUR", Amount{100, 0}}, {"KSM", Amount{2.5, 0}}};
        QCOMPARE(h.feed->balances(), expected);
        QCOMPARE(h.feed->coinCount(), 2);
        QCOMPARE(h.feed->pricedSymbols("EUR"), QStringList{"BTC"});
    }

    // Candle answers: the closes of the pair's rows, the last as many as are kept; rows too
    // short, without a number first or with a close that does not read are skipped.
    void candles_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QList<double>>("closes");
        const QByteArray rows = "[" + candleRow(100, "1.5") + "," + candleRow(200, "2") + "," + candleRow(300, "3") + "]";
        QTest::newRow("all kept") << R"({"XXBTZEUR":)" + rows + R"(,"last":300})" << 97 << QList<qint64>{100, 200, 300} << QList<double>{1.5, 2, 3};
        QTest::newRow("the last two") << R"({"XXBTZEUR":)" + rows + "}" << 2 << QList<qint64>{200, 300} << QList<double>{2, 3};
        QTest::newRow("\"last\" sorts first") << R"({"aaa":)" + rows + R"(,"last":1})" << 97 << QList<qint64>{100, 200, 300} << QList<double>{1.5, 2, 3};
        QTest::newRow("short and unreadable rows") << QByteArray(R"({"P":[[1,"1","1","1"],[2,"1","1","1","nan"],["3","1","1","1","4"],[4.9,"1","1","1",5],[5,"1","1","1","1e999"]]})")
                                                   << 97 << QList<qint64>{4} << QList<double>{5};
        QTest::newRow("not an array of arrays") << "{\"P\":[" + candleRow(1, "1") + ",7]}" << 97 << QList<qint64>() << QList<double>();
        QTest::newRow("only last") << QByteArray(R"({"last":5})") << 97 << QList<qint64>() << QList<double>();
    }
    void candles()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, kept);
        QFETCH(QList<qint64>, times);
        QFETCH(QList<double>, closes);
        QList<qint64> readTimes;
        QList<double> readCloses;
        for (const KrakenPortfolio::ClosePoint &point : KrakenFeed::readCandles(QJsonDocument::fromJson(answer).object(), kept)) {
            readTimes.append(point.t);
            readCloses.append(point.close);
        }
        QCOMPARE(readTimes, times);
        QCOMPARE(readCloses, closes);
    }

    // A new currency drops prices and histories at the next pass and loads them again for
    // it; the balances stay. Its signal ends the wait; a key's signal does not.
    void currencySwitchAndKeyChange()
    {
        m_scale.reset();
        m_scale = std::make_unique<ScopedTimeScale>(0.05); // a 1.5-s wait, 55-ms candle pauses
        FakeClock clock;
        Harness h;
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.stub.requests(kBalance), 1);

        h.feed->setApiKey(kKey + QStringLiteral(" "));
        QTest::qWait(400);
        QCOMPARE(h.stub.requests(kBalance), 1); // the wait runs on

        h.settings->setPortfolioCurrency(QStringLiteral("USD"));
        h.feed->wake()->signal();
        QTRY_COMPARE_WITH_TIMEOUT(h.stub.requests(kTicker), 2, 900);
        QCOMPARE(queryValue(h.asked(kTicker).last(), "pair"), QStringLiteral("XXBTZUSD,XETHZUSD"));
        QTRY_COMPARE_WITH_TIMEOUT(h.stub.requests(kOHLC), 8, 1200);
        QCOMPARE(queryValue(h.asked(kOHLC).last(), "pair"), QStringLiteral("XXBTZUSD"));
        // The key made the balances due; that pass loaded them, with the trimmed key.
        QCOMPARE(h.stub.requests(kBalance), 2);
        QCOMPARE(h.asked(kBalance).last().header("API-Key"), kKey.toLatin1());
        QTRY_COMPARE(h.feed->snapshot().value("currency").toString(), QStringLiteral("USD"));
        // The euros have no EUR/USD pair: hidden, and not in the total.
        const QJsonObject card = h.feed->snapshot();
        QCOMPARE(card.value("total").toDouble(), 0.1 * 55000 + 0.001 * 2200);
        QCOMPARE(card.value("cash").toDouble(), 0.0);
        QCOMPARE(card.value("hidden").toInt(), 2);
    }

    // refreshNow makes balances, tickers and every series due for the next pass; with the
    // wall clock standing still both private requests fall in one millisecond.
    void refreshNowInOneMillisecond()
    {
        FakeClock clock;
        Harness h;
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        h.feed->refreshNow();
        QTRY_COMPARE(h.stub.requests(kBalance), 2);
        QTRY_COMPARE(h.stub.requests(kOHLC), 8);
        QCOMPARE(h.stub.requests(kTicker), 2);
        QVERIFY2(h.stub.requests(kPairs) == 1, qPrintable(h.paths().join(' ')));
        const QList<LoopbackHttpStub::Request> balance = h.asked(kBalance);
        QCOMPARE(balance.at(0).body, "nonce=" + QByteArray::number(clock.now().toMSecsSinceEpoch()));
        QCOMPARE(balance.at(1).body, "nonce=" + QByteArray::number(clock.now().toMSecsSinceEpoch() + 1));
        checkPrivateRequests(h);
    }

    // A key stored through the feed: trimmed, debounced into the keyring; the typed text
    // stays what the feed shows.
    void keysStoredTrimmed()
    {
        Harness h{QString(), QString()};
        h.feed->setApiKey(QStringLiteral("  new-key\n"));
        h.feed->setApiSecret(QStringLiteral("\tc2VjcmV0 "));
        QCOMPARE(h.feed->apiKey(), QStringLiteral("  new-key\n"));
        QVERIFY(h.feed->hasKey());
        h.store->flushPendingSecrets();
        QTRY_COMPARE(h.keyring->peek(Store::account(KrakenFeed::keyName)), std::optional<QString>("new-key"));
        QTRY_COMPARE(h.keyring->peek(Store::account(KrakenFeed::secretName)), std::optional<QString>("c2VjcmV0"));
        // Only white space counts as no key; a line break is not white space here.
        h.feed->setApiSecret(QStringLiteral("\n"));
        QVERIFY(h.feed->hasKey());
        h.feed->setApiSecret(QStringLiteral(" \t"));
        QVERIFY(!h.feed->hasKey());
        h.feed->setApiKey(QString());
        h.store->flushPendingSecrets();
        QTRY_COMPARE(h.keyring->peek(Store::account(KrakenFeed::keyName)), std::nullopt);
        QVERIFY(!h.feed->hasKey());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<QString>("sentence");
        const auto error = [](const QByteArray &text, int status = 200) {
            return LoopbackHttpStub::json(R"({"error":[")" + text + R"("]})", status);
        };
        const auto html = [](int status) { return LoopbackHttpStub::Answer{status, "text/html", "<html><body>busy</body></html>", false, {}}; };
        LoopbackHttpStub::Answer cut = LoopbackHttpStub::json(R"({"error":[],"result":{"XXBT":"0.1"}})" + QByteArray(100000, ' '));
        cut.cutAt = 5000;
        const LoopbackHttpStub::Answer huge = LoopbackHttpStub::json("{" + QByteArray(20 * 1000 * 1000, ' ') + "}");
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json("{}");
        held.hold = true;
        QTest::newRow("unknown key") << kBalance << error("EAPI:Invalid key") << "Kraken does not know this API key.";
        QTest::newRow("signature") << kBalance << error("EAPI:Invalid signature") << "Kraken rejected the signature: check the private key.";
        QTest::newRow("permission") << kBalance << error("EGeneral:Permission denied")
                                    << "This key may not query funds: tick \u201cQuery Funds\u201d for it at Kraken.";
        QTest::newRow("nonce") << kBalance << error("EAPI:Invalid nonce")
                               << "Kraken refused the request's number (nonce); this key may be used elsewhere too. Make a separate key for Quillmor.";
        QTest::newRow("rate limit") << kTicker << error("EAPI:Rate limit exceeded") << "Kraken's rate limit: Quillmor waits a little.";
        QTest::newRow("other error") << kPairs << error("EService:Unavailable", 503) << "Kraken: EService:Unavailable";
        QTest::newRow("rate limit is a prefix, others whole") << kBalance << error("EAPI:Invalid key ") << "Kraken: EAPI:Invalid key ";
        QTest::newRow("HTML under 429") << kBalance << html(429) << "Kraken answered 429 without data.";
        QTest::newRow("HTML under 502") << kOHLC << html(502) << "Kraken answered 502 without data.";
        QTest::newRow("a list, not an object") << kAssets << LoopbackHttpStub::json("[]") << "Kraken answered 200 without data.";
        QTest::newRow("cut body") << kBalance << cut << "Kraken: ";
        QTest::newRow("20 MB") << kAssets << huge << "Kraken answered 200 without data.";
        QTest::newRow("held past the time-out") << kTicker << held << "Kraken: The request timed out after 20 seconds.";
    }
    void failures()
    {
        QFETCH(QString, path);
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(QString, sentence);
        FakeClock clock;
        // A body past the cap must arrive within the request's deadline: 20 s scaled to 2 s
        // rather than 200 ms, so a busy machine still moves its 16 MiB in time.
        std::optional<ScopedTimeScale> roomy;
        if (answer.body.size() > KrakenFeed::answerCap)
            roomy.emplace(0.1);
        Harness h;
        h.stub.respond(path, [answer](const LoopbackHttpStub::Request &) { return answer; });
        h.feed->start();
        QTRY_VERIFY_WITH_TIMEOUT(h.feed->lastError(), 10000);
        QVERIFY2(h.feed->lastError()->startsWith(sentence), qPrintable(*h.feed->lastError()));
        QCOMPARE(h.feed->updatedAt(), std::nullopt);
        // The card carries the sentence with whatever was loaded.
        QCOMPARE(h.feed->snapshot().value("error").toString(), *h.feed->lastError());
        h.stub.release(path);
    }

    // A success after a failure clears the sentence; a failure after a success keeps the
    // data and the time of the last complete pass.
    void failureAfterSuccess()
    {
        FakeClock clock;
        Harness h;
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        const OptionalTime firstPass = h.feed->updatedAt();
        h.stub.respond(kTicker, [](const LoopbackHttpStub::Request &) { return LoopbackHttpStub::json(R"({"error":["EService:Busy"]})"); });
        clock.advance(30);
        QTRY_COMPARE(h.feed->lastError(), OptionalText("Kraken: EService:Busy"));
        QCOMPARE(h.feed->updatedAt(), firstPass);
        QCOMPARE(h.feed->snapshot().value("total").toDouble(), 5102.0);
    }

    // Keys that must not be sent: a private key outside Base64, an API key that would break
    // the request's head. No balance request goes out; the nonce of the first stays used.
    void keysNeverSent_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("star in the private key") << kKey << QStringLiteral("*") << "The private key is not valid: paste it again from Kraken.";
        QTest::newRow("padding lost") << kKey << kSecret.chopped(2) << "The private key is not valid: paste it again from Kraken.";
        QTest::newRow("line break in the API key") << (kKey + QStringLiteral("\r\nX-Injected: 1")) << kSecret
                                                   << "The API key is not valid: paste it again from Kraken.";
        QTest::newRow("NUL in the API key") << (kKey + QChar(0) + QStringLiteral("x")) << kSecret << "The API key is not valid: paste it again from Kraken.";
    }
    void keysNeverSent()
    {
        QFETCH(QString, key);
        QFETCH(QString, secret);
        QFETCH(QString, sentence);
        FakeClock clock;
        Harness h(key, secret);
        h.feed->start();
        QTRY_VERIFY(h.feed->lastError());
        QCOMPARE(*h.feed->lastError(), sentence);
        QCOMPARE(h.stub.requests(kBalance), 0);
        QCOMPARE(h.paths(), (QStringList{kPairs, kAssets}));
    }

    // A refused port and a redirect off Kraken's origin: the key reaches no other port.
    void transportAndRedirect()
    {
        FakeClock clock;
        {
            QUrl closed = QUrl(QStringLiteral("http://127.0.0.1"));
            closed.setPort(LoopbackHttpStub::closedPort());
            Harness h(kKey, kSecret, closed);
            h.feed->start();
            QTRY_VERIFY(h.feed->lastError());
            QVERIFY2(h.feed->lastError()->startsWith(QStringLiteral("Kraken: ")), qPrintable(*h.feed->lastError()));
            QVERIFY(h.feed->lastError()->size() > 8);
        }
        LoopbackHttpStub elsewhere;
        elsewhere.route(kBalance, LoopbackHttpStub::json(balanceAnswer(R"("XXBT":"9")")));
        Harness h;
        LoopbackHttpStub::Answer moved{302, "text/plain", "moved", false, {{"Location", elsewhere.url(kBalance).toEncoded()}}};
        h.stub.route(kBalance, moved);
        h.feed->start();
        QTRY_VERIFY(h.feed->lastError());
        QCOMPARE(*h.feed->lastError(), QStringLiteral("Kraken answered 302 without data."));
        QCOMPARE(elsewhere.totalRequests(), 0);
    }

    // Neither key in any wire-log or message line, over a good pass, a failed pass and a key
    // change; the private key in no byte of any request.
    void noLeak()
    {
        FakeClock clock;
        WireLogCapture wire;
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            messages.append(text);
        });
        {
            Harness h;
            h.feed->start();
            QTRY_VERIFY(h.feed->updatedAt());
            h.stub.route(kBalance, LoopbackHttpStub::json(R"({"error":["EAPI:Invalid key"]})"));
            h.feed->setApiSecret(kSecret + QStringLiteral("\n"));
            h.feed->setApiKey(kKey + QStringLiteral(" "));
            h.feed->refreshNow();
            QTRY_VERIFY(h.feed->lastError());
            h.store->flushPendingSecrets();
            const QByteArray decoded = *KrakenSign::strictBase64(kSecret);
            for (const LoopbackHttpStub::Request &request : h.stub.received()) {
                const QByteArray whole = request.method + request.target + request.headerLines.join('\n') + request.body;
                QVERIFY(!whole.contains(kSecret.toLatin1()));
                QVERIFY(!whole.contains(QUrl::toPercentEncoding(kSecret)));
                QVERIFY(!whole.contains(decoded));
                if (request.path() != kBalance)
                    QVERIFY(!whole.contains(kKey.toLatin1()));
            }
        }
        qInstallMessageHandler(previous);
        for (const QString &line : wire.lines() + messages) {
            QVERIFY2(!line.contains(kSecret) && !line.contains(kKey), qPrintable(line));
            QVERIFY2(!line.contains(kSecret.left(20)), qPrintable(line));
        }
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(KrakenFeedTest)
#include "KrakenFeedTest.moc"
