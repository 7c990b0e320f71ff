#include "feeds/haven/HavenFeed.h"
#include "feeds/haven/HavenPage.h"
#include "support/LoopbackWebSocketStub.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/WireLogCapture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QByteArray kRotterdamSubscription =
    R"({"APIKey":"k1","BoundingBoxes":[[[51.84,3.9],[52.05,4.6]],[[51.8,3.3],[52.2,3.9]]],"FilterMessageTypes":["PositionReport","ShipStaticData"]})";

QByteArray shipAt(qint64 mmsi, double lat, double lon, double sog)
{
    return R"({"MessageType":"PositionReport","MetaData":{"MMSI":)" + QByteArray::number(mmsi) + R"(,"latitude":)" + QByteArray::number(lat)
           + R"(,"longitude":)" + QByteArray::number(lon) + R"(},"Message":{"PositionReport":{"Sog":)" + QByteArray::number(sog) + "}}}";
}

// A Haven feed over the stub, with its places file in a folder of its own.
struct HavenHarness {
    std::unique_ptr<LoopbackWebSocketStub> stub;
    QTemporaryDir folder;
    QString key = QStringLiteral("k1");
    bool wanted = true;
    std::unique_ptr<HavenFeed> feed;

    explicit HavenHarness(bool secure = false, bool trusted = true)
        : stub(secure ? std::make_unique<LoopbackWebSocketStub>(TestCertificates::loopbackServer()) : std::make_unique<LoopbackWebSocketStub>())
    {
        FeedContext context;
        context.pageId = QStringLiteral("haven");
        context.secret = [this](const QString &name) { return name == HavenPage::keyName() ? key : QString(); };
        context.pageWanted = [this] { return wanted; };
        std::optional<QSslConfiguration> tls;
        if (secure && trusted) {
            tls = QSslConfiguration::defaultConfiguration();
            tls->addCaCertificate(TestCertificates::loopbackServer().certificate);
        }
        feed = std::make_unique<HavenFeed>(context, HavenFeed::Seams{stub->url(), tls, folder.path()});
    }
    // Starts and waits for the first subscription.
    void connect()
    {
        feed->start();
        QTRY_COMPARE(stub->subscriptions().size(), 1);
    }
};
} // namespace

