#include "DataRoadBench.h"
#include "feeds/haven/HavenFeed.h"
#include "support/LoopbackWebSocketStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// Haven end to end: the bar's fetch makes the page wanted, the feed subscribes with the key
// the hub keeps, and the ships of the stream reach the page's data and the glance through the
// data server.
class HavenRoadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dataAndGlance()
    {
        ScopedTimeScale quick(0.01);
        LoopbackWebSocketStub stream;
        QTemporaryDir places;
        DataRoadBench bench(QStringList(), {}, {}, [&](QList<PageInfo> &catalogue) {
            for (PageInfo &page : catalogue) {
                if (page.id == QLatin1String("haven"))
                    page.feed = [&](const FeedContext &context) {
                        return std::unique_ptr<Feed>(std::make_unique<HavenFeed>(context, HavenFeed::Seams{stream.url(), std::nullopt, places.path()}));
                    };
            }
        });
        bench.hub->setSecret(QStringLiteral("aisstream"), QStringLiteral("ais-key"));
        bench.hub->startBarDataServer();

        // Before any fetch nothing connects; the first fetch answers the waiting page.
        QTest::qWait(50);
        QCOMPARE(stream.connections(), 0);
        const QByteArray first = RoadWire::get(bench.port(), "/haven/data.json");
        QCOMPARE(Wire::statusLine(first), QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(QJsonDocument::fromJson(Wire::body(first)).object().value(QLatin1String("connected")).toBool(true), false);
        QTRY_COMPARE(stream.subscriptions().size(), 1);
        QVERIFY(stream.subscriptions().constFirst().contains(R"("APIKey":"ais-key")"));

        stream.send(R"({"MessageType":"PositionReport","MetaData":{"MMSI":244123000,"latitude":51.95,"longitude":4.2},"Message":{"PositionReport":{"Sog":0}}})");
        stream.send(R"({"MessageType":"ShipStaticData","MetaData":{"MMSI":244123000,"ShipName":"EVER"},"Message":{"ShipStaticData":{"Dimension":{"A":300,"B":30}}}})");
        const auto data = [&bench] { return QJsonDocument::fromJson(Wire::body(RoadWire::get(bench.port(), "/haven/data.json"))).object(); };
        QTRY_COMPARE(data()[QLatin1String("places")][0][QLatin1String("alongside")][0][QLatin1String("n")].toString(), QStringLiteral("EVER"));
        QCOMPARE(data().value(QLatin1String("connected")).toBool(), true);

        const QJsonObject glance = QJsonDocument::fromJson(Wire::body(RoadWire::get(bench.port(), "/home/glance.json"))).object();
        QCOMPARE(glance[QLatin1String("apps")][QLatin1String("haven")].toObject(), (QJsonObject{{QStringLiteral("line"), QStringLiteral("1 alongside")}}));
        QVERIFY(bench.hub->lastHit().contains(QStringLiteral("haven")));
    }
};

QUILLMOR_TEST(HavenRoadTest)
#include "HavenRoadTest.moc"