// The Haven feed against our own web-socket stub, time scaled.
class HavenFeedTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.01); }
    void cleanup() { m_scale.reset(); }

    // The subscription is exact, the key trimmed, and a key with blanks keeps its connection.
    void subscribes()
    {
        HavenHarness h;
        h.key = QStringLiteral("  k1\n");
        h.connect();
        QCOMPARE(h.stub->subscriptions().constFirst(), kRotterdamSubscription);
        QCOMPARE(h.stub->paths().constFirst(), QStringLiteral("/v0/stream"));
        h.stub->send("{}");
        QTRY_VERIFY(h.feed->connected());
        QTest::qWait(Timing::msecs(12));
        QCOMPARE(h.stub->connections(), 1);

        HavenPlace terminal{QStringLiteral("t"), QStringLiteral("T"), QStringLiteral("terminal"), {1, 2, 3, 4}, std::nullopt, {}, std::nullopt};
        QCOMPARE(HavenFeed::subscription(QStringLiteral("k"), {terminal}),
                 QByteArray(R"({"APIKey":"k","BoundingBoxes":[[[1,3],[2,4]]],"FilterMessageTypes":["PositionReport","ShipStaticData"]})"));
    }

    // The first object of a connection counts, even one that is no ship: connected, the error
    // cleared, the log told how many boxes.
    void firstObjectConnects()
    {
        WireLogCapture log;
        HavenHarness h;
        h.connect();
        h.stub->close(4000, QStringLiteral("try later"));
        QTRY_COMPARE(h.feed->lastError(), OptionalText(QStringLiteral("aisstream.io: try later")));
        QTRY_COMPARE_WITH_TIMEOUT(h.stub->subscriptions().size(), 2, 2000);
        QVERIFY(!h.feed->connected());
        h.stub->send(R"({"hello":"there"})");
        QTRY_VERIFY(h.feed->connected());
        QCOMPARE(h.feed->lastError(), std::nullopt);
        QCOMPARE(h.feed->messages(), 0);
        QVERIFY(log.lines(QStringLiteral("--")).contains(QStringLiteral("haven: aisstream connected, 2 boxes")));
        QVERIFY(!h.feed->snapshot().value(QLatin1String("hasKey")).isUndefined());
    }

    // Objects 0.4 s apart reach the feed about once a second, the first alone and at once.
    void batchesOncePerSecond()
    {
        // Coarse enough that a busy machine neither bunches the spaced objects (sent by
        // timers on this thread) nor spreads the flood over many batch seconds.
        rescale(0.25);
        HavenHarness h;
        h.connect();
        QList<std::pair<qint64, int>> batches;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(h.feed.get(), &HavenFeed::batchTaken, h.feed.get(), [&](int records) { batches.append({clock.elapsed(), records}); });
        QList<QByteArray> objects;
        for (int i = 0; i < 10; ++i)
            objects.append(shipAt(200 + i, 51.9, 4.2, 0));
        h.stub->sendSpaced(objects, Timing::msecs(0.4));
        QTRY_COMPARE(h.feed->messages(), 10);
        QCOMPARE(batches.constFirst().second, 1);
        for (qsizetype i = 1; i < batches.size(); ++i)
            QVERIFY2(batches.at(i).first - batches.at(i - 1).first >= Timing::msecs(0.6), qPrintable(QString::number(i)));
        QVERIFY2(batches.size() >= 3 && batches.size() <= 6, qPrintable(QString::number(batches.size())));
        QCOMPARE(h.feed->ships().size(), 10);

        // A flood comes in one or two batches, not thousands (a real second apart here).
        rescale(1);
        batches.clear();
        QList<QByteArray> flood;
        for (int i = 0; i < 1000; ++i)
            flood.append(shipAt(1000 + i, 51.9, 4.2, 0));
        h.stub->sendSpaced(flood, 0);
        QTRY_COMPARE_WITH_TIMEOUT(h.feed->messages(), 1010, 10000);
        QVERIFY2(batches.size() <= 3, qPrintable(QString::number(batches.size())));
        for (qsizetype i = 1; i < batches.size(); ++i)
            QVERIFY2(batches.at(i).first - batches.at(i - 1).first >= Timing::msecs(0.6), qPrintable(QString::number(i)));
    }

    // What ends a connection, and what stays of it in lastError.
    void endings_data()
    {
        QTest::addColumn<QByteArray>("send");   // first this, then
        QTest::addColumn<int>("closeCode");     // a close with this code (0: none)
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("error");     // the error afterwards; "*" any, empty none

        QTest::newRow("service error") << QByteArray(R"({"error":"Api Key Is Not Valid"})") << 0 << QString()
                                       << QStringLiteral("aisstream.io: Api Key Is Not Valid");
        QTest::newRow("close reason") << QByteArray("{}") << 4000 << QStringLiteral("Quota exceeded") << QStringLiteral("aisstream.io: Quota exceeded");
        QTest::newRow("close without reason") << QByteArray("{}") << 1000 << QString() << QStringLiteral("*");
        QTest::newRow("1001 is ours") << QByteArray("{}") << 1001 << QStringLiteral("bye") << QString();
        QTest::newRow("10 MiB message") << QByteArray(10 * 1024 * 1024, ' ') << 0 << QString()
                                        << QStringLiteral("aisstream.io sent a message larger than 1 MiB.");
        QTest::newRow("long error cut") << QByteArray(R"({"error":")" + QByteArray(1000, 'e') + R"("})") << 0 << QString()
                                        << QStringLiteral("aisstream.io: ") + QString(300, QLatin1Char('e'));
    }
    void endings()
    {
        QFETCH(QByteArray, send);
        QFETCH(int, closeCode);
        QFETCH(QString, reason);
        QFETCH(QString, error);
        // The 2-minute silence watchdog must not end the connection before a busy machine
        // has passed the 10 MiB through: 12 s here.
        rescale(0.1);
        HavenHarness h;
        h.connect();
        h.stub->send(send);
        if (closeCode) {
            QTRY_VERIFY(h.feed->connected());
            h.stub->close(closeCode, reason);
        }
        QTRY_VERIFY(!h.feed->isConnecting());
        QVERIFY(!h.feed->connected());
        if (error == u"*")
            QVERIFY2(h.feed->lastError() && !h.feed->lastError()->isEmpty() && !h.feed->lastError()->startsWith(QStringLiteral("aisstream.io")),
                     qPrintable(h.feed->lastError().value_or(QStringLiteral("(none)"))));
        else
            QCOMPARE(h.feed->lastError(), error.isEmpty() ? OptionalText() : OptionalText(error));
        // The loop tries again after its pause (a refused key too).
        if (QByteArray(QTest::currentDataTag()) == "service error")
            QTRY_COMPARE_WITH_TIMEOUT(h.stub->subscriptions().size(), 2, 5000);
    }

    // Two minutes without a word: the watchdog ends it, says so and logs it.
    void silence()
    {
        rescale(0.005);
        WireLogCapture log;
        HavenHarness h;
        h.connect();
        h.stub->send("{}");
        QTRY_VERIFY(h.feed->connected());
        QTRY_VERIFY_WITH_TIMEOUT(!h.feed->isConnecting(), 3000);
        QCOMPARE(h.feed->lastError(), OptionalText(QStringLiteral("no data from aisstream.io for 2 minutes, reconnecting")));
        QVERIFY(log.lines(QStringLiteral("--")).contains(QStringLiteral("haven: aisstream silent for 120 s, reconnecting")));
    }

    // A new key, an unwanted page or a saved places file ends the connection within 5 s and
    // without an error; the next one subscribes anew.
    void noLongerWanted_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("new key") << QStringLiteral("key");
        QTest::newRow("unwanted") << QStringLiteral("wanted");
        QTest::newRow("places saved") << QStringLiteral("places");
    }
    void noLongerWanted()
    {
        QFETCH(QString, change);
        // The watchdog looks every 5 s (250 ms here); the silence limit, which would end the
        // connection anyway, is 6 s away, far beyond what a busy machine adds.
        rescale(0.05);
        HavenHarness h;
        h.connect();
        h.stub->send("{}");
        QTRY_VERIFY(h.feed->connected());
        QElapsedTimer clock;
        clock.start();
        const HavenPlace terminal{QStringLiteral("t"), QStringLiteral("T"), QStringLiteral("terminal"), {1, 2, 3, 4}, std::nullopt, {}, std::nullopt};
        if (change == u"key")
            h.key = QStringLiteral("k2");
        else if (change == u"wanted")
            h.wanted = false;
        else
            QCOMPARE(HavenPlaces::save({terminal}, h.folder.path()), std::nullopt);
        QTRY_VERIFY(!h.feed->isConnecting());
        QVERIFY2(clock.elapsed() <= Timing::msecs(5) + 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(h.feed->lastError(), std::nullopt);
        if (change == u"wanted")
            return;
        QTRY_COMPARE_WITH_TIMEOUT(h.stub->subscriptions().size(), 2, 5000);
        const QByteArray next = change == u"key" ? QByteArray(kRotterdamSubscription).replace("\"k1\"", "\"k2\"")
                                                 : HavenFeed::subscription(QStringLiteral("k1"), {terminal});
        QCOMPARE(h.stub->subscriptions().at(1), next);
    }

    // Short connections back off 10, 20, 40, 60, 60 s; one that lasted over two minutes 5 s.
    void backOff()
    {
        rescale(0.005);
        HavenHarness h;
        QList<double> pauses;
        QObject::connect(h.stub.get(), &LoopbackWebSocketStub::subscribed, h.stub.get(), [&](int index) {
            if (index > 0)
                pauses.append(h.feed->lastPause());
            if (index < 5)
                h.stub->close(4000, QStringLiteral("no"));
        });
        h.feed->start();
        QTRY_COMPARE_WITH_TIMEOUT(h.stub->subscriptions().size(), 6, 5000);
        QCOMPARE(pauses, (QList<double>{10, 20, 40, 60, 60}));
        // Keep the sixth alive past two minutes, then end it.
        QTimer keepAlive;
        QObject::connect(&keepAlive, &QTimer::timeout, h.stub.get(), [&] { h.stub->send("{}"); });
        keepAlive.start(Timing::msecs(20));
        QTest::qWait(Timing::msecs(125));
        keepAlive.stop();
        h.stub->close(4000, QStringLiteral("no"));
        QTRY_COMPARE_WITH_TIMEOUT(h.stub->subscriptions().size(), 7, 3000);
        QCOMPARE(h.feed->lastPause(), 5.0);
    }

    // stop() ends a pause at once with no further connection, and a connection with 1001
    // without touching lastError; start() then stop() leaves nothing open.
    void stopping()
    {
        HavenHarness h;
        h.connect();
        h.stub->close(4000, QStringLiteral("no"));
        QTRY_VERIFY(!h.feed->isConnecting());
        h.feed->stop();
        QTest::qWait(Timing::msecs(30));
        QCOMPARE(h.stub->connections(), 1);

        h.feed->start();
        QTRY_COMPARE(h.stub->subscriptions().size(), 2);
        h.stub->send("{}");
        QTRY_VERIFY(h.feed->connected());
        QSignalSpy closed(h.stub.get(), &LoopbackWebSocketStub::disconnected);
        h.feed->stop();
        QVERIFY(!h.feed->connected());
        QTRY_COMPARE(closed.size(), 1);
        QTest::qWait(Timing::msecs(6));
        QCOMPARE(h.feed->lastError(), std::nullopt);
        QCOMPARE(h.stub->connections(), 2);

        // start() while connected first ends the running connection: never two at once.
        h.feed->start();
        QTRY_COMPARE(h.stub->subscriptions().size(), 3);
        h.feed->start();
        QTRY_COMPARE(closed.size(), 2);
        QTRY_COMPARE(h.stub->subscriptions().size(), 4);
        QCOMPARE(h.stub->connections(), 4);

        h.feed->start();
        h.feed->stop();
        QTRY_VERIFY(!h.feed->isConnecting());
        QTRY_VERIFY(!h.stub->isOpen());
        QTest::qWait(Timing::msecs(30));
        QVERIFY(!h.stub->isOpen());
        QCOMPARE(h.stub->subscriptions().size(), 4);
    }

    // Without a key it idles; a wake while the key is empty does nothing; with a key it does.
    void idlesWithoutKey()
    {
        HavenHarness h;
        h.key.clear();
        h.feed->start();
        QTest::qWait(Timing::msecs(20));
        h.feed->wake()->signal();
        QTest::qWait(Timing::msecs(20));
        QCOMPARE(h.stub->connections(), 0);
        h.key = QStringLiteral("k1");
        h.feed->wake()->signal();
        QTRY_COMPARE(h.stub->subscriptions().size(), 1);
    }

    // wss: our own authority through the seam is trusted, a self-signed server otherwise not.
    void tls()
    {
        HavenHarness trusted(true, true);
        trusted.connect();
        HavenHarness refused(true, false);
        refused.feed->start();
        QTRY_VERIFY(refused.feed->lastError().has_value());
        QVERIFY(refused.stub->subscriptions().isEmpty());
        QVERIFY(!refused.feed->connected());
    }

    // The page's data and its home line from live ships.
    void pageAndHomeLine()
    {
        HavenHarness h;
        h.connect();
        h.stub->send(shipAt(1, 51.95, 4.2, 0));
        QTRY_COMPARE(h.feed->messages(), 1);
        h.stub->send(R"({"MessageType":"ShipStaticData","MetaData":{"MMSI":1,"ShipName":"EVER"},"Message":{"ShipStaticData":{"Dimension":{"A":300,"B":30}}}})");
        QTRY_COMPARE(h.feed->messages(), 2);
        const QJsonObject data = h.feed->snapshot(true, true);
        QCOMPARE(data.value(QLatin1String("connected")).toBool(), true);
        const QJsonObject place = data.value(QLatin1String("places")).toArray().at(0).toObject();
        QCOMPARE(place.value(QLatin1String("alongside")).toArray().at(0).toObject().value(QLatin1String("n")).toString(), QStringLiteral("EVER"));
        QCOMPARE(HavenPage::homeLine(data), (Feed::HomeLine{QStringLiteral("1 alongside"), std::nullopt, std::nullopt, {}}));
        QVERIFY(HavenPage::info().feed);
    }

    // Random bytes through the stream never stop it.
    void randomBytes()
    {
        HavenHarness h;
        h.connect();
        QRandomGenerator random(45);
        for (int i = 0; i < 200; ++i) {
            QByteArray bytes(random.bounded(1, 300), Qt::Uninitialized);
            for (char &c : bytes)
                c = char(random.bounded(256));
            if (i % 2)
                h.stub->sendBinary(bytes);
            else
                h.stub->send(bytes);
        }
        h.stub->send(shipAt(9, 51.9, 4.2, 0));
        QTRY_COMPARE(h.feed->messages(), 1);
        QVERIFY(h.feed->isConnecting());
    }

private:
    // The old scale goes first: it restores what it found when it goes.
    void rescale(double factor)
    {
        m_scale.reset();
        m_scale = std::make_unique<ScopedTimeScale>(factor);
    }

    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(HavenFeedTest)
#include "HavenFeedTest.moc"
